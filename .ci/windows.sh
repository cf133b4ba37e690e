#!/usr/bin/env bash
# The Windows build: cross-compiled with Debian's mingw-w64, the whole test suite run under wine
# through CTest, the demo board's bulletins from callstat.exe compared byte for byte with those
# of the POSIX build, usermark.exe with its keys on a Unix pipe against usermark, and the zip for
# operators: its contents, and its run-demo.cmd run by wine's cmd.exe against the POSIX build.
# Runs as root on Debian 12 and installs what it needs. Build directories: build-win (Windows) and build-winhost (POSIX), or $WIN_BUILD_DIR and
# $WIN_HOST_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
win=${WIN_BUILD_DIR:-build-win}
host=${WIN_HOST_BUILD_DIR:-build-winhost}
export LC_ALL=C

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# The JSON data is written with this header-only library, the same for every machine.
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -e /usr/src/googletest/googletest/CMakeLists.txt ] || need+=(googletest)
dpkg -s wine64 >/dev/null 2>&1 || need+=(wine64)
command -v mandoc >/dev/null || need+=(mandoc)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# The loader itself: Debian's /usr/bin/wine64 is a wrapper that may not be there.
wine=$(dpkg -L wine64 | grep -E '^/usr/lib/.*/wine64$' | head -n 1)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wine" ] || { echo "no wine64 loader in the wine64 package" >&2; exit 1; }
mkdir -p "$win"
export WINEPREFIX=$root/$win/wineprefix
export WINEDEBUG=-all
# No prompts for the .NET and HTML runtimes that a new prefix would offer to fetch.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Stop the wine server of this prefix however the script ends.
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

echo "== Windows build"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DCALLSTAT_WERROR=ON
cmake --build "$win" -j "$jobs"

echo "== tests under wine"
# Under load, wine now and then fails to start a process at all (CreateProcess error 1359, or a
# child that exits at once without a byte); a test that fails is run again, up to three times in
# all, so that such a start-up failure does not hide the real results. A test that fails for a
# reason of its own fails every time.
ctest --test-dir "$win" --output-on-failure -j "$jobs" --repeat until-pass:3

echo "== the demo board on both builds"
cmake -S . -B "$host" -DCALLSTAT_WERROR=ON -DCALLSTAT_TESTS=OFF
cmake --build "$host" -j "$jobs" --target callstat usermark
work=$(mktemp -d)
# Each program runs on its own copy of the board, its call log moved so that its last day is
# today (as examples/demo/run-demo.sh does), so that the bulletin holds calls.
: >"$work/dates.sed"
for day in 14 19 20 21; do
  old=$(date -d "1993-12-$day" '+%a %d %b %Y')
  new=$(date -d "$((21 - day)) days ago" '+%a %d %b %Y')
  echo "s/$old/$new/" >>"$work/dates.sed"
done
# Then again with the options of the further outputs and of the calls left out.
options=(--leave-out '*' --utf8 history.utf --json history.json --html history.html)
for side in posix windows posix-options windows-options; do
  mkdir "$work/$side"
  cp examples/demo/callstat.cfg examples/demo/users.dat examples/demo/master.usr "$work/$side/"
  sed -f "$work/dates.sed" examples/demo/calls.log >"$work/$side/calls.log"
done
(cd "$work/posix" && "$root/$host/bin/callstat" </dev/null >console.out)
(cd "$work/windows" && "$wine" "$root/$win/bin/callstat.exe" </dev/null >console.out)
(cd "$work/posix-options" && "$root/$host/bin/callstat" "${options[@]}" </dev/null >console.out)
(cd "$work/windows-options" && "$wine" "$root/$win/bin/callstat.exe" "${options[@]}" </dev/null >console.out)
failed=0
for file in history.asc history.ans history.fil master.usr console.out; do
  if cmp "$work/posix/$file" "$work/windows/$file"; then
    echo "ok: $file the same"
  else
    failed=1
  fi
done
for file in history.asc history.ans history.utf history.json history.html history.fil console.out; do
  if cmp "$work/posix-options/$file" "$work/windows-options/$file"; then
    echo "ok: with ${options[*]}: $file the same"
  else
    failed=1
  fi
done
grep -q 'A:' "$work/windows/history.asc" || { echo "the bulletin lists no caller" >&2; failed=1; }
[ "$failed" = 0 ] || { echo "the Windows build's demo bulletins differ" >&2; exit 1; }

echo "== usermark with its keys on a Unix pipe, on both builds"
# The roster callstat left holds new users without a letter. The keys come through a shell pipe,
# as the checks from outside give them: refused keys and an arrow key's sequence first, then far
# more accepted ones than there are users.
{
  printf 'x1\033[A\033OP\r'
  head -c 2000 /dev/zero | tr '\0' s
} >"$work/keys"
cat "$work/keys" | (cd "$work/posix" && "$root/$host/bin/usermark" >usermark.out)
cat "$work/keys" | (cd "$work/windows" && "$wine" "$root/$win/bin/usermark.exe" >usermark.out) ||
  { echo "usermark.exe failed: $(tail -c 200 "$work/windows/usermark.out")" >&2; failed=1; }
