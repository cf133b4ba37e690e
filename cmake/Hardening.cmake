# The protections Debian's policy asks of every binary, on by default (CALLSTAT_HARDEN=OFF turns
# them off): stack guards and stack-clash probes, a position-independent executable, read-only
# relocations bound at start, control-flow protection on x86, and checked string and memory
# calls wherever the build optimises (the checks need the
# optimiser; a Debug build, as the sanitizer and fuzz builds are, goes without them). For Windows
# the linker marks the programs for address-space randomisation and no-execute data instead.
option(CALLSTAT_HARDEN "Build with stack guards, PIE, full RELRO and fortified calls" ON)
if(NOT CALLSTAT_HARDEN)
  return()
endif()

add_compile_options(-fstack-protector-strong)
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
if(WIN32)
  # The stack guard's check routines come from the compiler's libssp, linked statically.
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat
                   -Wl,--high-entropy-va)
else()
  add_compile_options(-fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
