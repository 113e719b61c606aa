#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages twice, as make package does (dpkg-buildpackage),
# and compares the two builds' packages and debug symbols packages byte for
# byte. Each build starts from its own copy of the sources (no .git) in
# directories of different lengths, and the two differ in all that a build
# without root can vary: time zone, locale (de_DE.UTF-8, generated into the
# build tree, against C.UTF-8), umask, parallelism (of make and of
# dpkg-buildpackage's build, DEB_BUILD_OPTIONS=parallel=N), HOME, and the
# date, ten years on under faketime where it is installed. Both trees are
# configured without tests. When the packages differ, diffoscope (where
# installed) or a listing of the members and files that differ shows where.
# Then lintian --pedantic must say nothing about either build, the packages'
# times must be the date of CHANGELOG's latest entry (which dpkg-buildpackage
# takes as SOURCE_DATE_EPOCH), or SOURCE_DATE_EPOCH when it is set, and no
# file may hold a path of either build, the debug information uncompressed
# included.
# A sanitizer build skips it (status 77): the plain build's run covers both.
# Usage: deb_reproducible.sh SOURCE_DIR BUILD_DIR LOCALE_DIR SANITIZE
set -u
source=$1
build=$2
locales=$3
sanitize=$4
. "$(dirname "$0")/lib.sh"

if [ "$sanitize" = ON ]; then
  echo "skipped: a sanitizer build is never packaged; the plain build's run of this test covers both"
  exit 77
fi
for tool in dpkg-deb dpkg-buildpackage objcopy cmp tar; do
  command -v $tool >/dev/null 2>&1 || { echo "FAIL: $tool is missing"; exit 1; }
done