# The copy's own message is the command processor's (wine's cmd.exe writes none); the rest is
# the program's.
for side in posix windows; do
  sed -i '$ { /^        1 file(s) copied\r$/d }' "$work/$side/usermark.out"
done
for file in master.usr usermark.out; do
  if cmp "$work/posix/$file" "$work/windows/$file"; then
    echo "ok: $file the same"
  else
    failed=1
  fi
done
[ "$(awk 'length($0) != 50' "$work/windows/master.usr" | wc -l)" = 0 ] ||
  { echo "usermark.exe left users without a letter" >&2; failed=1; }
[ "$failed" = 0 ] || { rm -rf "$work"; echo "usermark.exe on a Unix pipe differs from usermark" >&2; exit 1; }

echo "== Ctrl-C at the console while usermark.exe asks"
# wine gives a program a console only on a terminal: script(1) makes one. (wine does not deliver
# a Ctrl-Break that a program generates, so only Ctrl-C is tried; both take the same way.)
usermark_exe=$("$wine" winepath -w "$root/$win/bin/usermark.exe")
board=$work/break
mkdir "$board"
{ cat examples/demo/master.usr && printf '%-48s\r\n' 'NEW CALLER'; } >"$board/master.usr"
cp "$board/master.usr" "$work/master.before"
if ! (cd "$board" && script -qec "'$wine' '$root/$win/bin/console_break.exe' report.txt '$usermark_exe'" \
  /dev/null </dev/null >/dev/null); then
  echo "Ctrl-C: $(cat "$board/report.txt" 2>/dev/null)" >&2
  failed=1
elif ! cmp -s "$board/master.usr" "$work/master.before"; then
  echo "Ctrl-C: master.usr changed" >&2
  failed=1
else
  echo "ok: Ctrl-C: $(cat "$board/report.txt"), master.usr untouched"
fi
rm -rf "$work"
[ "$failed" = 0 ] || { echo "usermark.exe does not end as it should at Ctrl-C" >&2; exit 1; }

echo "== zip for operators"
cmake --build "$win" --target windows_zip
version=$(sed -n 's/^project(callstat VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$win/callstat-$version-win64.zip
[ -f "$zip" ] || { echo "no $zip" >&2; exit 1; }
work=$(mktemp -d)
(cd "$work" && cmake -E tar xf "$root/$zip")
folder=$work/callstat-$version-win64
expected=$(printf '%s\n' LICENSE README.md callstat.1.html callstat.exe usermark.1.html usermark.exe \
  demo/callstat.cfg demo/calls.log demo/master.usr demo/run-demo.cmd demo/users.dat)
actual=$(cd "$work" && find . -type f -printf '%P\n' | sort)
if [ "$actual" != "$(sed "s|^|callstat-$version-win64/|" <<<"$expected" | sort)" ]; then
  echo "the zip does not hold exactly the expected files:" >&2
  echo "$actual" >&2
  exit 1
fi
echo "ok: the zip holds $(wc -l <<<"$expected") files in callstat-$version-win64/"
for page in callstat usermark; do
  grep -q "callstat $version" "$folder/$page.1.html" || { echo "$page.1.html has not the version" >&2; exit 1; }
done
echo "ok: the manual pages as HTML, their footer naming callstat $version"
# The zip's demo through wine's own command processor, against the POSIX build on a copy of the
# board for the same day.
mkdir "$work/posix"
cp examples/demo/callstat.cfg examples/demo/users.dat examples/demo/master.usr examples/demo/calls.log "$work/posix/"
(cd "$work/posix" && "$root/$host/bin/callstat" --today 1993-12-21 </dev/null >console.out)
run_demo=$("$wine" winepath -w "$folder/demo/run-demo.cmd")
demo_folder=$("$wine" winepath -w "$work/windows")
"$wine" cmd.exe /c "$run_demo" "$demo_folder" </dev/null >"$work/console.out" ||
  { echo "run-demo.cmd failed: $(tail -c 300 "$work/console.out")" >&2; exit 1; }
failed=0
for file in history.asc history.ans history.fil master.usr; do
  if cmp "$work/posix/$file" "$work/windows/$file"; then
    echo "ok: run-demo.cmd: $file the same"
  else
    failed=1
  fi
done
cmp "$work/posix/console.out" "$work/console.out" && echo "ok: run-demo.cmd: console the same" || failed=1
grep -q 'A:' "$work/windows/history.asc" || { echo "the zip's demo bulletin lists no caller" >&2; failed=1; }
rm -rf "$work"
[ "$failed" = 0 ] || { echo "the zip's run-demo.cmd gives other bulletins than the POSIX build" >&2; exit 1; }
