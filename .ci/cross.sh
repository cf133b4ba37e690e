#!/usr/bin/env bash
# The whole test suite built for other Debian architectures and run on this amd64 machine:
#   .ci/cross.sh [ARCH...]     ARCH: amd64 arm64 armhf i386 s390x (default: all five)
# Each is built with warnings as errors in build-cross-ARCH: amd64 by the machine's own compiler,
# the others by Debian's cross compiler against the target's own GoogleTest
# (cmake/toolchain-ARCH.cmake). arm64, armhf and s390x run under qemu-user; i386 runs on the
# processor itself through the target's loader. Runs as root on Debian 12 and installs what it
# needs. Prints how long each build and each run of the tests took. JOBS sets the parallel jobs
# (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[ $# -gt 0 ] || set -- amd64 arm64 armhf i386 s390x

triplet() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    i386) echo i686-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
  esac
}

for arch; do
  case $arch in
    amd64 | arm64 | armhf | i386 | s390x) ;;
    *)
      echo "cross.sh: $arch: not one of amd64 arm64 armhf i386 s390x" >&2
      exit 2
      ;;
  esac
done
[ "$(dpkg --print-architecture)" = amd64 ] || { echo "cross.sh: runs on amd64 only" >&2; exit 1; }

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
# The JSON data is written with this header-only library, the same for every machine.
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
added=no
for arch; do
  [ "$arch" != amd64 ] || continue
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
    added=yes
  fi
  command -v "$(triplet "$arch")-g++" >/dev/null || need+=("g++-$(triplet "$arch")")
  dpkg -s "libgtest-dev:$arch" >/dev/null 2>&1 || need+=("libgtest-dev:$arch")
  case $arch in
    arm64 | armhf | s390x) command -v qemu-aarch64 >/dev/null || need+=(qemu-user) ;;
  esac
done
if [ ${#need[@]} -gt 0 ] || [ $added = yes ]; then
  apt-get update -q
  [ ${#need[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

times=()
for arch; do
  dir=build-cross-$arch
  toolchain=()
  [ "$arch" = amd64 ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$arch.cmake")
  echo "== $arch: build in $dir"
  start=$SECONDS
  cmake -S . -B "$dir" -DCALLSTAT_WERROR=ON "${toolchain[@]}"
  cmake --build "$dir" -j "$jobs"
  built=$((SECONDS - start))
  echo "== $arch: tests"
  start=$SECONDS
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  tested=$((SECONDS - start))
  times+=("$arch: built in ${built} s, tests in ${tested} s")
done
printf '%s\n' "${times[@]}"
