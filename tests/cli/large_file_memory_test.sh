#!/usr/bin/env bash
# korvel check of a circuit file of 119 998 parts (3.9 MB, near the 4 MiB
# the command reads) in a process of at most 200 MB of address space: the
# file is read and answered with one line and an exit status, never a crash
# (an abort is status 134), with and without --json.
set -euo pipefail
korvel=${1:?usage: large_file_memory_test.sh KORVEL}
work=$(mktemp -d /tmp/korvel-large-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 - "$work/big.cir" <<'PY'
import sys
n = 119998
lines = ["============KORVEL FILTER SYNTHESIS PROGRAM ======= V 2.0 ======",
         "* ", "* ", "* Butterworth Low Pass Filter", "* N= 3 ",
         "* 3 dB cut off frequency=    1.0000 MHZ", "* FILENAME= big.cir",
         "*  ", "*  PLOT V( %d ) FOR FILTER RESPONSE" % (n // 2 + 1), "* ",
         "   ", " Vin 999999 0 AC        2.0000", " Rs 999999 1  50 ", "  "]
node = 1
for i in range(n):
    if i % 2 == 0:
        lines.append(" C%d %d  0     3.1831nF" % (i + 1, node))
    else:
        lines.append(" L%d %d  %d    15.9155uH" % (i + 1, node, node + 1))
        node += 1
lines += [" ", " RL  %d  0  50 " % node, " ",
          ".AC LIN 51     0.1000MEGHZ    2.5000MEGHZ", ".PROBE ", ".END"]
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

for json in "" "--json"; do
  status=0
  (ulimit -v 200000 && "$korvel" check "$work/big.cir" $json \
    >"$work/out" 2>"$work/err") || status=$?
  [ "$status" -ne 134 ] && [ "$status" -lt 128 ] ||
    fail "check $json: status $status: $(head -c 300 "$work/err")"
  [ "$status" -ne 0 ] || [ -s "$work/out" ] || fail "check $json: no output"
  [ "$(wc -l <"$work/err")" -le 1 ] ||
    fail "check $json: more than one line on stderr: $(head -c 300 "$work/err")"
done
echo "a file of 119998 parts in 200 MB: answered, no crash"
