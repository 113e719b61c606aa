#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the Debian packages made by deb_build.sh: the package's contents
# (exactly the expected paths, owners and modes), its copyright file and
# changelog (CHANGELOG itself), its control fields with the versioned library
# dependencies dh_shlibdeps found; the debug symbols package, which holds the
# debug information of exactly the program shipped; and the .changes, which
# names both and the .buildinfo.
# Usage: deb_package.sh DEB_DIR SOURCE_DIR MAN_PAGE_NAME VERSION
set -u
dir=$1
source=$2
man=$3
version=$4
. "$(dirname "$0")/lib.sh"

command -v dpkg-deb >/dev/null 2>&1 || { echo "FAIL: dpkg-deb is missing"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$dir/vantrel_${version}_$arch.deb
dbgsym=$dir/vantrel-dbgsym_${version}_$arch.deb
changes=$dir/vantrel_${version}_$arch.changes
for f in "$deb" "$dbgsym" "$changes"; do
  [ -f "$f" ] || { echo "FAIL: no $(basename "$f") in $dir"; exit 1; }
done

# Owner and mode of every entry, then its path.
got=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sort -k3)
expected=$(sort -k3 <<EOT
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/vantrel
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/vantrel
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/vantrel/
-rw-r--r-- root/root ./usr/share/doc/vantrel/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vantrel/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/$man
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/vendor-completions/
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_vantrel
EOT
)
[ "$got" = "$expected" ] || fail "package contents differ:
expected:
$expected
got:
$got"

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$deb" Package)" = vantrel ] || fail "Package is '$(field "$deb" Package)'"
[ "$(field "$deb" Version)" = "$version" ] || fail "Version is '$(field "$deb" Version)', not $version"
[ "$(field "$deb" Maintainer)" = "vantrel developers <dev@vantrel.dev>" ] ||
  fail "Maintainer is '$(field "$deb" Maintainer)'"
[ "$(field "$deb" Architecture)" = "$arch" ] || fail "Architecture is '$(field "$deb" Architecture)'"
[ "$(field "$deb" Section)/$(field "$deb" Priority)" = utils/optional ] ||
  fail "Section/Priority is '$(field "$deb" Section)/$(field "$deb" Priority)'"
# Each library the program links, with the least version whose symbols it
# uses: dpkg-shlibdeps's work, not a list written by hand.
depends=$(field "$deb" Depends)
for lib in libc6 libncursesw6 libtinfo6 libstdc++6; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$lib ([>=]= [0-9][^)]*)$" ||
    fail "Depends lacks a versioned $lib: '$depends'"
done

# The files of /usr/share/doc/vantrel and the program, read from the package.
tree=$work
dpkg-deb -x "$deb" "$tree/deb" || fail "dpkg-deb -x"
doc=$tree/deb/usr/share/doc/vantrel
if [ -f "$doc/copyright" ]; then
  head -n 1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
  grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
  grep -q '^Copyright: [0-9]' "$doc/copyright" || fail "copyright has no Copyright field"
  grep -q '^ Permission is hereby granted' "$doc/copyright" || fail "copyright lacks the licence text"
fi
# debian/changelog is made from CHANGELOG: the two must be one text.
if [ -f "$doc/changelog.gz" ]; then
  gzip -dc "$doc/changelog.gz" | cmp -s - "$source/CHANGELOG" ||
    fail "the package's changelog is not CHANGELOG"
  top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
  [ "$top" = "vantrel ($version) unstable; urgency=medium" ] ||
    fail "changelog starts with '$top', not the entry for $version"
fi
page=$tree/deb/usr/share/man/man1/$man
case $man in
  *.gz) head=$(gzip -dc "$page" | head -n 1) ;;
  *) head=$(head -n 1 "$page") ;;
esac
case $head in
  *"\"vantrel $version\""*) ;;
  *) fail "manual page header '$head' does not name vantrel $version" ;;
esac

# The debug symbols: a package of its own, for this version of this package,
# whose one file is named by the build ID of the shipped program and holds
# its symbols, while the program itself has none.
[ "$(field "$dbgsym" Package)" = vantrel-dbgsym ] || fail "debug package is '$(field "$dbgsym" Package)'"
[ "$(field "$dbgsym" Depends)" = "vantrel (= $version)" ] ||
  fail "debug package Depends is '$(field "$dbgsym" Depends)'"
program=$tree/deb/usr/bin/vantrel
build_id=$(LC_ALL=C readelf -n "$program" 2>/dev/null | sed -n 's/^ *Build ID: *//p')
if [ -z "$build_id" ]; then
  fail "the program has no build ID"
else
  [ "$(field "$dbgsym" Build-Ids)" = "$build_id" ] ||
    fail "debug package Build-Ids '$(field "$dbgsym" Build-Ids)', the program's is $build_id"
  dpkg-deb -x "$dbgsym" "$tree/dbgsym" || fail "dpkg-deb -x on the debug package"
  debug_files=$(cd "$tree/dbgsym" && find . -type f | sort)
  want=./usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
  [ "$debug_files" = "$want" ] || fail "debug package files are '$debug_files', not $want"
  if [ -f "$tree/dbgsym/$want" ]; then
    LC_ALL=C readelf -S "$tree/dbgsym/$want" 2>/dev/null | grep -q '\.debug_info' ||
      fail "the debug file has no .debug_info"
    LC_ALL=C readelf -S "$program" 2>/dev/null | grep -q '\.debug_\|\.symtab' &&
      fail "the program still has debug sections or a symbol table"
  fi
fi

# The .changes: this version and architecture, and exactly the two packages
# and the .buildinfo.
grep -qx "Version: $version" "$changes" || fail ".changes has no Version: $version"
grep -qx "Architecture: $arch" "$changes" || fail ".changes has no Architecture: $arch"
listed=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} .* \([^ ]*\)$/\1/p' "$changes" | sort)
want=$(printf '%s\n' "vantrel-dbgsym_${version}_$arch.deb" "vantrel_${version}_$arch.buildinfo" \
  "vantrel_${version}_$arch.deb" | sort)
[ "$listed" = "$want" ] || fail ".changes lists '$listed'"

[ $status -eq 0 ] && echo "package: $(basename "$deb"), Depends: $depends; debug symbols for build ID $build_id"
exit $status
