# SPDX-License-Identifier: MIT
# Sourced by every documentation test: a scratch directory removed on exit,
# and fail, which says what failed, marks the run as failed and counts the
# failed cases of the tests that count theirs.
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
passed=0
failed=0
fail() {
  echo "FAIL: $*"
  status=1
  failed=$((failed + 1))
}
