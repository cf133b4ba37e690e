# Debian arm64 (ARM 64-bit, little-endian), built with aarch64-linux-gnu-g++ and run under
# qemu-aarch64:
#   cmake -S . -B build-cross-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# .ci/cross.sh arm64 installs what it needs and runs the tests.
set(CALLSTAT_CROSS_TRIPLET aarch64-linux-gnu)
set(CALLSTAT_CROSS_MULTIARCH aarch64-linux-gnu)
set(CALLSTAT_CROSS_PROCESSOR aarch64)
# qemu-user 7.2 for arm64, as Debian 12 has it, never returns from pthread_create in a program
# linked with the shared C library (a static one starts its threads): the programs and the tests
# run under it share no work among threads, and the tests of threads are skipped.
set(CALLSTAT_CROSS_RUNNER /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu -E CALLSTAT_THREADS=1)
set(CALLSTAT_EMULATED TRUE)
set(CALLSTAT_THREADS_START FALSE)
set(CALLSTAT_CROSS_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
