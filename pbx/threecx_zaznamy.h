#pragma once
// What the 3CX V20 configuration API sends and how it becomes calls: a page
// of the call log, the start times in their several forms, and the address
// of the PBX's web interface as a user types it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/hovor.h"

#include <nlohmann/json_fwd.hpp>

namespace brevlin {

// The PBX's web address as the API is reached: trimmed, without trailing
// "/", "https://" in front when no scheme is given, ":5001" when no port.
std::string normalizujAdresu3CX(std::string_view adresa);

// For a refused connection to a URL on port 443: the same address on 5001
// (where 3CX usually listens); otherwise empty.
std::string napovedaPort3CX(std::string_view adresa, const Chyba* err);

// A "StartTime": RFC 3339, or year-month-day "T" time "Z", the same without
// a zone, or with a blank instead of "T" (both taken as UTC); a fraction of
// a second is accepted. The result is local time; none when nothing fits.
std::optional<Cas> trojcxCas(std::string_view s);

struct StranaHovorov3CX {
  std::vector<Call> hovory;  // rows without a readable start are left out
  std::size_t riadkov = 0;   // rows on the page, the skipped ones included
};

// A page of the call log: a JSON object whose "value" lists the rows. An
// error when the body is not such an object or a row's field has another
// type than the API gives it.
Vysledok<StranaHovorov3CX> CitajStranu3CX(std::string_view telo, int extMaxLen,
                                          const std::map<std::string, std::string>& trunkNames);

// One outbound rule as the API reads and writes it.
struct DnRozsah3CX {
  std::string From, To;
};
struct Trasa3CX {
  std::optional<std::int64_t> TrunkId;
  std::string TrunkName;
};
struct Pravidlo3CX {
  std::int64_t Id = 0;
  std::string Name;
  std::string Prefix;
  std::int64_t Priority = 0;
  std::string NumberLengthRanges;
  std::vector<DnRozsah3CX> DNRanges;
  std::vector<Trasa3CX> Routes;
  bool EmergencyRule = false;
};

// Typed reads of a field of a JSON object: a missing field or null keeps
// the value and succeeds, a value of another type fails.
bool PoleJSON(const nlohmann::json& o, const char* kluc, std::int64_t& v);
bool PoleJSON(const nlohmann::json& o, const char* kluc, std::string& v);
bool PoleJSON(const nlohmann::json& o, const char* kluc, bool& v);

// The rules of one page of the outbound-rule list (its "value"); none when
// the reply has another shape.
std::optional<std::vector<Pravidlo3CX>> CitajPravidla3CX(const nlohmann::json& o);

}  // namespace brevlin
