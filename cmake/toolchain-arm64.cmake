# Debian arm64 (ARM 64-bit, little-endian), built with aarch64-linux-gnu-g++ and run under
# qemu-aarch64:
#   cmake -S . -B build-cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# .ci/cross.sh arm64 installs what it needs and runs the tests.
set(CALLSTAT_CROSS_TRIPLET aarch64-linux-gnu)
set(CALLSTAT_CROSS_MULTIARCH aarch64-linux-gnu)
set(CALLSTAT_CROSS_PROCESSOR aarch64)
set(CALLSTAT_CROSS_RUNNER /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
set(CALLSTAT_EMULATED TRUE)
set(CALLSTAT_CROSS_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
