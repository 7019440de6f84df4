#!/usr/bin/python3
"""Writes src/interactive_functions.txt: the functions the interactive
program runs, for the link to place side by side.

Runs the given korvel under callgrind on a pseudo-terminal of 80 x 25
through two sessions (the typical run of bench/pty_bench.cpp, which writes
two files, and its latency session: digits, cursor moves, a paste and
menu highlight moves), each in an empty temporary folder, and keeps every
function callgrind saw run that the binary defines. A function missing
from the list is only placed further back; the program behaves the same.

Run after changing what the screens call:
  /usr/bin/python3 tools/interactive_functions.py build/src/korvel \\
      > src/interactive_functions.txt
"""
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

LEFT, DOWN, UP = "\x1bOD", "\x1bOB", "\x1bOA"
SESSIONS = {
    "typical": [" ", "\r", "\r", "\r", "\r", "\r", " ", "T", "\r", "B", "\r",
                "\r", " ", "P", "\r", "q"],
    "latency": [" ", "7", "5", LEFT, LEFT, "5", "0", LEFT, LEFT,
                "50" + " " * 200, "\r", "\r", "\r", DOWN, UP, DOWN, UP, "\r",
                "\r", " ", "\r", DOWN, UP, DOWN, UP, "q"],
}


def trace(binary, keys, folder):
    """Runs one session under callgrind; returns its output file."""
    out = os.path.join(folder, "callgrind.out")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LC_ALL"] = "C.UTF-8"
        os.execvp("valgrind", ["valgrind", "--tool=callgrind", "--demangle=no",
                               "--callgrind-out-file=" + out, binary])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def drain(seconds):
        end = time.time() + seconds
        while time.time() < end:
            try:
                if select.select([fd], [], [], 0.05)[0]:
                    os.read(fd, 65536)
            except OSError:
                return

    drain(4)  # valgrind's start-up and the welcome screen
    for key in keys:
        os.write(fd, key.encode())
        drain(0.8)
    drain(3)
    _, status = os.waitpid(pid, 0)
    if status != 0:
        sys.exit(f"the session ended with status {status}")
    return out


def functions_run(path):
    """The names of every function a callgrind file shows run or called."""
    names, ids = set(), {}
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"^c?fn=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                if m.group(2):
                    ids[m.group(1)] = m.group(2)
                names.add(ids.get(m.group(1)))
    return names


def main():
    binary = os.path.abspath(sys.argv[1])
    names = set()
    for keys in SESSIONS.values():
        with tempfile.TemporaryDirectory() as folder:
            names |= functions_run(trace(binary, keys, folder))
    nm = subprocess.run(["nm", "--defined-only", binary], capture_output=True,
                        text=True, check=True).stdout
    defined = {p[2] for p in (l.split() for l in nm.splitlines())
               if len(p) == 3 and p[1] in "tTwW"}
    print("# The functions korvel's screens run, one mangled name a line, in the")
    print("# order the link places them; written by tools/interactive_functions.py.")
    for name in sorted(n for n in names if n in defined):
        print(name)


if __name__ == "__main__":
    main()
