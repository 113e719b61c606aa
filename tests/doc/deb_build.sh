#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the Debian package from the build tree, as make package does (the
# target deb), and copies it into a directory of its own for the tests that
# check it.
# Usage: deb_build.sh BUILD_DIR OUT_DIR
set -u
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out" || exit 1
cmake --build "$build" --target deb >"$out/build.log" 2>&1 ||
  { cat "$out/build.log"; echo "FAIL: cmake --build --target deb"; exit 1; }
set -- "$build"/vantrel_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  cat "$out/build.log"
  echo "FAIL: no single vantrel_*.deb made"
  exit 1
fi
cp "$1" "$out/" || exit 1
echo "package: $out/$(basename "$1")"
