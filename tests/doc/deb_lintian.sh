#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs lintian --pedantic on what deb_build.sh made, through its .changes:
# the package, the debug symbols package, the .buildinfo and the .changes
# itself, about which it must say nothing at all; then hardening-check on the
# program in the package. Skipped, with status 77, where lintian or
# hardening-check (Debian packages lintian and devscripts) is missing; on CI
# that fails.
# Usage: deb_lintian.sh DEB_DIR
set -u
dir=$1
for tool in lintian:lintian hardening-check:devscripts; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "skipped: ${tool%%:*} is not installed (Debian package ${tool#*:})"
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done
arch=$(dpkg --print-architecture)
set -- "$dir"/vantrel_*_"$arch".changes
[ -f "$1" ] || { echo "FAIL: no .changes in $dir"; exit 1; }
changes=$1
deb=${changes%.changes}.deb
status=0

# lintian warns on stderr that it runs as root; that is not about the package.
# Its own failure (status 2 and up) is not silence either.
out=$(lintian --pedantic --info "$changes" 2>/dev/null)
rc=$?
echo "lintian --pedantic --info $(basename "$changes"):"
echo "${out:-  (nothing to say)}"
if [ $rc -ge 2 ]; then
  echo "FAIL: lintian itself failed (status $rc)"
  status=1
elif [ -n "$out" ]; then
  echo "FAIL: lintian has something to say"
  status=1
fi

tree=$(mktemp -d) || exit 1
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree" || { echo "FAIL: dpkg-deb -x"; exit 1; }
# Control-flow protection is left out: the linker marks a program only when
# every object in it is built for it, and Debian 12's C start files (Scrt1.o,
# crti.o) are not, so no program of Debian 12 passes that check (nor does
# Debian 12's dpkg-buildflags ask for it).
if ! hardening-check --nocfprotection "$tree/usr/bin/vantrel"; then
  echo "FAIL: hardening-check"
  status=1
fi
[ $status -eq 0 ] && echo "packages: lintian --pedantic silent, hardening-check passed"
exit $status
