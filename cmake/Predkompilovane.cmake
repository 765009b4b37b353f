# Precompiled headers: the standard library, fmt, nlohmann-json and
# tl-expected, which most sources include, are parsed once per build
# instead of once per source (the tests add GoogleTest). Only portable
# headers: the platform's own stay in the files that include them, behind
# base/ and windows/. With GCC an unusable precompiled header is an error
# (-Winvalid-pch with the warnings as errors), never a silent slow build.
option(BREVLIN_PCH "Precompile the common headers" ON)
set(BREVLIN_PCH_HLAVICKY <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <thread> <utility> <vector> <fmt/format.h> <nlohmann/json.hpp> <tl/expected.hpp>)

# brevlin_predkompiluj(<first target> <more targets>...): the first target
# makes the header from BREVLIN_PCH_HLAVICKY and the HLAVICKY given, the
# others (built with the same options) use it.
function(brevlin_predkompiluj prvy)
  cmake_parse_arguments(ARG "" "" "HLAVICKY" ${ARGN})
  if(NOT BREVLIN_PCH)
    return()
  endif()
  target_precompile_headers(${prvy} PRIVATE ${BREVLIN_PCH_HLAVICKY} ${ARG_HLAVICKY})
  foreach(_t IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_target_property(_druh ${_t} TYPE)
    if(NOT _druh STREQUAL "INTERFACE_LIBRARY")
      target_precompile_headers(${_t} REUSE_FROM ${prvy})
    endif()
  endforeach()
endfunction()
