#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's copy of the help text, the indented block that starts with
# "Usage:", must be the program's own, tests/golden/usage.txt, which the unit
# and end-to-end tests check the program against. A README without such a
# block skips the test (status 77).
# Usage: readme_usage.sh README USAGE_GOLDEN
set -u
readme=$1
golden=$2
. "$(dirname "$0")/lib.sh"

[ -f "$golden" ] || { echo "FAIL: no $golden"; exit 1; }
# The block runs to the first line that is neither indented nor empty; its
# trailing empty lines belong to the text around it.
awk '
  /^    Usage:$/ { inside = 1 }
  inside && !/^    / && !/^$/ { exit }
  inside { line[++n] = substr($0, 5) }
  END { while (n > 0 && line[n] == "") n--; for (i = 1; i <= n; i++) print line[i] }
' "$readme" >"$work/copy"
if [ ! -s "$work/copy" ]; then
  echo "skipped: $readme holds no copy of the help text"
  exit 77
fi
diff -u "$golden" "$work/copy" >"$work/diff" || fail "$readme's help text differs from $golden:
$(cat "$work/diff")"

[ $status -eq 0 ] && echo "README: its help text is the program's, $(wc -l <"$golden") lines"
exit $status
