#pragma once
// The routes that read and change calls: the call list "/api/calls", the
// legs of one call "/api/hovor", the bulk actions "/api/hovory/akcia" and
// the CSV export "/api/export.csv".

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "store/store.h"
#include "web/text_json.h"
#include "web/web.h"

namespace brevlin {

// The most calls one page of "/api/calls" gives (the main page asks for
// 100): a longer page is refused with 400 naming the bound, before any
// work, since the list holds its page three times over (the calls, their
// JSON, the text) while it answers.
inline constexpr std::int64_t kNajviacHovorovNaStranu = 1000;
// A page longer than the store's default one is a heavy read: it waits for
// a place of the heavy reads and gives its memory back when answered.
inline constexpr std::int64_t kNajdlhsiaLahkaStrana = 200;

// A call as the web's answers give it: the keys "id", "unique_id", "ext",
// "src", "dst", "direction", "start", "duration", "billsec", "status",
// "cost", "dst_name", "operator", "trunk", "ext_name", "linked_id",
// "zaznamov", "zmazany", "zmazal", "sukromny", "predaj", "skupina";
// "zmazany", "zmazal" and "skupina" are left out when empty, "predaj" when
// zero; "start" is RFC 3339 in the time's own offset.
void to_json(nlohmann::json& j, const Call& c);
void to_json(nlohmann::ordered_json& j, const Call& c);
// The same object written as text, byte for byte as writeJSON writes to_json's.
void ZapisHovor(TextJSON& j, const Call& c);

void RegistrujHovory(Smerovac& m, const KontextWebu& k);

// The export's file name: the text of "export.subor" with the local date
// of `dnes` as eight digits.
std::string MenoExportu(const Prekladac& p, const Cas& dnes);

}  // namespace brevlin
