#pragma once
// What the 3CX V20 configuration API sends and how it becomes calls: a page
// of the call log, the start times in their several forms, and the address
// of the PBX's web interface as a user types it.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cas.h"
#include "core/chyba.h"
#include "core/store.h"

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

}  // namespace brevlin
