#!/usr/bin/python3
"""The batch command's behaviour, recorded byte for byte and replayed.

    corpus.py record KORVEL [CASE ...]   run the cases, write expected/
    corpus.py check KORVEL [CASE ...]    run the cases, compare with expected/
                 [--actual DIR]          (check: write what a differing case
                                          gave into DIR, in expected/'s form)

The cases are in cases.txt beside this script. Each case runs in a fresh,
empty folder (made under TMPDIR) as its current directory, its steps in
order; for each `korvel` step the recording holds the exit status, standard
output, standard error and every file of the folder that the step created,
changed or removed. See README.md for the format of both files.

Standard library only, so that it runs wherever the build does.
"""

import concurrent.futures
import hashlib
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases.txt")
FIXTURES = os.path.join(HERE, "fixtures")
EXPECTED = os.path.join(HERE, "expected")

# Files and streams larger than this are recorded as their size and SHA-256
# instead of their bytes, to keep the recording reviewable and small.
LARGEST_KEPT = 1024 * 1024

# A step that runs longer than this is a failure of its own.
STEP_TIMEOUT = 120

# The one thing the recording leaves out. The case's folder lies wherever
# TMPDIR says and has a random name; wherever its absolute path appears in
# an output (stdout, stderr or a file), it is replaced by "<FOLDER>" before
# it is recorded or compared. Nothing else is changed.
FOLDER_MARK = b"<FOLDER>"


def without_folder(data, folder):
    """The one exclusion rule: the case folder's absolute path (and the path
    the kernel reports for it, should a symbolic link lead there) becomes
    <FOLDER>."""
    for path in sorted({folder, os.path.realpath(folder)}, key=len, reverse=True):
        data = re.sub(re.escape(os.fsencode(path)), FOLDER_MARK, data)
    return data


# ---------------------------------------------------------------------------
# The cases


class CaseError(Exception):
    pass


def unescaped(word):
    """A word with \\n, \\r, \\t, \\0, \\xNN and \\\\ read as the bytes they
    name; the rest of it in UTF-8."""
    data = word.encode("utf-8")
    out = bytearray()
    i = 0
    while i < len(data):
        c = data[i : i + 1]
        if c != b"\\" or i + 1 == len(data):
            out += c
            i += 1
            continue
        n = data[i + 1 : i + 2]
        simple = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"0": b"\0", b"\\": b"\\"}
        if n in simple:
            out += simple[n]
            i += 2
        elif n == b"x" and re.fullmatch(rb"[0-9a-fA-F]{2}", data[i + 2 : i + 4]):
            out.append(int(data[i + 2 : i + 4], 16))
            i += 4
        else:
            raise CaseError("unknown escape in %r" % word)
    return bytes(out)


class Step:
    def __init__(self, line, kind, words, content=None):
        self.line = line  # as written in cases.txt, shown in the recording
        self.kind = kind
        self.words = words  # bytes
        self.content = content  # bytes, for file steps


class Case:
    def __init__(self, name, line_number):
        self.name = name
        self.line_number = line_number
        self.steps = []


# Steps that prepare the folder; they are run but not recorded.
PREPARING = {
    "file": "file [--crlf] [--no-newline] NAME <<<  (lines)  >>>",
    "file-x": "file-x NAME <<<bytes with escapes>>>",
    "copy": "copy FIXTURE [NAME]",
    "replace": "replace FILE OLD NEW",
    "filler": "filler NAME BYTES",
    "mkdir": "mkdir FOLDER",
    "symlink": "symlink TARGET NAME",
    "hardlink": "hardlink EXISTING NAME",
    "fifo": "fifo NAME",
    "remove": "remove NAME",
}
# Steps that run the program: `korvel` as written, `korvel-x` with escapes
# in its words, `korvel-full` with standard output on /dev/full,
# `korvel-fsize0` with a file size limit of 0 bytes (SIGXFSZ ignored, so a
# write fails with EFBIG rather than ending the program).
RUNNING = ("korvel", "korvel-x", "korvel-full", "korvel-fsize0")
FSIZE0 = [b"/bin/sh", b"-c", b'trap "" XFSZ; ulimit -f 0; exec "$@"', b"sh"]


