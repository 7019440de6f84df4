#!/usr/bin/env bash
# Installs the build in $1 into a temporary prefix and checks what arrives:
# an executable bin/korvel that runs, and share/man/man1/korvel.1, the page
# $2 unchanged, which groff formats without a warning.
set -euo pipefail
build=$1
page=$2
prefix=$(mktemp -d /tmp/korvel-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/korvel" ] || fail "no executable $prefix/bin/korvel"
version=$("$prefix/bin/korvel" --version)
[ "$version" = "KORVEL 2.0" ] || fail "installed korvel --version: $version"

installed="$prefix/share/man/man1/korvel.1"
[ -f "$installed" ] || fail "no manual page $installed"
cmp -s "$installed" "$page" || fail "installed page differs from $page"

# The page is checked with the tools a user reads it with; without them the
# check cannot be made, which is a failure, not a pass.
command -v groff >/dev/null || fail "groff is not installed (groff-base)"
command -v man >/dev/null || fail "man is not installed (man-db)"
warnings=$(groff -man -Tutf8 -ww -z "$installed" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
# man finds the page through the prefix, as a user's MANPATH would.
text=$(MANWIDTH=80 MANPATH="$prefix/share/man" man korvel 2>/dev/null | cat)
grep -q "korvel - design lumped-element LC ladder filters" <<<"$text" ||
  fail "man korvel through the prefix did not show the page"
echo "installed into $prefix: bin/korvel, share/man/man1/korvel.1"
