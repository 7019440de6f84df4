#!/usr/bin/env bash
# korvel check of circuit files of 119 998 parts (3.9 MB, near the 4 MiB
# the command reads):
#  1. in a process of at most 200 MB of address space, and in every limit
#     from 40 MB up to it in steps of 16 MB, the file is answered with one
#     line and an exit status (1 for "not enough memory"), never a crash (an
#     abort is status 134), with and without --json;
#  2. with --json and enough memory the report is whole: JSON that python
#     reads, every branch in it;
#  3. the peak memory (the largest resident set) of reading and answering
#     stays within 16 times the file's size, with and without --json (the
#     ladder's JSON is written a branch at a time, never held whole).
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

# The same ladder of parts so small that its response can be computed:
# its check answers (a failed comparison, status 3) and writes its JSON.
sed 's/3.1831nF/0.0001pF/; s/15.9155uH/0.0001nH/' "$work/big.cir" \
  >"$work/small.cir"

answers() {  # FILE LIMIT_KB OPTION...: one line, a status below 128
  local file=$1 limit=$2 status=0
  shift 2
  (ulimit -v "$limit" && "$korvel" check "$file" "$@" \
    >"$work/out" 2>"$work/err") || status=$?
  [ "$status" -ne 134 ] && [ "$status" -lt 128 ] ||
    fail "check $* in $limit KB: status $status: $(head -c 300 "$work/err")"
  [ "$status" -ne 0 ] || [ -s "$work/out" ] ||
    fail "check $* in $limit KB: no output"
  [ "$(wc -l <"$work/err")" -le 1 ] ||
    fail "check $* in $limit KB: more than one line on stderr: $(head -c 300 "$work/err")"
  if [ "$status" -eq 1 ]; then
    grep -qx "korvel check: cannot go on: not enough memory" "$work/err" ||
      fail "check $* in $limit KB: status 1 with: $(head -c 300 "$work/err")"
  fi
}

for file in "$work/big.cir" "$work/small.cir"; do
  for json in "" "--json"; do
    answers "$file" 200000 $json
    for limit in $(seq 40000 16000 200000); do
      answers "$file" "$limit" $json
    done
  done
done

# A whole report where memory suffices, its peak resident set measured.
python3 - "$korvel" "$work/small.cir" <<'PY' || exit 1
import json, os, resource, subprocess, sys
korvel, path = sys.argv[1], sys.argv[2]
size = os.path.getsize(path)
def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)
for option in ([], ["--json"]):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    r = subprocess.run([korvel, "check", path] + option, capture_output=True)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    if r.returncode != 3:
        fail(f"check {option}: status {r.returncode}: {r.stderr[:300]!r}")
    if option:
        branches = json.loads(r.stdout)["ladder"]["branches"]
        if len(branches) != 119998 or branches[-1]["position"] != 119998:
            fail(f"the JSON holds {len(branches)} branches")
    # ru_maxrss of the children is the largest of any child so far: the
    # runs go from the smaller peak (without JSON) up, and each is checked.
    print(f"check {' '.join(option) or '(text)'}: peak {peak / 2**20:.1f} MiB,"
          f" {peak / size:.1f} times the file's {size / 2**20:.2f} MiB")
    if peak > 16 * size:
        fail(f"check {option}: peak {peak} bytes, above 16 times {size}")
PY
echo "files of 119998 parts in 40 to 200 MB: answered, no crash; the JSON whole"
