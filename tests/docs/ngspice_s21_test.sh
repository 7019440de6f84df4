#!/usr/bin/env bash
# The README's relation between ngspice's V(out) and the S21 that
# `korvel design --response` prints, for unequal terminations, run for real:
# a 50 to 75 ohm lowpass written by the korvel binary $1, simulated by
# ngspice at the response's points, and V(out) dB + 20 log10(2 sqrt(Rs RL) /
# (Rs + RL)) compared with the printed S21 (within the file's four-decimal
# source magnitude, 0.0002 dB, and ngspice's printed digits).
set -euo pipefail
korvel=$1
command -v ngspice >/dev/null || { echo "ngspice is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 77; }
folder=$(mktemp -d /tmp/korvel-s21-XXXXXX)
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$folder"

"$korvel" design --rs 50 --rl 75 --poles 5 --lowpass 1MEG --spice lp.cir \
  --json --response >report.json || fail "korvel design failed"
node=$(sed -n 's/^\*  PLOT V( \([0-9]*\) ).*/\1/p' lp.cir | tr -d '\r')
[ -n "$node" ] || fail "no PLOT line in lp.cir"
# The response's frequencies and S21 values, one pair a line.
python3 -c '
import json, sys
for p in json.load(open("report.json"))["response"]["points"]:
    print(repr(p["hertz"]), repr(p["files"]["s21Db"]))' >points.txt
checked=0
while read -r hertz s21; do
  cat >run.cir <<SPICE
* one frequency of lp.cir
.include lp.cir
.control
ac lin 1 $hertz $hertz
print vdb($node)
quit
.endc
.end
SPICE
  vdb=$(ngspice -b run.cir 2>&1 | awk '$1 ~ /^vdb\(/ && $2 == "=" {print $3}')
  [ -n "$vdb" ] || fail "ngspice printed no vdb($node) at $hertz Hz"
  awk -v v="$vdb" -v s="$s21" -v f="$hertz" 'BEGIN {
        predicted = v + 20 * log(2 * sqrt(50 * 75) / 125) / log(10)
        d = predicted - s; if (d < 0) d = -d
        if (d > 0.001) {
          printf "FAIL: at %s Hz V(out) %s dB gives S21 %.5f dB, korvel %.5f\n",
                 f, v, predicted, s > "/dev/stderr"; exit 1 } }' || exit 1
  checked=$((checked + 1))
done <points.txt
[ "$checked" -ge 5 ] || fail "only $checked points checked"
echo "S21 = V(out) + 20 log10(2 sqrt(Rs RL)/(Rs+RL)) at $checked points"
