#pragma once
// Every JSON text that comes from outside (a request body, a PBX's answer, a
// file) is read here. The library's reading keeps its own stack, but its
// copies, comparisons and writing, and the program's own walks over a
// document, go one call deeper for each level of nesting: a few hundred
// kilobytes of brackets would overrun the stack and end the process. No
// document the program takes lies deeper than a few levels, so deeper ones
// are refused while they are read, before anything else sees them.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/chyba.h"

namespace brevlin {

// The deepest nesting of arrays and objects read (the top value counts as
// one level; texts and numbers add none).
inline constexpr int kNajviacVnoreniaJSON = 16;

// The detail of a refusal, for a reader that names the place to the user.
struct ChybaJSON {
  bool prilisHlboko = false;
  // The byte at which the syntax error (or a number out of range) begins.
  std::size_t bajt = 0;
};

// The document of `text`; an error (with ChybaJSON as its detail) when the
// text is not one JSON value or nests deeper than kNajviacVnoreniaJSON.
Vysledok<nlohmann::json> CitajJSON(std::string_view text);
// The same, keeping the order of an object's keys.
Vysledok<nlohmann::ordered_json> CitajJSONVPoradi(std::string_view text);

}  // namespace brevlin
