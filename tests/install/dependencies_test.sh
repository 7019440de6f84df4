#!/usr/bin/env bash
# scripts/dependencies against stand-ins for dpkg-query, apt-get and id: it
# stays silent when everything is installed, installs exactly what is
# missing as root, prints the exact command and stops for another user, and
# on a system without dpkg goes on when the build tools are there.
set -euo pipefail
script=${1:?usage: dependencies_test.sh SCRIPTS_DIR}/dependencies
work=$(mktemp -d /tmp/korvel-deps-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Stand-ins: dpkg-query reports every package installed except those named
# in $work/missing; apt-get logs its arguments; id -u answers $FAKE_UID.
bin="$work/bin"
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package=${!#}
if grep -qx "$package" "$WORK/missing" 2>/dev/null; then
  exit 1
fi
printf 'install ok installed'
STUB
cat >"$bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$WORK/apt.log"
STUB
cat >"$bin/id" <<'STUB'
#!/usr/bin/env bash
echo "$FAKE_UID"
STUB
chmod +x "$bin"/*
export WORK="$work"
run() {  # FAKE_UID, then the script's argument; output in $work/out
  FAKE_UID=$1 PATH="$bin:$PATH" "$script" "$2" >"$work/out" 2>&1
}

# Everything there: silent, status 0, apt-get never called.
: >"$work/missing"
run 1000 tests || fail "all installed: status $?"
[ ! -s "$work/out" ] || fail "all installed printed: $(cat "$work/out")"
[ ! -e "$work/apt.log" ] || fail "all installed called apt-get"

# Two missing, another user: the exact line to run as root, status 1.
printf 'ngspice\ntmux\n' >"$work/missing"
if run 1000 tests; then fail "missing as a user: status 0"; fi
grep -qF "apt-get install -y --no-install-recommends tmux ngspice" \
  "$work/out" || fail "missing as a user printed: $(cat "$work/out")"
[ ! -e "$work/apt.log" ] || fail "a user's run called apt-get"

# The same as root: apt-get update, then exactly the two installed.
run 0 tests || fail "missing as root: status $?"
[ "$(sed -n 1p "$work/apt.log")" = "update" ] ||
  fail "root's run: $(cat "$work/apt.log")"
[ "$(sed -n 2p "$work/apt.log")" = \
  "install -y --no-install-recommends tmux ngspice" ] ||
  fail "root's run installed: $(sed -n 2p "$work/apt.log")"
rm "$work/apt.log"

# The program alone needs none of the tests' packages.
run 1000 program || fail "program with test packages missing: status $?"
[ ! -e "$work/apt.log" ] || fail "program's run called apt-get"

# The list CI installs holds the program's and the tests' packages.
list=$("$script" list-tests)
for package in cmake libcli11-dev ngspice python3-scikit-rf chromium; do
  [[ " $list " == *" $package "* ]] || fail "list-tests lacks $package"
done

# Without dpkg (another system), with the build tools: status 0.
nodpkg="$work/nodpkg"
mkdir -p "$nodpkg"
for tool in bash cat dirname command grep cmake ninja c++ id; do
  path=$(command -v "$tool" 2>/dev/null) || continue
  [ -x "$path" ] && ln -s "$path" "$nodpkg/$tool"
done
PATH="$nodpkg" "$nodpkg/bash" "$script" tests >"$work/out" 2>&1 ||
  fail "no dpkg, tools there: $(cat "$work/out")"
echo "scripts/dependencies: all cases as expected"
