#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package twice and compares the two byte for byte. Each
# build starts from its own copy of the sources (no .git, so the package's
# time comes from CHANGELOG) in directories of different lengths, and the two
# differ in all that a build without root can vary: time zone, locale
# (de_DE.UTF-8, generated into the build tree, against C.UTF-8), umask,
# parallelism, HOME, and the date, ten years on under faketime where it is
# installed. Both trees build the program and its files only, without tests.
# When the packages differ, diffoscope (where installed) or a listing of the
# members and files that differ shows where. Then lintian --pedantic must say
# nothing about either, the package's times must be the date of CHANGELOG's
# latest entry (or SOURCE_DATE_EPOCH when it is set), and no file may hold a
# path of either build.
# A sanitizer build skips it (status 77): the plain build's run covers both.
# Usage: deb_reproducible.sh SOURCE_DIR BUILD_DIR LOCALE_DIR SANITIZE
set -u
source=$1
build=$2
locales=$3
sanitize=$4
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

if [ "$sanitize" = ON ]; then
  echo "skipped: a sanitizer build is never packaged; the plain build's run of this test covers both"
  exit 77
fi
for tool in dpkg-deb cmp tar; do
  command -v $tool >/dev/null 2>&1 || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$build/deb-reproducible
rm -rf "$work"
mkdir -p "$work" || exit 1
# Two roots of different lengths, each with the sources and a build tree.
a=$work/a
b=$work/b-a-longer-directory-name-for-the-second-build
for root in "$a" "$b"; do
  mkdir -p "$root/src" "$root/home" || exit 1
  # The files of the work tree that git knows of or would take, or all but
  # the build trees where there is no git.
  if command -v git >/dev/null 2>&1 && git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      tar --null -T - -cf -) | tar -C "$root/src" -xf -
  else
    (cd "$source" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -C "$root/src" -xf -
  fi || { echo "FAIL: copying the sources into $root/src"; exit 1; }
done

# The second build: the decimal-comma locale the tests generate, a date ten
# years ahead.
locale_b=C.UTF-8
if [ -f "$locales/de_DE.UTF-8/LC_NUMERIC" ]; then
  locale_b=de_DE.UTF-8
else
  echo "note: no de_DE.UTF-8 in $locales: the second build runs in C.UTF-8 as well"
fi
faketime_b=""
if command -v faketime >/dev/null 2>&1; then
  year=$(date +%Y)
  if [ "$(faketime -f +3650d date +%Y 2>/dev/null)" -gt "$year" ] 2>/dev/null; then
    faketime_b="faketime -f +3650d"
  else
    echo "note: faketime does not move the date here: both builds run today"
  fi
else
  echo "note: faketime is not installed (Debian package faketime): both builds run today"
fi

# Usage: build_in ROOT TZ LOCALE UMASK JOBS [WRAPPER...]
build_in() {
  root=$1 tz=$2 locale=$3 mask=$4 jobs=$5
  shift 5
  (
    umask "$mask"
    unset SOURCE_DATE_EPOCH MAKEFLAGS MFLAGS MAKELEVEL CMAKE_BUILD_PARALLEL_LEVEL
    export HOME="$root/home" TZ="$tz" LANG="$locale" LC_ALL="$locale" LOCPATH="$locales"
    # Under faketime the monotonic clocks stay true: make and cmake time
    # their children with them.
    export FAKETIME_DONT_FAKE_MONOTONIC=1
    "$@" cmake -S "$root/src" -B "$root/build" -DVANTREL_TESTS=OFF &&
      "$@" cmake --build "$root/build" -j "$jobs" --target deb
  ) >"$root/build.log" 2>&1 || { cat "$root/build.log"; echo "FAIL: building the package in $root"; exit 1; }
  set -- "$root"/build/vantrel_*.deb
  [ -f "$1" ] || { cat "$root/build.log"; echo "FAIL: no package in $root/build"; exit 1; }
  echo "$root: $(basename "$1") $(sha256sum <"$1" | cut -d ' ' -f 1)"
}
build_in "$a" UTC C.UTF-8 022 "$(nproc 2>/dev/null || echo 2)"
echo "  TZ=UTC LC_ALL=C.UTF-8 umask 022 -j $(nproc 2>/dev/null || echo 2), today"
# shellcheck disable=SC2086 # the wrapper is empty or three words
build_in "$b" Etc/GMT-14 "$locale_b" 002 1 $faketime_b
echo "  TZ=Etc/GMT-14 LC_ALL=$locale_b umask 002 -j 1, ${faketime_b:-today}"
deb_a=$(echo "$a"/build/vantrel_*.deb)
deb_b=$(echo "$b"/build/vantrel_*.deb)
[ "$(basename "$deb_a")" = "$(basename "$deb_b")" ] ||
  fail "the packages are named $(basename "$deb_a") and $(basename "$deb_b")"

if cmp "$deb_a" "$deb_b"; then
  echo "the two packages are the same, byte for byte"
else
  fail "the two packages differ"
  if command -v diffoscope >/dev/null 2>&1; then
    diffoscope --text - "$deb_a" "$deb_b" | head -n 200
  else
    echo "(diffoscope, Debian package diffoscope-minimal, would show more)"
    for deb in "$deb_a" "$deb_b"; do
      echo "$deb:"
      TZ=UTC ar tv "$deb"
      dpkg-deb -I "$deb" | sed -n '/Installed-Size\|Depends/p'
      TZ=UTC dpkg-deb -c "$deb"
      mkdir -p "$deb.x" && dpkg-deb -x "$deb" "$deb.x"
    done
    (cd "$deb_a.x" && find . -type f) | while read -r f; do
      cmp -s "$deb_a.x/$f" "$deb_b.x/$f" || echo "differs: $f"
    done
  fi
fi

# The times: the date of CHANGELOG's latest entry, in the archive members and
# in every file; then, packed again, SOURCE_DATE_EPOCH.
# Usage: check_times DEB EPOCH WHAT
check_times() {
  want=$(TZ=UTC date -d "@$2" '+%Y-%m-%d %H:%M:%S')
  got=$(dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tvf - --full-time | awk '{ print $4, $5 }' | sort -u)
  [ "$got" = "$want" ] || fail "file times in the package are not $want ($3): $got"
  got=$(TZ=UTC ar tv "$1" | awk '{ print $4, $5, $7, $6 }' | sort -u)
  want=$(TZ=UTC date -d "@$2" '+%b %e %Y %H:%M' | tr -s ' ')
  [ "$(echo "$got" | tr -s ' ')" = "$want" ] || fail "archive member times are not $want ($3): $got"
}
trailer=$(grep -m 1 '^ -- ' "$source/CHANGELOG")
check_times "$deb_a" "$(date -d "${trailer##*>  }" +%s)" "CHANGELOG's latest date"
epoch=1234567890
SOURCE_DATE_EPOCH=$epoch cmake --build "$a/build" --target deb >"$a/build-epoch.log" 2>&1 ||
  { cat "$a/build-epoch.log"; fail "packing again with SOURCE_DATE_EPOCH"; }
check_times "$deb_a" $epoch "SOURCE_DATE_EPOCH=$epoch"

# No path of either build in any file, whatever cmp says.
for deb in "$deb_a" "$deb_b"; do
  tree=$work/x
  rm -rf "$tree" && mkdir -p "$tree" && dpkg-deb -x "$deb" "$tree" && dpkg-deb -e "$deb" "$tree/DEBIAN"
  for path in "$a" "$b"; do
    found=$(cd "$tree" && grep -rlF "$path" .)
    [ -z "$found" ] || fail "the package built in $(dirname "$(dirname "$deb")") holds $path in: $found"
  done
done

if command -v lintian >/dev/null 2>&1; then
  for deb in "$deb_b" "$deb_a"; do
    # lintian warns on standard error that it runs as root; that is not about the package.
    out=$(lintian --pedantic --info "$deb" 2>/dev/null)
    [ -z "$out" ] || fail "lintian --pedantic on $deb:
$out"
  done
  [ $status -eq 0 ] && echo "lintian --pedantic: nothing to say about either package"
else
  echo "note: lintian is not installed (Debian package lintian): not run"
  [ -n "${CI:-}" ] && fail "lintian is missing on CI"
fi

if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "the build trees are kept in $work"
fi
exit $status
