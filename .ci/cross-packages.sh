#!/usr/bin/env bash
# The Debian packages for ARM boards (arm64 for a 64-bit Raspberry Pi OS, armhf for a 32-bit
# one), made by the cross builds and checked as an operator would use them: lintian as for the
# amd64 package, the hardening of the packaged programs, the package installed with dpkg -i
# beside the target's own C and C++ libraries, and the installed programs run under qemu-user on
# the example board, giving the same files as the programs of this machine. Runs as root on
# Debian 12 and installs what it needs; leaves the packages in build-deb-ARCH/ and removes what it
# installed of its own. Usage: .ci/cross-packages.sh [ARCH...]   (default: arm64 armhf)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
jobs=${JOBS:-$(nproc)}
[ $# -gt 0 ] || set -- arm64 armhf

triplet() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) echo "cross-packages.sh: $1: not arm64 or armhf" >&2; exit 2 ;;
  esac
}
emulator() {
  case $1 in
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
  esac
}

need=()
added=no
for tool in cmake g++ lintian; do command -v $tool >/dev/null || need+=("$tool"); done
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v hardening-check >/dev/null || need+=(devscripts)
command -v qemu-aarch64 >/dev/null || need+=(qemu-user)
for arch; do
  t=$(triplet "$arch")
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
    added=yes
  fi
  command -v "$t-g++" >/dev/null || need+=("g++-$t")
  for lib in libc6 libgcc-s1 libstdc++6; do
    dpkg -s "$lib:$arch" >/dev/null 2>&1 || need+=("$lib:$arch")
  done
done
if [ ${#need[@]} -gt 0 ] || [ $added = yes ]; then
  apt-get update -q
  [ ${#need[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

. .ci/package-lib.sh
work=$(mktemp -d)
installed_here=no
cleanup() {
  if [ "$installed_here" = yes ]; then dpkg -r callstat >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
dpkg-query -W -f='${Status}' callstat 2>/dev/null | grep -q 'ok installed' &&
  fail "a callstat package is installed already; remove it first (dpkg -r callstat)"

# The example board run by this machine's own programs, the files every package must give again.
native=build-deb-native
cmake -S . -B "$native" -DCALLSTAT_WERROR=ON -DCALLSTAT_TESTS=OFF >/dev/null
cmake --build "$native" -j "$jobs" >/dev/null
run_board() { # run_board DIR COMMAND...: the example board in DIR, run on its last day
  cp -r examples/demo "$1"
  (cd "$1" && shift && "$@" --today 1993-12-21 </dev/null >run.out 2>run.err) ||
    fail "$* on the example board: $(cat "$1/run.err")"
}
run_board "$work/native" "$PWD/$native/bin/callstat"

for arch; do
  t=$(triplet "$arch")
  build=build-deb-$arch
  echo "== $arch: package in $build"
  cmake -S . -B "$build" -DCALLSTAT_WERROR=ON -DCALLSTAT_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$arch.cmake" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  rm -f "$build"/callstat_*.deb
  (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "$arch: cpack -G DEB failed"; }
  deb=$(echo "$build"/callstat_*_"$arch".deb)
  [ -f "$deb" ] || fail "$arch: cpack -G DEB made no callstat_*_$arch.deb"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$arch: the package is for $(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "$arch: the package names no versioned libc6"
  pass "$arch: $deb, depends on $(dpkg-deb -f "$deb" Depends)"

  lint_package "$deb" "$work" "$arch: "

  rm -rf "$work/unpacked"
  dpkg-deb -x "$deb" "$work/unpacked"
  # Stack-clash probes cannot be read off ARM code: hardening-check says "unknown", which passes.
  for program in callstat usermark; do check_hardening "$work/unpacked/usr/bin/$program" "$work" "$arch: "; done
  pass "$arch: packaged binaries: PIE, stack protector, fortified calls, full RELRO, immediate binding"

  installed_here=yes
  dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "$arch: dpkg -i failed"; }
  pass "$arch: dpkg -i installed the package beside libc6:$arch and libstdc++6:$arch"
  qemu=$(emulator "$arch")
  version=$($qemu /usr/bin/callstat --version) || fail "$arch: the installed callstat does not start under $qemu"
  [ "$version" = "callstat $(dpkg-deb -f "$deb" Version)" ] || fail "$arch: callstat --version says $version"
  run_board "$work/$arch" "$qemu" /usr/bin/callstat
  for f in history.asc history.ans history.fil master.usr run.out; do
    cmp -s "$work/native/$f" "$work/$arch/$f" || fail "$arch: $f differs from this machine's run"
  done
  pass "$arch: the installed callstat under $qemu gives the example board's files byte for byte"
  dpkg -r callstat >/dev/null
  installed_here=no
done
echo "cross-packages: $passed passed, 0 failed"
