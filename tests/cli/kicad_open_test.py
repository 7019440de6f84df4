#!/usr/bin/python3
"""The KiCad schematic opened by KiCad itself: eeschema under Xvfb.

For a lowpass, a bandpass with its loss resistors drawn, an elliptic
bandstop and a bandstop of 20 poles (a larger sheet), `korvel design --kicad` writes the file and eeschema opens it on
a virtual screen of its own (Xvfb, on a display it picks itself), with a
home folder of this test's own whose KiCad settings are already made, so
that no first-run dialog comes up. The test waits (at most a minute) for
the main window to name the file ("lp [lp/] — Schematic Editor"; it
reads "[no schematic loaded]" while the file loads), then checks from the window tree (xwininfo) that no other
window with a title opened (an error dialog: "Error loading schematic",
a parse error's message box), and takes a screenshot from Xvfb's own frame
buffer (XWD, written out here as PNG into the folder given) in which the
sheet shows the drawing's colours: the wires' green and the symbols' dark
red. Every process is its own and stopped by its id; every wait has a
limit.

Skipped (exit 77) when eeschema, Xvfb or xwininfo is not installed.

usage: kicad_open_test.py KORVEL SCREENSHOT_FOLDER
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

KORVEL = os.path.abspath(sys.argv[1])
SHOTS = os.path.abspath(sys.argv[2])

DESIGNS = [
    ('lp', ['--lowpass', '100MHz', '--poles', '5']),
    ('bp', ['--bandpass', '88MHz,108MHz', '--poles', '3', '--q-inductor',
            '100', '--kicad-losses']),
    ('bs', ['--bandstop', '1MHz,2MHz', '--elliptic', '0.5', '--stop-db', '40',
            '--poles', '5']),
    ('long', ['--bandstop', '1MHz,2MHz', '--poles', '20']),
]


def settle_home(home):
    """KiCad's settings as a user who has run it once leaves them: the
    settings folder, empty library tables, no first-run questions."""
    config = os.path.join(home, '.config', 'kicad', '6.0')
    os.makedirs(config)
    with open(os.path.join(config, 'sym-lib-table'), 'w') as f:
        f.write('(sym_lib_table\n)\n')
    with open(os.path.join(config, 'fp-lib-table'), 'w') as f:
        f.write('(fp_lib_table\n)\n')
    with open(os.path.join(config, 'kicad_common.json'), 'w') as f:
        f.write('{"meta": {"filename": "kicad_common.json", "version": 1}}\n')


def start_xvfb(framebuffer):
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x900x24',
         '-fbdir', framebuffer, '-nolisten', 'tcp'],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b''
    deadline = time.monotonic() + 30
    while not number.endswith(b'\n') and time.monotonic() < deadline:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        xvfb.kill()
        raise RuntimeError('Xvfb did not start')
    return xvfb, ':' + number.decode().strip()


def titled_windows(display):
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True,
                          text=True, env=dict(os.environ, DISPLAY=display),
                          timeout=20).stdout
    return re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', tree, re.M)


def xwd_pixels(path):
    """Width, height and a function giving the (r, g, b) of a pixel of an
    XWD file of 32 bits a pixel, as Xvfb writes its screen."""
    data = open(path, 'rb').read()
    h = struct.unpack('>25I', data[:100])
    offset = h[0] + h[19] * 12
    width, height, byte_order, bits, per_line = h[4], h[5], h[7], h[11], h[12]
    assert bits == 32, bits

    def pixel(x, y):
        i = offset + y * per_line + 4 * x
        p = data[i:i + 4]
        return (p[2], p[1], p[0]) if byte_order == 0 else (p[1], p[2], p[3])
    return width, height, pixel


def png(width, height, pixel, path):
    rows = []
    for y in range(height):
        row = bytearray(b'\x00')
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' +
                chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(b''.join(rows), 6)) +
                chunk(b'IEND', b''))


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


def open_in_eeschema(name, path, folder, failures):
    home = os.path.join(folder, 'home-' + name)
    settle_home(home)
    framebuffer = os.path.join(folder, 'fb-' + name)
    os.mkdir(framebuffer)
    xvfb, display = start_xvfb(framebuffer)
    eeschema = None
    try:
        env = dict(os.environ, HOME=home, DISPLAY=display,
                   XDG_CONFIG_HOME=os.path.join(home, '.config'))
        eeschema = subprocess.Popen(['eeschema', path], env=env, cwd=folder,
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        stem = os.path.splitext(os.path.basename(path))[0]
        main = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and eeschema.poll() is None:
            titles = titled_windows(display)
            main = next((t for t in titles if 'Schematic Editor' in t
                         and t.startswith(stem + ' ')), None)
            if main:
                break
            time.sleep(0.5)
        if not main:
            failures.append('%s: no main window naming the file within a minute '
                            '(windows %s, exit %s)'
                            % (name, titled_windows(display), eeschema.poll()))
            return
        time.sleep(4)  # let it draw, and let any dialog come up
        titles = titled_windows(display)
        others = [t for t in titles if t not in (main, 'eeschema', 'Eeschema')]
        if others:
            failures.append('%s: other windows opened: %s' % (name, others))
        width, height, pixel = xwd_pixels(os.path.join(framebuffer, 'Xvfb_screen0'))
        os.makedirs(SHOTS, exist_ok=True)
        png(width, height, pixel, os.path.join(SHOTS, name + '.png'))
        colours = {}
        for y in range(60, min(height, 650)):
            for x in range(40, min(width, 1230)):
                c = pixel(x, y)
                colours[c] = colours.get(c, 0) + 1
        wires = sum(n for (r, g, b), n in colours.items() if g > 100 and r < 60 and b < 60)
        symbols = sum(n for (r, g, b), n in colours.items() if r > 100 and g < 40 and b < 40)
        if wires < 20 or symbols < 20:
            failures.append('%s: the screenshot shows %d wire and %d symbol pixels'
                            % (name, wires, symbols))
    finally:
        if eeschema:
            stop(eeschema)
        stop(xvfb)


def main():
    for tool in ('eeschema', 'Xvfb', 'xwininfo'):
        if not shutil.which(tool):
            print('skipped: %s is not installed' % tool)
            return 77
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, args in DESIGNS:
            path = os.path.join(folder, name + '.kicad_sch')
            result = subprocess.run([KORVEL, 'design'] + args + ['--kicad', path],
                                    capture_output=True, text=True, timeout=60)
            if result.returncode != 0:
                failures.append('%s: korvel exit %d: %s' % (name, result.returncode,
                                                            result.stderr))
                continue
            open_in_eeschema(name, path, folder, failures)
    for f in failures:
        print('FAIL', f)
    print('%d of %d schematics opened cleanly' % (len(DESIGNS) - len({f.split(':')[0] for f in failures}), len(DESIGNS)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
