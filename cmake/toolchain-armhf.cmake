# Debian armhf (ARM 32-bit with hardware floating point, little-endian), built with
# arm-linux-gnueabihf-g++ and run under qemu-arm:
#   cmake -S . -B build-cross-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# .ci/cross.sh armhf installs what it needs and runs the tests.
set(CALLSTAT_CROSS_TRIPLET arm-linux-gnueabihf)
set(CALLSTAT_CROSS_MULTIARCH arm-linux-gnueabihf)
set(CALLSTAT_CROSS_PROCESSOR armv7l)
set(CALLSTAT_CROSS_RUNNER /usr/bin/qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)
set(CALLSTAT_EMULATED TRUE)
set(CALLSTAT_CROSS_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
