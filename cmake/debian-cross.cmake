# What the toolchain files for Debian's cross compilers share; each cmake/toolchain-ARCH.cmake
# names the compiler's triplet, the multiarch directory, the processor and the program that runs
# the target's programs here, then includes this file.
#
# The target's GoogleTest is Debian's libgtest-dev:ARCH, its library under /usr/lib/MULTIARCH
# and its headers the ones in /usr/include that every architecture shares; the C and C++
# libraries come with the compiler in /usr/TRIPLET. CTest and gtest_discover_tests start every
# test program behind CMAKE_CROSSCOMPILING_EMULATOR, and the tests start the programs they run
# behind it too. Under qemu-user the programs take every library from the compiler's tree, as
# its loader does (LD_LIBRARY_PATH): where Debian's libc6:ARCH is installed as well (the ARM
# packages need it), its libc.so.6 would otherwise be found beside the cross tree's loader, and
# a loader and C library of two builds hang a forked child. CALLSTAT_EMULATED says whether that runner emulates the processor (the tests
# then skip what the emulator cannot give) or is only the target's loader on a machine that
# runs its instructions.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CALLSTAT_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${CALLSTAT_CROSS_MULTIARCH})

set(CMAKE_C_COMPILER ${CALLSTAT_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CALLSTAT_CROSS_TRIPLET}-g++)

# The compiler's own tree first, then the system's, whose multiarch directories hold the
# target's packages; the build machine's own libraries lie in a directory of another name.
set(CMAKE_FIND_ROOT_PATH /usr/${CALLSTAT_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CALLSTAT_CROSS_RUNNER})
endif()

# The Debian package of a cross build is for the target: its architecture is the target's, and
# dpkg-shlibdeps reads the libraries' versions off the target's own C and C++ libraries, which
# Debian's libc6:ARCH, libgcc-s1:ARCH and libstdc++6:ARCH put in /lib/MULTIARCH
# (.ci/cross-packages.sh installs them).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CALLSTAT_CROSS_DEBIAN_ARCH})