def read_cases(path=CASES):
    cases = []
    names = set()
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    i = 0
    while i < len(lines):
        number = i + 1
        line = lines[i].rstrip()
        i += 1
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        text = line.strip()
        word, _, rest = text.partition(" ")
        if word == "case":
            name = rest.strip()
            if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._-]*", name):
                raise CaseError("line %d: bad case name %r" % (number, name))
            if name in names:
                raise CaseError("line %d: case %s given twice" % (number, name))
            names.add(name)
            cases.append(Case(name, number))
            continue
        if not cases:
            raise CaseError("line %d: a step before the first case" % number)
        case = cases[-1]
        if word in RUNNING:
            try:
                split = shlex.split(rest)
            except ValueError as error:
                raise CaseError("line %d: %s" % (number, error))
            if word == "korvel-x":
                words = [unescaped(w) for w in split]
            else:
                words = [w.encode("utf-8") for w in split]
            case.steps.append(Step(text, word, words))
        elif word == "file" and text.endswith("<<<"):
            options = shlex.split(rest[: -len("<<<")])
            crlf = "--crlf" in options
            newline = "--no-newline" not in options
            options = [o for o in options if o not in ("--crlf", "--no-newline")]
            if len(options) != 1:
                raise CaseError("line %d: file takes one NAME" % number)
            body = []
            while i < len(lines) and lines[i] != ">>>":
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise CaseError("line %d: no >>> closes the file" % number)
            i += 1
            end = "\r\n" if crlf else "\n"
            content = end.join(body) + (end if newline and body else "")
            case.steps.append(
                Step(text, "file", [options[0].encode()], content.encode("utf-8"))
            )
        elif word == "file-x":
            match = re.fullmatch(r"(\S+) <<<(.*)>>>", rest.strip())
            if not match:
                raise CaseError("line %d: file-x NAME <<<...>>>" % number)
            case.steps.append(
                Step(text, "file", [match.group(1).encode()], unescaped(match.group(2)))
            )
        elif word in PREPARING:
            words = [unescaped(w) for w in shlex.split(rest)]
            counts = {
                "copy": (1, 2),
                "replace": (3, 3),
                "filler": (2, 2),
                "mkdir": (1, 1),
                "symlink": (2, 2),
                "hardlink": (2, 2),
                "fifo": (1, 1),
                "remove": (1, 1),
            }[word]
            if not counts[0] <= len(words) <= counts[1]:
                raise CaseError("line %d: %s" % (number, PREPARING[word]))
            case.steps.append(Step(text, word, words))
        else:
            raise CaseError("line %d: unknown step %r" % (number, word))
    for case in cases:
        if not any(step.kind in RUNNING for step in case.steps):
            raise CaseError("case %s runs nothing" % case.name)
    return cases


# ---------------------------------------------------------------------------
# Running a case


def snapshot(folder):
    """Every entry below the folder: relative name (bytes) -> what it is."""
    entries = {}
    root = os.fsencode(folder)
    for top, dirs, files in os.walk(root):
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(top, name)
            relative = os.path.relpath(path, root)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[relative] = ("symlink", os.readlink(path))
            elif stat.S_ISREG(info.st_mode):
                # The inode and the time tell a file written again with the
                # same bytes (written through a new file renamed over it).
                with open(path, "rb") as handle:
                    data = handle.read()
                entries[relative] = ("file", data, info.st_ino, info.st_mtime_ns)
            elif stat.S_ISDIR(info.st_mode):
                entries[relative] = ("folder",)
            else:
                entries[relative] = ("other", stat.S_IFMT(info.st_mode))
    return entries


