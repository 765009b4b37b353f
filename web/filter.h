#pragma once
// The query parameters of a browser request as a CallFilter, shared by the
// call list, the export, the bulk actions and the summaries.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/cas.h"
#include "core/config.h"
#include "core/i18n.h"
#include "store/store.h"
#include "web/server/http.h"

namespace brevlin {

class ExtNameStore;

// The marker extension of a department without members: a zero byte in
// front, so that no extension a PBX reports (and no empty one) can equal it.
// It is bound with its full length.
inline const std::string kZiadnaKlapka = std::string("\0ziadna-klapka", 14);

// The parameters (first value of each) as a filter:
//   from, to   a date YYYY-MM-DD; from is that day's local midnight, to the
//              local midnight of the day after it, so the day is included.
//              Missing or unreadable: the start of the current billing period
//              and the same time tomorrow.
//   limit, offset  decimal whole numbers, anything else 0
//   ext, dir, trunk, q  exact extension, direction, trunk; search text
//   zoskupit   both kinds of grouping unless exactly "0"
//   zmazane    only deleted calls for exactly "1"
//   sukromne   passed on as it stands
//   skupina    the department's extensions (ignored without a directory)
// Everything else stays empty.
CallFilter filterZHodnot(const std::map<std::string, std::string>& q, const Config& cfg, const ExtNameStore* names);
// The same with the current time given.
CallFilter filterZHodnot(const std::map<std::string, std::string>& q, const Config& cfg, const ExtNameStore* names,
                         const Cas& teraz);

// The longest search text `q`, in characters. A number or a destination's
// name is far shorter; a longer one would only make every row's comparison
// long (SQLite refuses a pattern of 50,000 bytes outright).
inline constexpr int kNajdlhsieHladanie = 200;
// Whether the query's search text is within that bound; otherwise answers
// 400 with a text that names the bound. Every route that reads `q` asks first.
bool OverHladanie(const Poziadavka& r, Odpoved& w, const Prekladac& p);

// filterZHodnot over the URL query of a request.
CallFilter parseFilterCfg(const Poziadavka& r, const Config& cfg, const ExtNameStore* names);

// A date YYYY-MM-DD (four, two and two digits, a real calendar day).
std::optional<Datum> CitajDen(std::string_view s);

}  // namespace brevlin
