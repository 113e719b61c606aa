#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the Debian packages from the build tree, as make package does (the
# target deb, dpkg-buildpackage for this machine's architecture), and copies
# them with their .buildinfo and .changes into a directory of their own for
# the tests that check them.
# Usage: deb_build.sh BUILD_DIR OUT_DIR VERSION
set -u
build=$1
out=$2
version=$3
rm -rf "$out"
mkdir -p "$out" || exit 1
arch=$(dpkg --print-architecture) || { echo "FAIL: dpkg --print-architecture"; exit 1; }
VANTREL_DEB_ARCH="" cmake --build "$build" --target deb >"$out/build.log" 2>&1 ||
  { cat "$out/build.log"; echo "FAIL: cmake --build --target deb"; exit 1; }
for f in vantrel_${version}_$arch.deb vantrel-dbgsym_${version}_$arch.deb \
  vantrel_${version}_$arch.buildinfo vantrel_${version}_$arch.changes; do
  [ -f "$build/$f" ] || { cat "$out/build.log"; echo "FAIL: no $f made"; exit 1; }
  cp "$build/$f" "$out/" || exit 1
  echo "made: $out/$f"
done
