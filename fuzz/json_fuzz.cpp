// The reader of outside JSON on arbitrary bytes. What it reads nests at most
// kNajviacVnoreniaJSON levels and is what the library reads; what it refuses
// as too deep nests deeper in the text (brackets inside texts left out); any
// other refusal the library makes too, at a byte within the text. Both
// readers, plain and ordered, agree.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/citanie_json.h"
#include "fuzz/over.h"

using namespace brevlin;
using brevlin::fuzz::Hlbka;
using brevlin::fuzz::Over;

namespace {

// The deepest nesting of brackets outside texts, counted over the raw bytes
// up to the first NUL, where the library's reading ends.
int HlbkaTextu(std::string_view s) {
  int h = 0, najviac = 0;
  bool vTexte = false;
  for (std::size_t i = 0; i < s.size() && s[i] != '\0'; ++i) {
    char c = s[i];
    if (vTexte) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        vTexte = false;
      }
    } else if (c == '"') {
      vTexte = true;
    } else if (c == '[' || c == '{') {
      najviac = std::max(najviac, ++h);
    } else if (c == ']' || c == '}') {
      --h;
    }
  }
  return najviac;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto j = CitajJSON(text);
  auto o = CitajJSONVPoradi(text);
  Over(j.has_value() == o.has_value());
  if (j) {
    Over(Hlbka(*j) <= kNajviacVnoreniaJSON);
    Over(Hlbka(*j) == HlbkaTextu(text));
    Over(Hlbka(*o) == Hlbka(*j));
    auto kniznica = nlohmann::json::parse(text, nullptr, false);
    Over(!kniznica.is_discarded() && kniznica == *j);
    return 0;
  }
  const ChybaJSON* d = j.error().Detail<ChybaJSON>();
  Over(d != nullptr && o.error().Detail<ChybaJSON>() != nullptr);
  Over(d->prilisHlboko == o.error().Detail<ChybaJSON>()->prilisHlboko);
  if (d->prilisHlboko) {
    Over(HlbkaTextu(text) > kNajviacVnoreniaJSON);
  } else {
    Over(!nlohmann::json::accept(text));
    Over(d->bajt <= size);
  }
  return 0;
}
