# Run at every build (cmake -P): writes OUT with today's date as the build
# date when STAMP is on, an empty one otherwise. The file is rewritten only
# when its text changes, so an unchanged date compiles nothing again.
if(STAMP)
  string(TIMESTAMP _datum "%Y-%m-%d")
else()
  set(_datum "")
endif()
set(_text "#pragma once\n// Generated at build time.\n#define BREVLIN_BUILD_DATE \"${_datum}\"\n")
set(_stary "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" _stary)
endif()
if(NOT _stary STREQUAL _text)
  file(WRITE "${OUT}" "${_text}")
endif()
