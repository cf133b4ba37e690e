#!/usr/bin/env bash
# Bad input and memory errors: every fuzz target for a bounded time (about two minutes in all),
# then the demo board's run of callstat, and usermark on the roster it leaves, under valgrind.
# Fails on any fuzz finding and on any memory error or leak valgrind reports.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

need=()
command -v clang++ >/dev/null || need+=(clang)
command -v valgrind >/dev/null || need+=(valgrind)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

echo "== fuzz targets"
bash fuzz/run.sh 25 build-fuzz

echo "== the demo board under valgrind"
build=${TEST_BUILD_DIR:-build-test}
if [ ! -x "$build/bin/callstat" ] || [ ! -x "$build/bin/usermark" ]; then
  cmake -S . -B "$build" -DCALLSTAT_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target callstat usermark
fi
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp examples/demo/callstat.cfg examples/demo/users.dat examples/demo/master.usr examples/demo/calls.log "$demo"
valgrind="valgrind --quiet --error-exitcode=1 --leak-check=full"
(cd "$demo" && $valgrind "$OLDPWD/$build/bin/callstat" --today 1993-12-21 </dev/null >console.txt)
cmp "$demo/history.asc" tests/fixtures/demo/history.asc
cmp "$demo/history.ans" tests/fixtures/demo/history.ans
# usermark asks for every user callstat added; each is answered "S".
(cd "$demo" && printf 'SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS' | $valgrind "$OLDPWD/$build/bin/usermark" >/dev/null)
echo "== valgrind: no memory error, no leak"
