# Compiles through ccache when it is installed; included before project().
# The precompiled headers (cmake/Predkompilovane.cmake) need ccache to accept
# a header made in the same build and the macros set beside it: these
# settings come with this build's compiler calls only, not with the user's
# ccache configuration.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_ccache "${CMAKE_COMMAND}" -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache})
endif()