trees=$build/deb-reproducible
rm -rf "$trees"
mkdir -p "$trees" || exit 1
# Two roots of different lengths, each with the sources and a build tree.
a=$trees/a
b=$trees/b-a-longer-directory-name-for-the-second-build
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
    unset SOURCE_DATE_EPOCH MAKEFLAGS MFLAGS MAKELEVEL CMAKE_BUILD_PARALLEL_LEVEL VANTREL_DEB_ARCH
    export HOME="$root/home" TZ="$tz" LANG="$locale" LC_ALL="$locale" LOCPATH="$locales"
    export DEB_BUILD_OPTIONS="parallel=$jobs"
    # Under faketime the monotonic clocks stay true: make and cmake time
    # their children with them.
    export FAKETIME_DONT_FAKE_MONOTONIC=1
    "$@" cmake -S "$root/src" -B "$root/build" -DVANTREL_TESTS=OFF &&
      "$@" cmake --build "$root/build" -j "$jobs" --target deb
  ) >"$root/build.log" 2>&1 || { cat "$root/build.log"; echo "FAIL: building the package in $root"; exit 1; }
  for deb in "$root"/build/vantrel_*_"$arch".deb "$root"/build/vantrel-dbgsym_*_"$arch".deb; do
    [ -f "$deb" ] || { cat "$root/build.log"; echo "FAIL: no $(basename "$deb") in $root/build"; exit 1; }
    echo "$root: $(basename "$deb") $(sha256sum <"$deb" | cut -d ' ' -f 1)"
  done
}
arch=$(dpkg --print-architecture)
build_in "$a" UTC C.UTF-8 022 "$(nproc 2>/dev/null || echo 2)"
echo "  TZ=UTC LC_ALL=C.UTF-8 umask 022 -j $(nproc 2>/dev/null || echo 2), today"
# shellcheck disable=SC2086 # the wrapper is empty or three words
build_in "$b" Etc/GMT-14 "$locale_b" 002 1 $faketime_b
echo "  TZ=Etc/GMT-14 LC_ALL=$locale_b umask 002 -j 1, ${faketime_b:-today}"
deb_a=$(echo "$a"/build/vantrel_*_"$arch".deb)
deb_b=$(echo "$b"/build/vantrel_*_"$arch".deb)
dbgsym_a=$(echo "$a"/build/vantrel-dbgsym_*_"$arch".deb)
dbgsym_b=$(echo "$b"/build/vantrel-dbgsym_*_"$arch".deb)
for pair in "$deb_a $deb_b" "$dbgsym_a $dbgsym_b"; do
  one=${pair% *} two=${pair#* }
  [ "$(basename "$one")" = "$(basename "$two")" ] ||
    fail "the packages are named $(basename "$one") and $(basename "$two")"
  if cmp "$one" "$two"; then
    echo "the two $(basename "$one") are the same, byte for byte"
    continue
  fi
  fail "the two $(basename "$one") differ"
  if command -v diffoscope >/dev/null 2>&1; then
    diffoscope --text - "$one" "$two" | head -n 200
  else
    echo "(diffoscope, Debian package diffoscope-minimal, would show more)"
    for deb in "$one" "$two"; do
      echo "$deb:"
      TZ=UTC ar tv "$deb"
      dpkg-deb -I "$deb" | sed -n '/Installed-Size\|Depends/p'
      TZ=UTC dpkg-deb -c "$deb"
      mkdir -p "$deb.x" && dpkg-deb -x "$deb" "$deb.x"
    done
    (cd "$one.x" && find . -type f) | while read -r f; do
      cmp -s "$one.x/$f" "$two.x/$f" || echo "differs: $f"
    done
  fi
done

# The times: the date of CHANGELOG's latest entry, in the archive members and
# in every file; then, built again, SOURCE_DATE_EPOCH.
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
changelog_epoch=$(date -d "${trailer##*>  }" +%s)
for deb in "$deb_a" "$dbgsym_a"; do
  check_times "$deb" "$changelog_epoch" "CHANGELOG's latest date"
done

# No path of either build in any file, whatever cmp says: the debug
# information is compressed, so it is uncompressed first.
for deb in "$deb_a" "$deb_b" "$dbgsym_a" "$dbgsym_b"; do
  tree=$trees/x
  rm -rf "$tree" && mkdir -p "$tree" && dpkg-deb -x "$deb" "$tree" && dpkg-deb -e "$deb" "$tree/DEBIAN"
  find "$tree" -type f -name '*.debug' -exec objcopy --decompress-debug-sections {} + ||
    fail "uncompressing the debug information of $deb"
  for path in "$a" "$b"; do
    found=$(cd "$tree" && grep -rlF "$path" .)
    [ -z "$found" ] || fail "$(basename "$deb") built in $(dirname "$(dirname "$deb")") holds $path in: $found"
  done
done

if command -v lintian >/dev/null 2>&1; then
  for changes in "$b"/build/vantrel_*_"$arch".changes "$a"/build/vantrel_*_"$arch".changes; do
    # lintian warns on standard error that it runs as root; that is not about the package.
    out=$(lintian --pedantic --info "$changes" 2>/dev/null)
    [ $? -lt 2 ] || fail "lintian failed on $changes"
    [ -z "$out" ] || fail "lintian --pedantic on $changes:
$out"
  done
  [ $status -eq 0 ] && echo "lintian --pedantic: nothing to say about either build"
else
  echo "note: lintian is not installed (Debian package lintian): not run"
  [ -n "${CI:-}" ] && fail "lintian is missing on CI"
fi

# Built again with SOURCE_DATE_EPOCH set, which dpkg-buildpackage keeps: that
# is every time instead.
epoch=1234567890
SOURCE_DATE_EPOCH=$epoch DEB_BUILD_OPTIONS=parallel=1 cmake --build "$a/build" --target deb \
  >"$a/build-epoch.log" 2>&1 || { cat "$a/build-epoch.log"; fail "building again with SOURCE_DATE_EPOCH"; }
for deb in "$deb_a" "$dbgsym_a"; do
  check_times "$deb" $epoch "SOURCE_DATE_EPOCH=$epoch"
done

if [ $status -eq 0 ]; then
  rm -rf "$trees"
else
  echo "the build trees are kept in $trees"
fi
exit $status
