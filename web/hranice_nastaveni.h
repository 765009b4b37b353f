#pragma once
// The bounds of what the settings routes accept: the most characters of a
// text and the most entries of a list or map, field by field, generous for
// any real firm yet far below what config.json may hold. A body over a bound
// is refused with 400 naming the field, before anything is read or written.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/chyba.h"
#include "core/i18n.h"
#include "web/server/http.h"

namespace brevlin {

// Any text of a settings body that its route names no bound for.
inline constexpr std::size_t kNajviacZnakovTextu = 1000;
// Any list or map of a settings body that its route names no bound for.
inline constexpr std::size_t kNajviacPoloziek = 500;

// One field's bound. The path is the field's keys in lower case joined by
// ".", "[]" behind a list for its entries and "*" for the entries of a map.
struct HranicaPola {
  std::string_view cesta;
  std::size_t najviac;  // characters of a text, entries of a list or map
  // Above 0: the object at the path is a map whose names (keys) hold at
  // most this many characters.
  std::size_t znakovMena = 0;
};

// The bounds of one route; every field not listed takes the defaults.
struct HraniceNastaveni {
  std::vector<HranicaPola> polia;
  std::size_t textu = kNajviacZnakovTextu;
  std::size_t poloziek = kNajviacPoloziek;
};

// The field over its bound: its keys as sent, its bound and whether that
// counts entries rather than characters.
struct PrekrocenePole {
  std::string pole;
  std::size_t najviac = 0;
  bool polozky = false;
};

// The first field of the body over its bound, walking in the body's order.
std::optional<PrekrocenePole> PrveNadHranicou(const nlohmann::json& telo, const HraniceNastaveni& h);

// The text of the 400 answer in the interface language.
std::string TextHranice(const PrekrocenePole& p, const Prekladac& prekladac);

// True when the body keeps every bound; otherwise answers 400 (plain text).
bool VRamciHranic(const nlohmann::json& telo, const HraniceNastaveni& h, Odpoved& w, const Prekladac& p);

// The status of a settings change whose write failed: 400 when the
// settings would not fit in the file (the request asked for too much), 500
// when the file failed.
int StatusZmenyNastaveni(const Chyba& e);

// The bounds of the privacy, resale, security and setup-save routes.
const HraniceNastaveni& HraniceSukromia();
const HraniceNastaveni& HranicePredaja();
const HraniceNastaveni& HraniceBezpecnosti();
const HraniceNastaveni& HraniceSprievodcu();

}  // namespace brevlin
