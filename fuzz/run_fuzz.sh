#!/bin/sh
# Builds the number-text fuzz target with clang in the given build directory
# and runs it for a fixed number of inputs from the committed seed corpus.
#   fuzz/run_fuzz.sh <build-dir> [runs]
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [runs]" >&2
  exit 2
fi
build_dir=$1
runs=${2:-200000}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi

# shellcheck disable=SC2086
cmake -S "$source_dir" -B "$build_dir" $generator \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF
cmake --build "$build_dir" --target korvel_number_fuzz

# New inputs go to a scratch corpus so the committed seeds stay as they are.
work_corpus="$build_dir/fuzz-corpus"
mkdir -p "$work_corpus"
"$build_dir/fuzz/korvel_number_fuzz" -runs="$runs" -max_len=4096 \
  -seed=1 -print_final_stats=1 -artifact_prefix="$build_dir/" \
  "$work_corpus" "$source_dir/fuzz/corpus"
