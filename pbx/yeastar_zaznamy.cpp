/*
 * Turns parsed Yeastar API replies into the program's own types: the reply envelope, CDR records
 * as Call values, extension entries and trunk names. Small helpers look up an object field (Pole),
 * render a field sent as string or number as text (Text, textAleboCislo) and read seconds
 * (Sekundy). ZoznamObjektov checks that "data" is a list of objects and is shared by the three
 * page readers CitajStranuCDR, CitajKlapky and CitajLinky. naCall builds each call from yeastarCas
 * for the start, the number and status helpers of zaznamy, and "call_type" for the direction.
 */
#include "pbx/yeastar_zaznamy.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

// Gives null both for a missing key and for a value that is not an object, so callers can look up
// fields on any JSON without checking its type; the pointer points into `o` and is valid only
// while `o` lives.
const json* Pole(const json& o, const char* kluc) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(kluc);
  return it == o.end() ? nullptr : &*it;
}

// A missing field and a JSON null both give "".
std::string Text(const json& o, const char* kluc) { return textAleboCislo(Pole(o, kluc)); }

// Only a leading '+' is stripped here; a '-' is left to from_chars, so "-5" reads as -5. An empty
// text, a lone "+", trailing characters or a value past int64 give none.
std::optional<std::int64_t> CeleCislo(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Seconds the API sends as a JSON number; a text holding a whole number is
// taken too, anything else counts 0. A number past 64 bits is too long a
// duration, like any beyond the longest (the import keeps such a record
// with 0 seconds and says so).
std::int64_t Sekundy(const json& o, const char* kluc) {
  const json* v = Pole(o, kluc);
  if (v == nullptr) return 0;
  // An unsigned number is an integer too: it is looked at first.
  if (v->is_number_unsigned()) {
    // Any unsigned value above kNajdlhsieTrvanie, including one past the int64 range, becomes
    // kPrilisDlheTrvanie, so the import sees it as too long instead of getting a wrapped value.
    auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kNajdlhsieTrvanie) ? kPrilisDlheTrvanie : static_cast<std::int64_t>(u);
  }
  // A signed integer is passed through unchanged, negatives included.
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    // NaN and infinities count 0. A float whose magnitude reaches kPrilisDlheTrvanie is held there
    // with its sign, which also keeps the cast below in range; smaller ones are truncated toward
    // zero, so 12.9 gives 12 and -12.9 gives -12.
    if (!std::isfinite(d)) return 0;
    if (std::fabs(d) >= static_cast<double>(kPrilisDlheTrvanie))
      return d > 0 ? kPrilisDlheTrvanie : -kPrilisDlheTrvanie;
    return static_cast<std::int64_t>(d);
  }
  // The text is trimmed first, so " 42 " gives 42, while "42s" or "4.2" give 0.
  if (v->is_string()) return CeleCislo(Orez(v->get_ref<const std::string&>())).value_or(0);
  return 0;
}

// The strict JSON number grammar, for an "id" sent as text.
bool JeJSONCislo(std::string_view s) {
  // Examples: "-0.5e+3" passes. "01" fails, because after a leading '0' the scan stops and the
  // final length check rejects it. ".5", "1." and "1e" fail too, since a fraction or exponent
  // needs at least one digit.
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return false;
  if (s[i] == '0') {
    ++i;
  } else if (s[i] >= '1' && s[i] <= '9') {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  } else {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    std::size_t z = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == z) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t z = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == z) return false;
  }
  return i == s.size();
}

// "data" as a list of objects: none when it is something else; a missing or
// null "data" is an empty list.
Vysledok<std::vector<const json*>> ZoznamObjektov(const json& telo) {
  // The pointers point into `telo` and are valid only while it lives; a single element that is not
  // an object fails the whole page instead of being skipped.
  std::vector<const json*> v;
  const json* data = Pole(telo, "data");
  if (data == nullptr || data->is_null()) return v;
  if (!data->is_array()) return Zlyhanie("\"data\" nie je zoznam");
  v.reserve(data->size());
  for (const json& prvok : *data) {
    if (!prvok.is_object()) return Zlyhanie("prvok v \"data\" nie je objekt");
    v.push_back(&prvok);
  }
  return v;
}

}  // namespace

