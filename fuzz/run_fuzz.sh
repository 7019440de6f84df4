#!/bin/sh
# Builds the fuzz targets with clang in the given build directory and runs
# each for a fixed number of inputs: the number-text fuzzer from the
# committed seed corpus, the circuit-file fuzzer from seeds the writers make
# (every kind of filter in every format, and a copy for each refusal), the
# ladder-reader fuzzer from the committed ladder files (loss resistors and
# an elliptic arm through inner nodes), the same writers' seeds and the
# golden record files.
#   fuzz/run_fuzz.sh <build-dir> [number-runs] [circuit-runs] [ladder-runs]
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [number-runs] [circuit-runs]" >&2
  exit 2
fi
# Absolute, since the seeds are written from inside their folder.
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
runs=${2:-200000}
circuit_runs=${3:-20000}
ladder_runs=${4:-100000}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi

# shellcheck disable=SC2086
cmake -S "$source_dir" -B "$build_dir" $generator \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF
cmake --build "$build_dir" --target korvel_number_fuzz korvel_circuit_fuzz \
  korvel_circuit_seeds korvel_ladder_reader_fuzz korvel

# New inputs go to scratch corpora so the committed seeds stay as they are.
work_corpus="$build_dir/fuzz-corpus"
mkdir -p "$work_corpus"
"$build_dir/fuzz/korvel_number_fuzz" -runs="$runs" -max_len=4096 \
  -seed=1 -print_final_stats=1 -artifact_prefix="$build_dir/" \
  "$work_corpus" "$source_dir/fuzz/corpus"

circuit_seeds="$build_dir/circuit-seeds"
circuit_corpus="$build_dir/circuit-corpus"
rm -rf "$circuit_seeds"
mkdir -p "$circuit_seeds" "$circuit_corpus"
"$build_dir/fuzz/korvel_circuit_seeds" "$circuit_seeds"
# The designs beyond the screens, written by the batch command itself:
# synthesized responses, bandstops, elliptic arms and the PSPICE files'
# DC paths, in every format.
k=0
while read -r design; do
  k=$((k + 1))
  # shellcheck disable=SC2086
  (cd "$circuit_seeds" && "$build_dir/src/korvel" design $design \
    --touchstone "general$k.ckt" --mmicad "general${k}_mmicad.ckt" \
    --spice "general$k.cir" >/dev/null)
done <<'DESIGNS'
--poles 5 --bessel --lowpass 10MHz
--poles 4 --legendre --highpass 1GHz --first series --rl 75
--poles 5 --elliptic 0.5 --stop-db 40 --lowpass 100MHz
--poles 6 --elliptic 0.2 --stop-db 50 --highpass 1GHz
--poles 3 --elliptic 0.1 --stop-edge 1.8GHz --highpass 2.4GHz --first series --rl 150
--poles 4 --elliptic 0.5 --stop-edge 80MHz --bandpass 90MHz,110MHz
--poles 3 --elliptic 0.5 --stop-db 30 --bandstop 10MHz,12MHz
--poles 5 --chebyshev 0.5 --bandstop 88MHz,108MHz
--poles 3 --elliptic 1 --stop-edge 2
DESIGNS
"$build_dir/fuzz/korvel_circuit_fuzz" -runs="$circuit_runs" -max_len=8192 \
  -seed=1 -print_final_stats=1 -artifact_prefix="$build_dir/circuit-" \
  "$circuit_corpus" "$circuit_seeds"

ladder_corpus="$build_dir/ladder-corpus"
mkdir -p "$ladder_corpus"
"$build_dir/fuzz/korvel_ladder_reader_fuzz" -runs="$ladder_runs" \
  -max_len=8192 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$build_dir/ladder-" "$ladder_corpus" \
  "$source_dir/fuzz/ladder_seeds" "$circuit_seeds" \
  "$source_dir/tests/core/circuit/golden"
