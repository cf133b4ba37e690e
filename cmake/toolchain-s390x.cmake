# Debian s390x (IBM Z 64-bit, big-endian), built with s390x-linux-gnu-g++ and run under qemu-s390x:
#   cmake -S . -B build-cross-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake
# .ci/cross.sh s390x installs what it needs and runs the tests.
set(CALLSTAT_CROSS_TRIPLET s390x-linux-gnu)
set(CALLSTAT_CROSS_MULTIARCH s390x-linux-gnu)
set(CALLSTAT_CROSS_PROCESSOR s390x)
set(CALLSTAT_CROSS_RUNNER /usr/bin/qemu-s390x -L /usr/s390x-linux-gnu -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib)
set(CALLSTAT_EMULATED TRUE)
set(CALLSTAT_CROSS_DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
