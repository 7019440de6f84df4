#!/usr/bin/env bash
# The configure's link rule fails the build when a core library or the
# batch command reaches the console, the terminal or the screens: configure
# the source tree with one such link added and expect the refusal.
set -euo pipefail
source_dir=${1:?usage: check_link_rule.sh SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for fault in korvel_prototype:korvel_console korvel_circuit:korvel_screens \
             korvel_transform:korvel_terminal korvel_ladder:korvel_files \
             korvel_check:korvel_cli korvel_cli:korvel_console; do
  from=${fault%%:*}
  if cmake -S "$source_dir" -B "$scratch/$from" -G Ninja -DKORVEL_TESTS=OFF \
       -DKORVEL_BENCH=OFF -DKORVEL_LINK_FAULT="$fault" \
       >"$scratch/log" 2>&1; then
    echo "configure passed with $from linking ${fault#*:}"
    exit 1
  fi
  if ! grep -q "$from must not link" "$scratch/log"; then
    echo "configure failed with $from linking ${fault#*:}, but not by the rule:"
    cat "$scratch/log"
    exit 1
  fi
done
# And the clean tree configures, naming every library it checked.
cmake -S "$source_dir" -B "$scratch/clean" -G Ninja -DKORVEL_TESTS=OFF \
  -DKORVEL_BENCH=OFF >"$scratch/log" 2>&1
for library in korvel_prototype korvel_circuit korvel_transform \
               korvel_ladder korvel_check korvel_cli; do
  grep -q "Link rule checked for .*$library" "$scratch/log" ||
    { echo "the rule did not name $library"; exit 1; }
done
