# The JSON parser that the tests and the fuzz target read the JSON data back with: Debian's
# header-only nlohmann-json3-dev, as the interface library json_parser. Its headers are the same
# for every machine, so a build for another one takes them from the build machine's
# /usr/include; through a folder of their own, as a whole /usr/include would hide the target's C
# library (MinGW's) behind the build machine's.
if(TARGET json_parser)
  return()
endif()
find_path(CALLSTAT_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
if(NOT CALLSTAT_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: apt-get install nlohmann-json3-dev")
endif()
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/json-include")
file(CREATE_LINK "${CALLSTAT_JSON_INCLUDE}/nlohmann" "${CMAKE_BINARY_DIR}/json-include/nlohmann"
     SYMBOLIC)
add_library(json_parser INTERFACE)
target_include_directories(json_parser SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/json-include")
