#!/bin/sh
# Says why each test of the last ctest run in BUILD_DIR was skipped: ctest lists skipped tests
# by name alone, and the reason each gives (GTEST_SKIP() << "...") stands only in its log.
# Usage: tests/skipped.sh BUILD_DIR
set -eu
log=${1:?usage: tests/skipped.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "skipped.sh: $log: no ctest run there" >&2; exit 1; }
awk '
  / Test: / { name = $NF; why = ""; skipped = 0 }
  /: Skipped$/ { skipped = 1; next }
  skipped == 1 && /^\[  SKIPPED \]/ { printf "skipped: %s: %s\n", name, why; skipped = 2; next }
  skipped == 1 { why = why == "" ? $0 : why " " $0 }
' "$log"
