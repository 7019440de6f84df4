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
build_dir=$1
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
  korvel_circuit_seeds korvel_ladder_reader_fuzz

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
