#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each on its seed corpus for a bounded time. Any finding (a crash, a sanitizer report,
# a broken property, a hang, a leak) fails the script; the input that caused it is kept in
# fuzz/findings/ to become a fixture test.
#   fuzz/run.sh [seconds per target, default 25] [build directory, default build-fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD  # the targets work in a scratch directory of their own: every path given them is absolute
seconds=${1:-25}
build=$(realpath -m "${2:-build-fuzz}")
jobs=$(nproc)

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCALLSTAT_WERROR=ON \
  -DCALLSTAT_TESTS=OFF -DCALLSTAT_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target readline_fuzz leading_value_fuzz number_text_fuzz callstat_fuzz json_string_fuzz

mkdir -p fuzz/findings
status=0
for target in readline leading_value number_text callstat json_string; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  work=$(mktemp -d)
  max_len=4096
  [ "$target" = callstat ] && max_len=20000
  echo "== fuzzing $target for ${seconds}s"
  if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$root/fuzz/findings/${target}-" "$work" "$root/fuzz/corpus/$target" \
    >"$work.log" 2>&1; then
    tail -n 60 "$work.log"
    echo "== $target: FINDING (input kept in fuzz/findings/)"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work.log" || true
    echo "== $target: no finding"
  fi
  rm -rf "$work" "$work.log"
done
exit $status
