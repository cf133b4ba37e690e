# Debian i386 (x86 32-bit, little-endian), built with i686-linux-gnu-g++. An x86-64 processor runs
# its programs itself: they start through the target's own loader and libraries, which came with
# the compiler (qemu-i386 of Debian 12 cannot fork such a program, so it is not used).
#   cmake -S . -B build-cross-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake
# .ci/cross.sh i386 installs what it needs and runs the tests.
set(CALLSTAT_CROSS_TRIPLET i686-linux-gnu)
set(CALLSTAT_CROSS_MULTIARCH i386-linux-gnu)
set(CALLSTAT_CROSS_PROCESSOR i686)
set(CALLSTAT_CROSS_RUNNER /usr/i686-linux-gnu/lib/ld-linux.so.2
    --library-path /usr/i686-linux-gnu/lib)
set(CALLSTAT_EMULATED FALSE)
set(CALLSTAT_CROSS_DEBIAN_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
