"""Renders the text of each schematic alone with rsvg-convert and checks
that all its ink lies inside the data-box each text element claims, so
the drawing's width estimate and baselines hold for a real font: the
texts under white covers of their boxes must render to the same bytes
as the blank page.

usage: text_in_boxes.py SVG...   (exit 1 and a line per stray text)
"""
import os
import subprocess
import sys
import tempfile
import xml.dom.minidom

SLACK = 0.5  # user units of antialiasing allowed around a box
TEXT_CLASSES = {"label", "node", "title"}


def render(document, texts, covered, scratch, name):
    """PNG bytes of `texts` on white, each under a white cover of its box
    when `covered`."""
    svg = document.documentElement
    for child in list(svg.childNodes):
        svg.removeChild(child)
    background = document.createElement("rect")
    for key, value in (("x", "0"), ("y", "0"), ("width", "100%"),
                       ("height", "100%"), ("fill", "white")):
        background.setAttribute(key, value)
    svg.appendChild(background)
    for text in texts:
        svg.appendChild(text)
    if covered:
        for text in texts:
            x, y, w, h = (float(v)
                          for v in text.getAttribute("data-box").split())
            cover = document.createElement("rect")
            for key, value in (("x", x - SLACK), ("y", y - SLACK),
                               ("width", w + 2 * SLACK),
                               ("height", h + 2 * SLACK), ("fill", "white")):
                cover.setAttribute(key, str(value))
            svg.appendChild(cover)
    source = os.path.join(scratch, name + ".svg")
    png = os.path.join(scratch, name + ".png")
    with open(source, "w", encoding="utf-8") as f:
        f.write(document.toxml())
    subprocess.run(["rsvg-convert", "-z", "2", "-o", png, source], check=True)
    with open(png, "rb") as f:
        return f.read()


def check(path, scratch):
    """True when the texts, each covered by its own box, leave no ink."""
    document = xml.dom.minidom.parse(path)
    texts = [t for t in document.getElementsByTagName("text")
             if t.getAttribute("class") in TEXT_CLASSES]
    for text in texts:
        text.setAttribute("fill", "black")
    blank = render(document, [], False, scratch, "blank")
    if render(document, texts, False, scratch, "texts") == blank:
        print(f"{path}: its texts render as nothing")
        return False
    if render(document, texts, True, scratch, "covered") == blank:
        return True
    # Find the texts that reach out of their boxes, one at a time.
    for text in texts:
        if render(document, [text], True, scratch, "one") != blank:
            print(f"{path}: ink outside the box of {text.toxml()[:160]}")
    return False


def main():
    ok = True
    with tempfile.TemporaryDirectory() as scratch:
        for path in sys.argv[1:]:
            ok = check(path, scratch) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