// Non-strings are dumped compactly, with invalid UTF-8 replaced instead of throwing, so 101 gives
// "101", true gives "true" and an object gives its JSON text.
std::string textAleboCislo(const json* v) {
  if (v == nullptr || v->is_null()) return "";
  if (v->is_string()) return v->get<std::string>();
  return v->dump(-1, ' ', false, json::error_handler_t::replace);
}

// None when the body does not parse, is not an object, has no "errcode", or has an "errcode" that
// is not a whole JSON number (the text "0" or the float 0.0 both fail).
std::optional<OdpovedYeastar> CitajOdpovedYeastar(std::string_view telo) {
  auto precitane = CitajJSON(telo);
  if (!precitane || !precitane->is_object()) return std::nullopt;
  json j = std::move(*precitane);
  const json* kod = Pole(j, "errcode");
  if (kod == nullptr) return std::nullopt;
  OdpovedYeastar o;
  if (kod->is_number_integer() || kod->is_number_unsigned()) {
    // An unsigned code above 9e18 is stored as -1; every other whole code is kept as read.
    o.errcode = kod->is_number_unsigned() && kod->get<std::uint64_t>() > 9e18 ? -1 : kod->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  // errmsg is read before `j` is moved into the result.
  o.errmsg = Text(j, "errmsg");
  o.telo = std::move(j);
  return o;
}

// Tries the time forms in a fixed order: "YYYY-MM-DD", then "MM/DD/YYYY", "YYYY/MM/DD",
// "DD/MM/YYYY", then RFC 3339. A slashed date whose first two numbers both fit as month and day
// therefore reads month-first; only one whose first number exceeds 12 reaches the day-first form.
std::optional<Cas> yeastarCas(const json& z) {
  std::string ts(Orez(Text(z, "timestamp")));
  // A "timestamp" of "0", one that is not positive, or one that does not read falls back to
  // "time".
  if (!ts.empty() && ts != "0") {
    if (auto v = CeleCislo(ts); v && *v > 0) return Cas::Lokalny(*v);
  }
  std::string t(Orez(Text(z, "time")));
  if (t.empty()) return std::nullopt;
  if (auto c = LokalnyCasVTvare(t, '-', PoradieDatumu::RMD)) return c;
  if (auto c = LokalnyCasVTvare(t, '/', PoradieDatumu::MDR)) return c;
  if (auto c = LokalnyCasVTvare(t, '/', PoradieDatumu::RMD)) return c;
  if (auto c = LokalnyCasVTvare(t, '/', PoradieDatumu::DMR)) return c;
  if (auto c = ParsujRFC3339(t)) return c->Lokalne();
  return std::nullopt;
}

std::optional<Call> naCall(const json& z, int extMaxLen) {
  auto start = yeastarCas(z);
  if (!start) return std::nullopt;
  Call c;
  // When the plain number field is blank, the number is taken from the display text, for example
  // "Reception <101>" gives "101".
  c.Src = prvyNeprazdny({Text(z, "call_from_number"), cisloZPopisu(Text(z, "call_from"))});
  c.Dst = prvyNeprazdny({Text(z, "call_to_number"), cisloZPopisu(Text(z, "call_to"))});
  c.Start = *start;
  c.Duration = Sekundy(z, "duration");
  c.BillSec = Sekundy(z, "talk_duration");
  c.Status = normalizujStav(Text(z, "disposition"));
  // A trunk the PBX leaves blank comes as " ".
  std::string typ = MaleAscii(Orez(Text(z, "call_type")));
  // "call_type" is compared trimmed and lowercased. An inbound call's extension is its destination
  // and its trunk is the source trunk. An outbound call's extension is its source and its trunk is
  // the destination trunk.
  if (typ == "inbound") {
    c.Direction = kPrichadzajuci;
    c.Ext = c.Dst;
    c.Trunk = Orez(Text(z, "src_trunk"));
  } else if (typ == "outbound") {
    c.Direction = kOdchadzajuci;
    c.Ext = c.Src;
    c.Trunk = Orez(Text(z, "dst_trunk"));
  } else if (!typ.empty()) {
    c.Direction = kInterny;
    c.Ext = c.Src;
  } else {
    // Without a type, the direction comes from number lengths. With extMaxLen 4, a call from "101"
    // to "0901234567" is outbound with extension "101".
    Smer s = classify(c.Src, c.Dst, extMaxLen);
    c.Direction = std::move(s.direction);
    c.Ext = std::move(s.ext);
  }
  std::string identita = Text(z, "uid");
  if (identita.empty()) identita = Text(z, "id");
  std::string callID = Text(z, "call_id");
  if (identita.empty()) identita = callID;
  // The identity is "uid", else "id", else "call_id", followed by the start and the talk seconds.
  // uid "55", start 1000 and 30 talk seconds give "yeastar:55:1000:30"; with no id of any kind,
  // the identity part is empty.
  c.UniqueID = "yeastar:" + identita + ":" + std::to_string(c.Start.Unix()) + ":" + std::to_string(c.BillSec);
  // Records that share a "call_id" get the same LinkedID.
  if (!callID.empty()) c.LinkedID = "yeastar:" + callID;
  return c;
}

std::optional<StranaCDR> CitajStranuCDR(const json& telo, int extMaxLen) {
  auto prvky = ZoznamObjektov(telo);
  // The reason from ZoznamObjektov is dropped; the caller sees only none.
  if (!prvky) return std::nullopt;
  StranaCDR s;
  // prvkov counts every element, including records skipped for having no start, so a page's full
  // size is known even when fewer calls come out.
  s.prvkov = prvky->size();
  s.hovory.reserve(prvky->size());
  for (const json* z : *prvky) {
    if (auto c = naCall(*z, extMaxLen)) s.hovory.push_back(std::move(*c));
  }
  return s;
}

Vysledok<std::vector<KlapkaYeastar>> CitajKlapky(const json& telo, bool sId) {
  auto prvky = ZoznamObjektov(telo);
  if (!prvky) return Zlyhanie(prvky.error());
  std::vector<KlapkaYeastar> v;
  v.reserve(prvky->size());
  for (const json* z : *prvky) {
    KlapkaYeastar k;
    k.cislo = prvyNeprazdny({Text(*z, "number"), Text(*z, "ext_number")});
    // When both name parts are blank, the joined " " trims to "", so meno is empty.
    k.meno = prvyNeprazdny({Text(*z, "caller_id_name"), Text(*z, "first_name") + " " + Text(*z, "last_name")});
    // Ids are read only when sId is set. A numeric id goes through double, while idText keeps its
    // JSON text. A text id must pass the strict number grammar: "42" passes, but "42a" or " 42"
    // fail the whole page.
    if (const json* id = Pole(*z, "id"); sId && id != nullptr && !id->is_null()) {
      if (id->is_number()) {
        k.id = id->get<double>();
        k.idText = textAleboCislo(id);
      } else if (id->is_string() && JeJSONCislo(id->get_ref<const std::string&>())) {
        k.idText = id->get<std::string>();
        k.id = std::strtod(k.idText.c_str(), nullptr);
      } else {
        return Zlyhanie("\"id\" {} nie je cislo", Citat(textAleboCislo(id)));
      }
    }
    v.push_back(std::move(k));
  }
  return v;
}

Vysledok<bool> CitajBlokovanie(const json& telo) {
  const json* data = Pole(telo, "data");
  if (data == nullptr || !data->is_object()) return Zlyhanie("\"data\" nie je objekt");
  // Text gives "1" for both 1 and "1"; "true", 2 or "01" read as not blocked.
  return Text(*data, "disable_outb_call") == "1";
}

Vysledok<std::vector<std::string>> CitajLinky(const json& telo) {
  auto prvky = ZoznamObjektov(telo);
  if (!prvky) return Zlyhanie(prvky.error());
  std::vector<std::string> mena;
  for (const json* z : *prvky) {
    // The first non-blank of the four fields is used, trimmed; entries with none are skipped.
    // Repeats are dropped by a linear search, so the work grows with the square of the number of
    // names.
    std::string m =
        prvyNeprazdny({Text(*z, "name"), Text(*z, "trunk_name"), Text(*z, "trunk_id"), Text(*z, "username")});
    if (m.empty()) continue;
    if (std::find(mena.begin(), mena.end(), m) == mena.end()) mena.push_back(std::move(m));
  }
  return mena;
}

}  // namespace brevlin
