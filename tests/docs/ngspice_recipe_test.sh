#!/usr/bin/env bash
# The README's recipe for checking a PSPICE file in ngspice, run for real:
# its wrapper netlist (the first ```spice block of README.md) around a
# hand-written three-pole Butterworth prototype file in KORVEL's PSPICE form.
# The measured 3 dB point must be the prototype's 1/(2 pi) Hz.
set -euo pipefail
readme=$1
fixture=$2
command -v ngspice >/dev/null || { echo "ngspice is not installed"; exit 77; }
folder=$(mktemp -d /tmp/korvel-recipe-XXXXXX)
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

awk '/^```spice$/ {inside = 1; next} inside && /^```$/ {exit} inside' \
  "$readme" >"$folder/check.cir"
[ -s "$folder/check.cir" ] || fail "no \`\`\`spice block in $readme"
cp "$fixture" "$folder/PROTO.CIR"

cd "$folder"
# The README's command line, as written there.
command=$(grep -m1 '^ngspice -b ' "$readme") || fail "no ngspice command in $readme"
output=$(eval "$command" 2>&1) || fail "ngspice failed:"$'\n'"$output"
f3db=$(awk '$1 == "f3db" && $2 == "=" {print $3}' <<<"$output")
[ -n "$f3db" ] || fail "no f3db in the output:"$'\n'"$output"
awk -v f="$f3db" 'BEGIN {exit !(f > 0.15914 && f < 0.15917)}' ||
  fail "f3db = $f3db, not 1/(2 pi) = 0.159155"
rows=$(grep -cE '^[0-9]+[[:space:]]' <<<"$output" || true)
[ "$rows" -eq 51 ] || fail "$rows rows printed, not the sweep's 51"
echo "f3db = $f3db Hz over $rows points"
