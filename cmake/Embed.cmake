# brevlin_embed(<target> <namespace> <base-dir> <files...>)
# Compiles read-only files into <target>. Each file becomes a byte array; the
# generated lookup `<namespace>::Najdi(path)` returns its bytes by the path
# relative to <base-dir> (forward slashes), and `<namespace>::Zoznam()` lists them.
# A page made of parts (see EmbedFile.cmake) is rebuilt when a part changes.
set(_BREVLIN_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake")

function(brevlin_embed target ns base)
  set(_gen_dir "${CMAKE_CURRENT_BINARY_DIR}/embed_${ns}")
  file(MAKE_DIRECTORY "${_gen_dir}")
  set(_cpp_files "")
  set(_entries "")
  set(_decls "")
  set(_i 0)
  foreach(_f IN LISTS ARGN)
    get_filename_component(_abs "${_f}" ABSOLUTE BASE_DIR "${base}")
    file(RELATIVE_PATH _rel "${base}" "${_abs}")
    set(_out "${_gen_dir}/f${_i}.cpp")
    set(_parts "")
    if(_abs MATCHES "\\.html$")
      file(STRINGS "${_abs}" _parts REGEX "^<!--#include file=\"[^\"]+\" -->$")
      # A part named on a new line must become a dependency too.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_abs}")
    endif()
    get_filename_component(_dir "${_abs}" DIRECTORY)
    set(_part_files "")
    foreach(_p IN LISTS _parts)
      string(REGEX REPLACE "^<!--#include file=\"([^\"]+)\" -->$" "\\1" _p "${_p}")
      list(APPEND _part_files "${_dir}/${_p}")
    endforeach()
    add_custom_command(
      OUTPUT "${_out}"
      COMMAND ${CMAKE_COMMAND} -DIN=${_abs} -DOUT=${_out} -DSYM=brevlin_embed_${ns}_${_i} -P "${_BREVLIN_EMBED_SCRIPT}"
      DEPENDS "${_abs}" ${_part_files} "${_BREVLIN_EMBED_SCRIPT}"
      COMMENT "Embedding ${_rel}"
      VERBATIM)
    list(APPEND _cpp_files "${_out}")
    string(APPEND _decls "extern const unsigned char brevlin_embed_${ns}_${_i}[];\nextern const std::size_t brevlin_embed_${ns}_${_i}_size;\n")
    string(APPEND _entries "    {\"${_rel}\", {reinterpret_cast<const char*>(brevlin_embed_${ns}_${_i}), brevlin_embed_${ns}_${_i}_size}},\n")
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(_index "${_gen_dir}/index.cpp")
  set(_hdr "${_gen_dir}/${ns}.h")
  file(CONFIGURE OUTPUT "${_hdr}" CONTENT
"#pragma once
#include <string>
#include <string_view>
#include <vector>
#include <optional>
namespace ${ns} {
std::optional<std::string_view> Najdi(std::string_view cesta);
std::vector<std::string> Zoznam();
}
")
  file(CONFIGURE OUTPUT "${_index}" CONTENT
"#include \"${ns}.h\"
#include <cstddef>
#include <utility>
${_decls}
namespace ${ns} {
namespace {
const std::pair<const char*, std::string_view> subory[] = {
${_entries}    {nullptr, {}}
};
}
std::optional<std::string_view> Najdi(std::string_view cesta) {
  for (const auto& s : subory) {
    if (s.first != nullptr && cesta == s.first) return s.second;
  }
  return std::nullopt;
}
std::vector<std::string> Zoznam() {
  std::vector<std::string> v;
  for (const auto& s : subory) if (s.first != nullptr) v.emplace_back(s.first);
  return v;
}
}
")
  target_sources(${target} PRIVATE ${_cpp_files} "${_index}")
  target_include_directories(${target} PUBLIC "${_gen_dir}")
endfunction()

# The files of the program's pages and icons: those in static/ itself; its
# sub-folders hold the parts that a page names.
function(brevlin_staticke_subory out dir)
  file(GLOB _f LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
  set(${out} ${_f} PARENT_SCOPE)
endfunction()
