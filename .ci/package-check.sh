#!/usr/bin/env bash
# Installs the programs the ways an operator does and checks what arrives: the install rules into a
# temporary prefix, the manual pages through both linters and man, the hardening of the installed
# binaries, and the Debian package through lintian (no error, no warning, no info tag that is not
# overridden), dpkg -i, a run of the installed programs from PATH on the example board, the
# picture of its colour bulletin drawn with ansilove, and dpkg -r. Runs as root on Debian 12 and installs the
# tools it needs. Stops at the first failed check.
# Usage: .ci/package-check.sh   (build directory: $PACKAGE_BUILD_DIR, default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PACKAGE_BUILD_DIR:-build-package}
export LC_ALL=C

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v ansilove >/dev/null || need+=(ansilove)
command -v mandoc >/dev/null || need+=(mandoc)
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
command -v lintian >/dev/null || need+=(lintian)
command -v hardening-check >/dev/null || need+=(devscripts)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

. .ci/package-lib.sh

work=$(mktemp -d)
installed_here=no
cleanup() {
  # Leave the machine as it was, also when a check failed with the package installed.
  if [ "$installed_here" = yes ] && dpkg-query -W -f='${Status}' callstat 2>/dev/null | grep -q 'install ok installed'; then
    dpkg -r callstat >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Every file the install puts under its prefix, relative to it; nothing more may arrive.
expected_files() {
  printf '%s\n' bin/callstat bin/usermark \
    share/doc/callstat/README.md share/doc/callstat/docs/colour-bulletin.png \
    share/doc/callstat/docs/web-page.png \
    share/doc/callstat/copyright share/doc/callstat/changelog.gz \
    share/doc/callstat/examples/demo/callstat.cfg share/doc/callstat/examples/demo/calls.log \
    share/doc/callstat/examples/demo/master.usr share/doc/callstat/examples/demo/run-demo.sh \
    share/doc/callstat/examples/demo/users.dat \
    share/doc/callstat/examples/systemd/callstat@.service \
    share/doc/callstat/examples/systemd/callstat@.timer \
    share/lintian/overrides/callstat \
    share/man/man1/callstat.1.gz share/man/man1/usermark.1.gz | sort
}
# Where each installed file comes from in the source tree or the build (the programs are built;
# a compressed file is compared uncompressed).
source_of() {
  case $1 in
    share/doc/callstat/examples/demo/*) echo "examples/demo/${1##*/}" ;;
    share/doc/callstat/examples/systemd/*) echo "examples/systemd/${1##*/}" ;;
    share/doc/callstat/docs/*) echo "docs/${1##*/}" ;;
    share/doc/callstat/copyright) echo "$build/doc/copyright" ;;
    share/doc/callstat/changelog.gz) echo NEWS ;;
    share/doc/callstat/*) echo "${1##*/}" ;;
    share/lintian/overrides/callstat) echo cmake/lintian-overrides ;;
    share/man/man1/*) f=${1##*/} && echo "$build/man/${f%.gz}" ;;
  esac
}
installed_as_source() {
  case $1 in
    *.gz) zcat "$2" ;;
    *) cat "$2" ;;
  esac
}
version=$(sed -n 's/^project(callstat VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"

echo "== build ($build)"
cmake -S . -B "$build" -DCALLSTAT_WERROR=ON -DCALLSTAT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
pass "callstat and usermark build"

echo "== install to a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
actual=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
if [ "$actual" != "$(expected_files)" ]; then
  diff <(expected_files) <(echo "$actual") >&2 || true
  fail "the install does not give exactly the expected files (< missing, > unexpected)"
fi
pass "the install gives exactly $(expected_files | wc -l) files"
for f in bin/callstat bin/usermark share/doc/callstat/examples/demo/run-demo.sh; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done
pass "programs and the demo runner are executable"
while read -r f; do
  src=$(source_of "$f")
  [ -z "$src" ] || cmp -s <(installed_as_source "$f" "$prefix/$f") "$src" || fail "$f differs from $src"
done < <(expected_files)
pass "installed pages, README, picture, copyright, changelog and example board equal their sources"
for f in share/man/man1/callstat.1.gz share/man/man1/usermark.1.gz share/doc/callstat/changelog.gz; do
  cmp -s "$prefix/$f" <(gzip -9n -c <"$(source_of "$f")") || fail "$f is not compressed with gzip -9n"
done
pass "manual pages and changelog compressed with gzip -9n"
mkdir "$work/empty"
out=$(cd "$work/empty" && "$prefix/bin/callstat" </dev/null) && fail "callstat without callstat.cfg ended with status 0"
hex='[0-9A-F][0-9A-F][0-9A-F][0-9A-F]'
[[ "$out" == $'\r\nFile not found in module CALLSTAT at address '$hex:$hex$'\r' ]] ||
  fail "callstat without callstat.cfg printed: $out"
pass "the installed callstat reports a missing callstat.cfg and exits 1"

echo "== manual pages"
for page in "$build/man/callstat.1" "$build/man/usermark.1"; do
  lint=$(mandoc -T lint -W all "$page" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc -T lint $page: $lint"
  lint=$(groff -ww -z -man "$page" 2>&1) || fail "groff -ww -z -man $page failed: $lint"
  [ -z "$lint" ] || fail "groff -ww -z -man $page: $lint"
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err") || fail "man -l $page failed"
  [ ! -s "$work/man.err" ] || fail "man -l $page: $(cat "$work/man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' FILES EXAMPLES DIAGNOSTICS COMPATIBILITY; do
    grep -q "^$heading\$" <<<"$text" || fail "man -l $page shows no $heading section"
  done
  grep -q "^callstat $version .*)\$" <<<"$text" || fail "man -l $page has not the footer callstat $version"

  pass "$page: mandoc -T lint, groff -ww and man -l without a warning"
done

echo "== Debian package"
rm -f "$build"/callstat_*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$build"/callstat_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack -G DEB made no single callstat_*.deb"; fi
deb=${debs[0]}
pass "cpack -G DEB made $deb"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort)
if [ "$packaged" != "$(expected_files)" ]; then
  diff <(expected_files) <(echo "$packaged") >&2 || true
  fail "the package does not hold exactly the expected files under /usr"
fi
pass "the package holds the same files under /usr: $(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package names no library it depends on"
pass "the package depends on: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
lint_package "$deb" "$work" ""
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for program in callstat usermark; do
  binary=$work/unpacked/usr/bin/$program
  check_hardening "$binary" "$work" ""
  readelf -S "$binary" | grep -q '\.comment' && fail "the packaged $program has a .comment section"
done
pass "packaged binaries: PIE, stack protector, fortified calls, full RELRO, immediate binding, no .comment"

installed_here=yes
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg-query -W -f='${Status}' callstat | grep -q 'install ok installed' || fail "dpkg -i did not install callstat"
pass "dpkg -i installed the package"
[ "$(command -v callstat)" = /usr/bin/callstat ] || fail "callstat is not /usr/bin/callstat on PATH"
[ "$(command -v usermark)" = /usr/bin/usermark ] || fail "usermark is not /usr/bin/usermark on PATH"
pass "callstat and usermark are on PATH"
for program in callstat usermark; do
  [ "$($program --version)" = "$program $version" ] || fail "$program --version does not show $version"
done
pass "callstat --version and usermark --version show $version"
for page in callstat usermark; do
  where=$(man -w "$page" 2>/dev/null) || fail "man finds no page for $page" \
    "$(grep -rh path-exclude /etc/dpkg/dpkg.cfg.d 2>/dev/null | head -1)"
  [[ "$where" == /usr/share/man/man1/$page.1* ]] || fail "man $page finds $where"
  shown=$(MANPAGER=cat MANWIDTH=80 man "$page" 2>&1) || fail "man $page failed"
  grep -q '^DIAGNOSTICS$' <<<"$shown" || fail "man $page does not show the page"
done
pass "man callstat and man usermark show the installed pages"

# The example board as installed, run by the programs found on PATH.
board=$work/board
cp -r /usr/share/doc/callstat/examples/demo "$board"
users_before=$(tr -cd '\n' <"$board/master.usr" | wc -c)
(cd "$board" && callstat --today 1993-12-21 </dev/null >"$work/run.out") || fail "callstat on the example board: $(tail -c 300 "$work/run.out")"
[ "$(tr -cd '\n' <"$board/history.asc" | wc -c)" -eq 22 ] || fail "the plain bulletin has not 22 lines"
cmp -s <(tail -c "$(wc -c <"$board/history.asc")" "$work/run.out") "$board/history.asc" ||
  fail "callstat did not end by showing the plain bulletin"
cmp -s <(head -c 22 "$board/history.ans") <(printf '\033[40m\033[2J\033[8C\033[0;1;34m') ||
  fail "the colour copy does not start with its screen and colour sequences"
[ -s "$board/history.fil" ] || fail "callstat wrote no history.fil"
users_after=$(tr -cd '\n' <"$board/master.usr" | wc -c)
[ "$users_after" -gt "$users_before" ] || fail "callstat added no user to master.usr"
pass "callstat from PATH ran the example board: 22-line bulletin shown, colour copy, history.fil," \
  "master.usr from $users_before to $users_after users"
asked=$(awk 'length($0) != 50' "$board/master.usr" | wc -l)
out=$(cd "$board" && printf 's%.0s' $(seq "$asked") | usermark) || fail "usermark from PATH failed: $out"
grep -q '1 file(s) copied' <<<"$out" || fail "usermark did not copy newmast.usr over master.usr: $out"
[ "$(awk 'length($0) != 50' "$board/master.usr" | wc -l)" -eq 0 ] || fail "usermark left users without a letter"
pass "usermark from PATH gave the $asked new users a letter"

if ! sh docs/render-picture.sh /usr/bin "$work/demo.png" >"$work/render.out" 2>&1; then
  cat "$work/render.out" >&2
  fail "ansilove could not render the demo's colour copy"
fi
pass "$(cat "$work/render.out")"

dpkg -r callstat >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
installed_here=no
if dpkg-query -W -f='${Status}' callstat 2>/dev/null | grep -q 'ok installed'; then
  fail "dpkg -r left callstat installed"
fi
while read -r f; do
  [ ! -e "/usr/$f" ] || fail "dpkg -r left /usr/$f"
done < <(expected_files)
[ ! -e /usr/share/doc/callstat ] || fail "dpkg -r left /usr/share/doc/callstat"
! command -v callstat >/dev/null || fail "callstat is still on PATH after dpkg -r"
! man -w callstat >/dev/null 2>&1 || fail "man still finds callstat after dpkg -r"
pass "dpkg -r removed every file of the package"

echo "package-check: $passed passed, 0 failed"
