#!/usr/bin/python3
"""The functions the interactive program runs lie side by side in its code.

src/interactive_functions.txt names them (tools/interactive_functions.py
writes it) and lld places them first: the screens then touch a few hundred
KiB of code pages, not most of the binary. This checks the built program:
most names of the list are still functions of it (else the list has gone
stale and wants writing again), and those lie within a span not much
larger than their own sizes.

usage: check_function_order.py KORVEL LIST
"""
import subprocess
import sys

binary, listing = sys.argv[1], sys.argv[2]
comment = subprocess.run(["readelf", "-p", ".comment", binary],
                         capture_output=True, text=True).stdout
if "LLD" not in comment:
    print("korvel was not linked by lld: its functions keep the default order")
    sys.exit(0)
wanted = [line.strip() for line in open(listing)
          if line.strip() and not line.startswith("#")]
symbols = {}
nm = subprocess.run(["nm", "--defined-only", "-S", binary],
                    capture_output=True, text=True, check=True).stdout
for line in nm.splitlines():
    parts = line.split()
    if len(parts) == 4 and parts[2] in "tTwW":
        symbols.setdefault(parts[3], (int(parts[0], 16), int(parts[1], 16)))
found = [symbols[name] for name in wanted if name in symbols]
share = len(found) / len(wanted)
start = min(address for address, _ in found)
end = max(address + size for address, size in found)
own = sum(size for _, size in found)
print(f"{len(found)} of {len(wanted)} listed functions in the program, "
      f"{own // 1024} KiB of code within {(end - start) // 1024} KiB")
failures = []
if share < 0.9:
    failures.append("under 90 % of the list names functions of the program: "
                    "write it again with tools/interactive_functions.py")
if end - start > 2 * own:
    failures.append("the listed functions do not lie together")
if failures:
    print("\n".join(failures))
    sys.exit(1)
