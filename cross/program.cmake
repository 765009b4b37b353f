# The whole program as one static brevlin.exe, from the same folders and
# embedded files as the Linux build: every subsystem folder (with its
# sub-folders) is one library,
# with the Windows implementations of the platform layer in place of the
# Linux ones.
# One imported library per file that cross/kniznice.sh installed; its folder's
# include/ (and include/mysql for MariaDB) comes with it.
function(brevlin_kniznica name file)
  find_library(_cesta_${name} NAMES "${file}" PATHS ${BREVLIN_KNIZNICE} PATH_SUFFIXES lib lib64 NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  get_filename_component(_prefix "${_cesta_${name}}" DIRECTORY)
  get_filename_component(_prefix "${_prefix}" DIRECTORY)
  add_library(win::${name} STATIC IMPORTED)
  set_target_properties(win::${name} PROPERTIES IMPORTED_LOCATION "${_cesta_${name}}")
  target_include_directories(win::${name} SYSTEM INTERFACE "${_prefix}/include")
  target_link_libraries(win::${name} INTERFACE ${ARGN})
endfunction()
brevlin_kniznica(sqlite libsqlite3.a)
brevlin_kniznica(crypto libcrypto.a ws2_32 crypt32 bcrypt advapi32 user32)
brevlin_kniznica(ssl libssl.a win::crypto)
brevlin_kniznica(re2 libre2.a)
brevlin_kniznica(curl libcurl.a ws2_32 crypt32 secur32 bcrypt advapi32 iphlpapi normaliz)
target_compile_definitions(win::curl INTERFACE CURL_STATICLIB)
brevlin_kniznica(mariadb libmariadbclient.a ws2_32 secur32 crypt32 shlwapi bcrypt advapi32)
get_target_property(_mariadb_include win::mariadb INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(win::mariadb SYSTEM INTERFACE "${_mariadb_include}/mysql")

# The version in one place, as in the Linux build.
file(READ "${BREVLIN_SRC}/CMakeLists.txt" _hlavny)
string(REGEX MATCH "project\\(brevlin VERSION ([0-9.]+)" _ "${_hlavny}")
set(BREVLIN_VERZIA "${CMAKE_MATCH_1}")
set(BREVLIN_GENEROVANE "${CMAKE_BINARY_DIR}/generovane")
file(CONFIGURE OUTPUT "${BREVLIN_GENEROVANE}/verzia.h"
     CONTENT "#pragma once\n// Generated from the project version.\nnamespace brevlin {\ninline constexpr const char* kVerzia = \"${BREVLIN_VERZIA}\";\n}\n")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/verzia.txt" CONTENT "${BREVLIN_VERZIA}\n")
add_custom_target(brevlin_datum_zostavenia
  COMMAND ${CMAKE_COMMAND} -DSTAMP=OFF -DOUT=${BREVLIN_GENEROVANE}/datum_zostavenia.h
          -P "${BREVLIN_SRC}/cmake/DatumZostavenia.cmake"
  BYPRODUCTS "${BREVLIN_GENEROVANE}/datum_zostavenia.h"
  VERBATIM)

include("${BREVLIN_SRC}/cmake/Embed.cmake")

# The Windows layer gets the program's libraries it uses (curl for the probe,
# OpenSSL for the secrets).
target_link_libraries(brevlin_windows PUBLIC win::crypto win::curl)

function(brevlin_program_library name folder)
  file(GLOB _src CONFIGURE_DEPENDS "${BREVLIN_SRC}/${folder}/*.cpp" "${BREVLIN_SRC}/${folder}/*/*.cpp")
  list(FILTER _src EXCLUDE REGEX "_linux\\.cpp$")
  list(REMOVE_ITEM _src "${BREVLIN_SRC}/app/main.cpp")
  add_library(${name} STATIC ${_src})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
brevlin_program_library(brevlin_store store brevlin_base win::sqlite)
brevlin_program_library(brevlin_core core brevlin_store brevlin_base brevlin_windows win::crypto)
target_include_directories(brevlin_core PUBLIC "${BREVLIN_GENEROVANE}")
add_dependencies(brevlin_core brevlin_datum_zostavenia)
file(GLOB _jazyky CONFIGURE_DEPENDS "${BREVLIN_SRC}/lang/*.json")
brevlin_embed(brevlin_core jazyky_subory "${BREVLIN_SRC}" ${_jazyky})
brevlin_program_library(brevlin_pbx pbx brevlin_core win::mariadb win::re2 win::curl)
brevlin_program_library(brevlin_billing billing brevlin_core win::ssl mswsock)
brevlin_program_library(brevlin_security security brevlin_billing brevlin_core)
brevlin_embed(brevlin_security rizikove_subory "${BREVLIN_SRC}/security/vlozene" "${BREVLIN_SRC}/security/vlozene/rizikove.csv")
brevlin_program_library(brevlin_web web brevlin_security brevlin_billing brevlin_pbx brevlin_core win::ssl mswsock)
brevlin_staticke_subory(_staticke "${BREVLIN_SRC}/static")
brevlin_embed(brevlin_web staticke "${BREVLIN_SRC}/static" ${_staticke})
brevlin_program_library(brevlin_app app brevlin_web brevlin_security brevlin_billing brevlin_pbx brevlin_core
                        brevlin_store brevlin_windows brevlin_base)
brevlin_embed(brevlin_app ikona_listy "${BREVLIN_SRC}/static" "${BREVLIN_SRC}/static/brevlin.ico")

# One precompiled header for every subsystem library, one for the layer's
# tests, as in the Linux build.
include("${BREVLIN_SRC}/cmake/Predkompilovane.cmake")
brevlin_predkompiluj(brevlin_core brevlin_base brevlin_windows brevlin_store brevlin_pbx brevlin_billing brevlin_security
                     brevlin_web brevlin_app)
brevlin_predkompiluj(tests_windows_wine HLAVICKY <gtest/gtest.h>)

# The file's resources: icon, version information and manifest, all from
# the one version above.
enable_language(RC)
set(BREVLIN_VYDAVATEL "Brevlin")
string(REPLACE "." "," BREVLIN_VERZIA_CIARKY "${BREVLIN_VERZIA}.0")
set(BREVLIN_VERZIA_4 "${BREVLIN_VERZIA}.0")
set(BREVLIN_IKONA "${BREVLIN_SRC}/static/brevlin.ico")
set(BREVLIN_MANIFEST "${BREVLIN_GENEROVANE}/brevlin.manifest")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/zdroje/brevlin.manifest" "${BREVLIN_MANIFEST}" @ONLY)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/zdroje/brevlin.rc.in" "${BREVLIN_GENEROVANE}/brevlin.rc" @ONLY)
set_source_files_properties("${BREVLIN_GENEROVANE}/brevlin.rc" PROPERTIES OBJECT_DEPENDS "${BREVLIN_IKONA};${BREVLIN_MANIFEST}")

add_executable(brevlin "${BREVLIN_SRC}/app/main.cpp" "${BREVLIN_GENEROVANE}/brevlin.rc")
set_target_properties(brevlin PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
# One file: libgcc, libstdc++ and winpthread linked in (the toolchain's
# -static), nothing but Windows' own DLLs needed beside it.
target_link_libraries(brevlin PRIVATE brevlin_app -static-libgcc -static-libstdc++)
# The sample price lists live beside the program, as in an installation.
add_custom_command(TARGET brevlin POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DFROM=${BREVLIN_SRC}/pricelists -DTO=$<TARGET_FILE_DIR:brevlin>/pricelists
          -P ${BREVLIN_SRC}/cmake/CopyDir.cmake
  VERBATIM)

# The end-to-end tests of brevlin.exe under Wine, one entry each. They share
# the prefix's Run value, task folder and tray with the layer's tests, so no
# two of them run at once.
file(GLOB _wine_e2e CONFIGURE_DEPENDS "${BREVLIN_SRC}/tests/e2e/wine/*_test.sh")
foreach(_s IN LISTS _wine_e2e)
  get_filename_component(_n "${_s}" NAME_WE)
  string(REGEX REPLACE "_test$" "" _n "${_n}")
  add_test(NAME wine.e2e.${_n} COMMAND bash "${_s}" "$<TARGET_FILE:brevlin>" "${BREVLIN_SRC}")
  set_tests_properties(wine.e2e.${_n} PROPERTIES RESOURCE_LOCK wine_prefix)
endforeach()

# The installer brevlin-setup.exe (cross/zdroje/brevlin.nsi) from the
# program, the sample price lists and the icon.
find_program(BREVLIN_MAKENSIS makensis REQUIRED)
file(GLOB _cenniky CONFIGURE_DEPENDS "${BREVLIN_SRC}/pricelists/*.csv")
set(_zmaz "")
foreach(_c IN LISTS _cenniky)
  get_filename_component(_m "${_c}" NAME)
  string(APPEND _zmaz "Delete \"$INSTDIR\\pricelists\\${_m}\"\n")
endforeach()
file(CONFIGURE OUTPUT "${BREVLIN_GENEROVANE}/cenniky_zmaz.nsh" CONTENT "${_zmaz}")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/brevlin-setup.exe"
  COMMAND "${BREVLIN_MAKENSIS}" -V2 -NOCD "-DVERZIA=${BREVLIN_VERZIA}" "-DVERZIA4=${BREVLIN_VERZIA_4}"
          "-DVYDAVATEL=${BREVLIN_VYDAVATEL}" "-DPROGRAM=$<TARGET_FILE:brevlin>" "-DCENNIKY=${BREVLIN_SRC}/pricelists"
          "-DCENNIKY_ZMAZ=${BREVLIN_GENEROVANE}/cenniky_zmaz.nsh" "-DIKONA=${BREVLIN_IKONA}"
          "-DVYSTUP=${CMAKE_BINARY_DIR}/brevlin-setup.exe" "${CMAKE_CURRENT_SOURCE_DIR}/zdroje/brevlin.nsi"
  DEPENDS brevlin "${CMAKE_CURRENT_SOURCE_DIR}/zdroje/brevlin.nsi" "${BREVLIN_IKONA}" ${_cenniky}
          "${BREVLIN_GENEROVANE}/cenniky_zmaz.nsh"
  VERBATIM)
add_custom_target(brevlin_instalator ALL DEPENDS "${CMAKE_BINARY_DIR}/brevlin-setup.exe")

# The installer's tests, in a prefix of their own made afresh by the first:
# install, start from the Start menu, uninstall, in that order.
set(_instalacia "${BREVLIN_SRC}/tests/e2e/wine/instalacia")
foreach(_n instalacia spustenie odinstalovanie)
  add_test(NAME wine.instalacia.${_n} COMMAND bash "${_instalacia}/${_n}_test.sh"
           "${CMAKE_BINARY_DIR}/brevlin-setup.exe" "${BREVLIN_SRC}")
  set_tests_properties(wine.instalacia.${_n} PROPERTIES RESOURCE_LOCK wine_instalacia)
endforeach()
set_tests_properties(wine.instalacia.instalacia PROPERTIES FIXTURES_SETUP wine_instalacia)
set_tests_properties(wine.instalacia.spustenie PROPERTIES FIXTURES_REQUIRED wine_instalacia
                     FIXTURES_SETUP wine_instalacia_beh)
set_tests_properties(wine.instalacia.odinstalovanie PROPERTIES FIXTURES_REQUIRED "wine_instalacia;wine_instalacia_beh")