def prepare(step, folder):
    here = os.fsencode(folder)

    def inside(name):
        return os.path.join(here, name)

    words = step.words
    if step.kind == "file":
        with open(inside(words[0]), "wb") as handle:
            handle.write(step.content)
    elif step.kind == "copy":
        target = words[1] if len(words) > 1 else os.path.basename(words[0])
        shutil.copyfile(os.path.join(os.fsencode(FIXTURES), words[0]), inside(target))
    elif step.kind == "replace":
        with open(inside(words[0]), "rb") as handle:
            data = handle.read()
        if words[1] not in data:
            raise CaseError("replace: %r is not in %r" % (words[1], words[0]))
        with open(inside(words[0]), "wb") as handle:
            handle.write(data.replace(words[1], words[2]))
    elif step.kind == "filler":
        line = b"* filler line\r\n"
        size = int(words[1])
        with open(inside(words[0]), "wb") as handle:
            handle.write((line * (size // len(line) + 1))[:size])
    elif step.kind == "mkdir":
        os.makedirs(inside(words[0]))
    elif step.kind == "symlink":
        os.symlink(words[0], inside(words[1]))
    elif step.kind == "hardlink":
        os.link(inside(words[0]), inside(words[1]))
    elif step.kind == "fifo":
        os.mkfifo(inside(words[0]))
    elif step.kind == "remove":
        os.unlink(inside(words[0]))


def environment():
    """The same environment for every run, whatever the caller's: only the
    temporary folder is passed on."""
    env = {
        "PATH": "/usr/bin:/bin",
        "LC_ALL": "C.UTF-8",
        "LANG": "C.UTF-8",
        "TZ": "UTC",
    }
    if "TMPDIR" in os.environ:
        env["TMPDIR"] = os.environ["TMPDIR"]
    return env


class StepRecord:
    def __init__(self, line):
        self.line = line
        self.status = None
        self.stdout = b""
        self.stderr = b""
        # (kind, name, data): kind "file" with its bytes, "removed",
        # "symlink" with its target, "folder", "other"
        self.entries = []


def run_case(case, korvel):
    folder = tempfile.mkdtemp(prefix="korvel-corpus-")
    env = environment()
    env["HOME"] = folder
    records = []
    try:
        before = snapshot(folder)
        for step in case.steps:
            if step.kind not in RUNNING:
                prepare(step, folder)
                before = snapshot(folder)
                continue
            record = StepRecord(step.line)
            stdout = open("/dev/full", "wb") if step.kind == "korvel-full" else subprocess.PIPE
            try:
                launcher = FSIZE0 if step.kind == "korvel-fsize0" else []
                done = subprocess.run(
                    launcher + [os.fsencode(korvel)] + step.words,
                    cwd=folder,
                    env=env,
                    stdin=subprocess.DEVNULL,
                    stdout=stdout,
                    stderr=subprocess.PIPE,
                    timeout=STEP_TIMEOUT,
                )
            except subprocess.TimeoutExpired:
                raise CaseError("%s: %s ran longer than %d s" % (case.name, step.line, STEP_TIMEOUT))
            finally:
                if stdout is not subprocess.PIPE:
                    stdout.close()
            record.status = done.returncode
            record.stdout = without_folder(done.stdout or b"", folder)
            record.stderr = without_folder(done.stderr, folder)
            after = snapshot(folder)
            for name in sorted(set(before) | set(after)):
                old, new = before.get(name), after.get(name)
                if old == new:
                    continue
                if new is None:
                    record.entries.append(("removed", name, None))
                elif new[0] == "file":
                    record.entries.append(("file", name, without_folder(new[1], folder)))
                elif new[0] == "symlink":
                    record.entries.append(("symlink", name, new[1]))
                else:
                    record.entries.append((new[0], name, None))
            before = after
            records.append(record)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return records


# ---------------------------------------------------------------------------
# The recording: one text file per case
#
#   === step 1: korvel design --poles 3
#   --- exit 0
#   --- stdout 312 bytes
#   (exactly 312 bytes, then one newline that is not part of them)
#   --- stderr 0 bytes
#   --- file lp.ckt 1093 bytes
#   (the file's bytes, CR LF as written, then one newline)
#   --- file big.svg 70211 bytes sha256 0123...
#   --- removed old.ckt
#   --- symlink link.ckt -> lp.ckt


def shown_name(name):
    """A file name as printable ASCII: other bytes as \\xNN."""
    out = []
    for byte in name:
        if byte == 0x5C:
            out.append("\\\\")
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


def block(label, data):
    if len(data) > LARGEST_KEPT:
        digest = hashlib.sha256(data).hexdigest()
        return ("--- %s %d bytes sha256 %s\n" % (label, len(data), digest)).encode()
    # The bytes, then a newline of the recording's own (none after nothing).
    return ("--- %s %d bytes\n" % (label, len(data))).encode() + data + (b"\n" if data else b"")


def recording(case, records):
    out = [("# korvel corpus, case %s\n" % case.name).encode()]
    for number, record in enumerate(records, 1):
        out.append(("=== step %d: %s\n" % (number, record.line)).encode("utf-8"))
        out.append(("--- exit %d\n" % record.status).encode())
        out.append(block("stdout", record.stdout))
        out.append(block("stderr", record.stderr))
        for kind, name, data in record.entries:
            label = shown_name(name)
            if kind == "file":
                out.append(block("file " + label, data))
            elif kind == "symlink":
                out.append(("--- symlink %s -> %s\n" % (label, shown_name(data))).encode())
            else:
                out.append(("--- %s %s\n" % (kind, label)).encode())
    return b"".join(out)


HEADER = re.compile(rb"--- (stdout|stderr|file .*) (\d+) bytes( sha256 ([0-9a-f]{64}))?\n")


def parse_recording(data):
    """The steps of a recording: [(line, [(label, content)])], where content
    is bytes, or ("sha256", size, digest) for a large one, the status for
    "exit", or None (a removed file, a symbolic link, a folder)."""
    steps = []
    position = 0
    while position < len(data):
        end = data.index(b"\n", position) + 1
        line = data[position:end]
        position = end
        if line.startswith(b"# "):
            continue
        if line.startswith(b"=== step "):
            steps.append((line[len(b"=== step ") :].split(b": ", 1)[1][:-1].decode("utf-8"), []))
            continue
        match = HEADER.fullmatch(line)
        if match:
            label = match.group(1).decode("ascii", "replace")
            size = int(match.group(2))
            if match.group(3):
                steps[-1][1].append((label, ("sha256", size, match.group(4).decode())))
            else:
                steps[-1][1].append((label, data[position : position + size]))
                position += size + (1 if size else 0)
            continue
        text = line[4:-1].decode("ascii", "replace")
        if text.startswith("exit "):
            steps[-1][1].append(("exit", int(text[5:])))
        else:
            steps[-1][1].append((text, None))
    return steps


# ---------------------------------------------------------------------------
# Comparing


def first_difference(old, new):
    """The first line (1-based) where two texts differ, with both lines."""
    old_lines = old.split(b"\n")
    new_lines = new.split(b"\n")
    for number, (a, b) in enumerate(zip(old_lines, new_lines), 1):
        if a != b:
            return number, a, b
    number = min(len(old_lines), len(new_lines)) + 1
    a = old_lines[number - 1] if number <= len(old_lines) else b"(end of text)"
    b = new_lines[number - 1] if number <= len(new_lines) else b"(end of text)"
    return number, a, b


def differences(case, expected, actual):
    """What differs between the expected and the actual recording, as lines."""
    problems = []
    old_steps = parse_recording(expected)
    new_steps = parse_recording(actual)
    if len(old_steps) != len(new_steps):
        problems.append("%d steps recorded, %d run (re-record the case)" % (len(old_steps), len(new_steps)))
    for number, (old, new) in enumerate(zip(old_steps, new_steps), 1):
        where = "case %s, step %d (%s)" % (case, number, new[0])
        if old[0] != new[0]:
            problems.append("%s: recorded for another command line: %s" % (where, old[0]))
            continue
        old_items = dict(old[1])
        new_items = dict(new[1])
        for label in list(old_items) + [l for l in new_items if l not in old_items]:
            a, b = old_items.get(label, "missing"), new_items.get(label, "missing")
            if a == b:
                continue
            if label == "exit":
                problems.append("%s: exit status %d recorded, %d now" % (where, a, b))
            elif a == "missing":
                problems.append("%s: %s is new" % (where, label))
            elif b == "missing":
                problems.append("%s: %s is no longer there" % (where, label))
            elif isinstance(a, bytes) and isinstance(b, bytes):
                line, x, y = first_difference(a, b)
                problems.append(
                    "%s: %s differs (%d bytes recorded, %d now), first at line %d:\n"
                    "      recorded: %r\n      now:      %r" % (where, label, len(a), len(b), line, x, y)
                )
            else:
                def size(v):
                    return v[1] if isinstance(v, tuple) else len(v)

                problems.append(
                    "%s: %s differs (%d bytes recorded, %d now; recorded by its SHA-256)"
                    % (where, label, size(a), size(b))
                )
    return problems or ["the recordings differ"]


def expected_path(case):
    return os.path.join(EXPECTED, case.name + ".txt")


def counts(records):
    steps = len(records)
    files = sum(1 for r in records for e in r.entries if e[0] == "file")
    size = sum(len(r.stdout) + len(r.stderr) for r in records)
    size += sum(len(e[2]) for r in records for e in r.entries if e[0] == "file")
    return steps, files, size


def main(argv):
    if len(argv) < 3 or argv[1] not in ("record", "check"):
        sys.stderr.write(__doc__)
        return 2
    mode, korvel = argv[1], os.path.abspath(argv[2])
    rest = argv[3:]
    actual_folder = None
    if "--actual" in rest:
        at = rest.index("--actual")
        actual_folder = rest[at + 1]
        rest = rest[:at] + rest[at + 2 :]
    if not os.access(korvel, os.X_OK):
        sys.stderr.write("corpus.py: %s is not a program\n" % korvel)
        return 2
    try:
        cases = read_cases()
    except CaseError as error:
        sys.stderr.write("corpus.py: cases.txt: %s\n" % error)
        return 2
    if rest:
        unknown = set(rest) - {c.name for c in cases}
        if unknown:
            sys.stderr.write("corpus.py: no case %s\n" % ", ".join(sorted(unknown)))
            return 2
        cases = [c for c in cases if c.name in rest]

    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        futures = {case.name: pool.submit(run_case, case, korvel) for case in cases}
        results = {}
        failures = []
        for case in cases:
            try:
                results[case.name] = futures[case.name].result()
            except (CaseError, OSError) as error:
                failures.append("case %s: cannot run: %s" % (case.name, error))
    elapsed = time.monotonic() - started

    total_steps = total_files = total_bytes = 0
    for case in cases:
        if case.name in results:
            s, f, b = counts(results[case.name])
            total_steps += s
            total_files += f
            total_bytes += b

    if mode == "record":
        if failures:
            sys.stderr.write("\n".join(failures) + "\n")
            return 1
        os.makedirs(EXPECTED, exist_ok=True)
        for case in cases:
            with open(expected_path(case), "wb") as handle:
                handle.write(recording(case, results[case.name]))
        if not rest:
            known = {case.name + ".txt" for case in cases}
            for name in os.listdir(EXPECTED):
                if name not in known:
                    os.unlink(os.path.join(EXPECTED, name))
        print(
            "recorded %d cases, %d steps, %d files, %d bytes of output in %.1f s"
            % (len(cases), total_steps, total_files, total_bytes, elapsed)
        )
        return 0

    mismatched = 0
    for case in cases:
        if case.name not in results:
            continue
        actual = recording(case, results[case.name])
        try:
            with open(expected_path(case), "rb") as handle:
                expected = handle.read()
        except FileNotFoundError:
            failures.append("case %s: nothing recorded (run record)" % case.name)
            continue
        if expected == actual:
            continue
        mismatched += 1
        failures.append("MISMATCH " + "\n  ".join(differences(case.name, expected, actual)))
        if actual_folder:
            os.makedirs(actual_folder, exist_ok=True)
            with open(os.path.join(actual_folder, case.name + ".txt"), "wb") as handle:
                handle.write(actual)
    if not rest:
        known = {case.name + ".txt" for case in cases}
        for name in sorted(os.listdir(EXPECTED)):
            if name not in known:
                failures.append("expected/%s belongs to no case of cases.txt" % name)
    for failure in failures:
        print(failure)
    print(
        "compared %d cases, %d steps, %d files, %d bytes of output in %.1f s: %s"
        % (
            len(cases),
            total_steps,
            total_files,
            total_bytes,
            elapsed,
            "all as recorded" if not failures else "%d problems, %d cases differ" % (len(failures), mismatched),
        )
    )
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
