# Cross build for 64-bit Windows with Debian's mingw-w64. The -posix compilers give the standard
# library's threads; executables are linked statically so that they need no runtime DLLs.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under wine when it is there: CTest and gtest_discover_tests prefix every test
# program with the emulator. WINEPREFIX and WINEDEBUG come from the caller's environment.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(CALLSTAT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(NOT CALLSTAT_WINE)
    find_program(CALLSTAT_WINE NAMES wine64 wine)
  endif()
  if(CALLSTAT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CALLSTAT_WINE})
  endif()
endif()
