#!/bin/sh
# SPDX-License-Identifier: MIT
# tools/check-symbols on small programs built here, fortified and optimised as
# the program is: POSIX calls behind the C library's aliases pass, a GNU-only
# call fails naming itself, plain or behind a fortify alias.
# Usage: check_symbols.sh SOURCE_DIR [C++ COMPILER]
set -u
source=$1
cxx=${2:-c++}
. "$(dirname "$0")/lib.sh"

# build NAME BODY: a program whose main is BODY, in $work/NAME.
build() {
  cat >"$work/$1.cpp" <<EOT
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char** argv) {
  char buf[16];
  $2
  return 0;
}
EOT
  "$cxx" -O2 -D_FORTIFY_SOURCE=2 -D_GNU_SOURCE -Wno-unused-result -o "$work/$1" "$work/$1.cpp" 2>"$work/$1.err" ||
    { fail "$1 did not build: $(cat "$work/$1.err")"; return 1; }
}

# check NAME EXPECTED_STATUS TEXT_IN_OUTPUT BODY
check() {
  name=$1 want=$2 text=$3
  build "$name" "$4" || return
  "$source/tools/check-symbols" "$work/$name" >"$work/$name.out" 2>&1
  rc=$?
  if [ "$rc" -eq "$want" ] && grep -qF -- "$text" "$work/$name.out"; then
    passed=$((passed + 1))
  else
    fail "$name: status $rc (expected $want), output without [$text]:
$(cat "$work/$name.out")"
  fi
}

# POSIX names, some reached through fortify (__snprintf_chk, __read_chk,
# __open_2), ISO C's scanf (__isoc99_sscanf), errno, MB_CUR_MAX, and ppoll,
# which POSIX has since 2024.
check posix 0 "all POSIX names" '
  int n = 0;
  sscanf(argv[0], "%d", &n);
  snprintf(buf, sizeof buf, "%d%s", n, argv[0]);
  int fd = open(argv[0], argc > 5 ? O_WRONLY : O_RDONLY);
  if (read(fd, buf, (size_t)argc) < 0 && errno == EINTR) return 3;
  struct pollfd p = {fd, POLLIN, 0};
  struct timespec t = {0, 0};
  ppoll(&p, 1, &t, nullptr);
  printf("%d %d %zu\n", isalpha(buf[0]), fd, MB_CUR_MAX);'
check strchrnul 1 "strchrnul (GLIBC_" 'puts(strchrnul(argv[0], argc));'
check getopt_long 1 "getopt_long (GLIBC_" '
  static const struct option longs[] = {{"x", 0, nullptr, 1}, {nullptr, 0, nullptr, 0}};
  getopt_long(argc, argv, "x", longs, nullptr);'
# A GNU-only function that fortify renames still fails, by what it stands for.
check mempcpy 1 "for mempcpy) is not a POSIX name" '
  char* end = (char*)mempcpy(buf, argv[0], (size_t)argc);
  puts(end);'
# The names file is read, not built in: without ppoll in it, ppoll fails.
grep -vx ppoll "$source/tools/posix-names.txt" >"$work/names"
"$source/tools/check-symbols" "$work/posix" "$work/names" >"$work/names.out" 2>&1
if [ $? -eq 1 ] && grep -qF "ppoll (GLIBC_" "$work/names.out"; then
  passed=$((passed + 1))
else
  fail "a names file without ppoll still accepted it: $(cat "$work/names.out")"
fi

echo "check-symbols: $passed passed, $failed failed"
exit $status
