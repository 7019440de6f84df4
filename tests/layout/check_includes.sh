#!/usr/bin/env bash
# The folders' include rule: every #include "..." of a source file under
# src/ names a file in its own folder or in one the folder may build on.
# Dependencies point down only, so no folder includes one that includes it
# back.
set -euo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}

allowed() {
  case "$1" in
    platform)       echo "platform" ;;
    numtext)        echo "numtext" ;;
    core/prototype) echo "core/prototype numtext" ;;
    core/synthesis) echo "core/synthesis numtext" ;;
    core/circuit)   echo "core/circuit core/prototype numtext" ;;
    core/transform) echo "core/transform core/circuit core/prototype numtext" ;;
    core/ladder)    echo "core/ladder core/synthesis core/transform core/circuit core/prototype numtext" ;;
    core/mask)      echo "core/mask core/synthesis core/ladder core/transform core/circuit core/prototype numtext" ;;
    core/drawing)   echo "core/drawing core/ladder core/transform core/circuit core/prototype numtext" ;;
    core/design)    echo "core/design core/mask core/synthesis core/ladder core/transform core/circuit core/prototype numtext" ;;
    core/judge)     echo "core/judge core/design core/mask core/synthesis core/ladder core/transform core/circuit core/prototype numtext" ;;
    core/analysis)  echo "core/analysis core/judge core/design core/mask core/synthesis core/ladder core/transform core/circuit core/prototype numtext" ;;
    core/check)     echo "core/check core/judge core/design core/mask core/synthesis core/ladder core/transform core/circuit core/prototype numtext" ;;
    console)        echo "console platform numtext" ;;
    screens)        echo "screens console platform core/prototype core/circuit core/transform core/ladder numtext" ;;
    app)            echo "app screens console platform" ;;
    # The batch command: its text at the bottom, the command line and the
    # writers above it, the two commands on top.
    cli/text)       echo "cli/text numtext platform/cp437.h" ;;
    cli/options)    echo "cli/options cli/text core/analysis core/check core/judge core/design core/prototype core/circuit core/transform core/ladder core/synthesis core/mask core/drawing numtext" ;;
    cli/outputs)    echo "cli/outputs cli/text core/analysis core/check core/judge core/design core/prototype core/circuit core/transform core/ladder core/synthesis core/mask core/drawing numtext platform/cp437.h" ;;
    cli/commands)   echo "cli/commands cli/options cli/outputs cli/text core/analysis core/check core/judge core/design core/prototype core/circuit core/transform core/ladder core/synthesis core/mask core/drawing numtext platform/file_system.h platform/file_writing.h platform/cp437.h platform/file_identity.h" ;;
    *)              echo "UNKNOWN" ;;
  esac
}

status=0
cd "$src"
while IFS= read -r file; do
  folder=$(dirname "$file")
  [ "$folder" = "." ] && continue  # main.cpp, the shim, joins both shells
  rules=$(allowed "$folder")
  if [ "$rules" = UNKNOWN ]; then
    echo "$file: folder $folder has no include rule"
    status=1
    continue
  fi
  while IFS= read -r included; do
    ok=0
    for rule in $rules; do
      case "$included" in
        "$rule"/*|"$rule") ok=1 ;;
      esac
    done
    if [ $ok = 0 ]; then
      echo "$file includes $included, which $folder must not build on"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
exit $status
