// The config.json decoder on arbitrary bytes, over a record away from the
// defaults. Bytes that are not a settings object leave the record as it was
// and name only a place in the file (line and column that lie in it) or a
// fixed reason; a wrong type names the key, never a value. What is decoded,
// written back and decoded over the defaults reads without an error and
// writes back the same bytes.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/retazce.h"
#include "core/config.h"
#include "fuzz/over.h"

using namespace brevlin;
using brevlin::fuzz::Over;

namespace {

Config Vychodzi() {
  Config c;
  c.Listen = "127.0.0.1:9000";
  c.SMTP.Host = "smtp.firma.sk";
  c.Sukromie.LinkyPomoci = {"116111"};
  c.Predaj.Skupiny["A"] = {"cennik", 0, 0, "predaj/a.csv", 0};
  c.Trunks["SIP-O2"] = {"O2", "ceny/o2.csv", 9.9, 200};
  return c;
}

// Reads a decimal number at the front of `s` and moves past it.
bool Cislo(std::string_view& s, long long& v) {
  auto [k, e] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (e != std::errc() || k == s.data()) return false;
  s.remove_prefix(static_cast<std::size_t>(k - s.data()));
  return true;
}

// "... chyba na riadku R, stlpec S" with a place that lies in the file (the
// end of the file counts).
bool MiestoVSubore(std::string_view text, std::string_view data) {
  long long r = 0, s = 0;
  if (!Cislo(text, r) || !ZacinaNa(text, ", stlpec ")) return false;
  text.remove_prefix(9);
  if (!Cislo(text, s) || !text.empty() || r < 1 || s < 1) return false;
  std::size_t zac = 0;
  for (long long i = 1; i < r; ++i) {
    zac = data.find('\n', zac);
    if (zac == std::string_view::npos) return false;
    ++zac;
  }
  std::size_t kon = data.find('\n', zac);
  std::size_t dlzka = (kon == std::string_view::npos ? data.size() : kon) - zac;
  return static_cast<std::size_t>(s - 1) <= dlzka;
}

// "hodnota kluca "<path>" ma nespravny typ (ocakava sa <type>)" with a path
// that begins with a key of the record.
bool ZlyTyp(std::string_view text) {
  static const nlohmann::json kVzor = nlohmann::json::parse(KodujConfig(defaultConfig()));
  constexpr std::string_view kZac = "hodnota kluca \"";
  if (!ZacinaNa(text, kZac)) return false;
  text.remove_prefix(kZac.size());
  auto k = text.find_first_of(".\"");
  if (k == std::string_view::npos || !kVzor.contains(std::string(text.substr(0, k)))) return false;
  for (const char* typ : {"text", "cele cislo", "cislo", "true alebo false", "zoznam textov", "objekt"}) {
    if (KonciNa(text, std::string("\" ma nespravny typ (ocakava sa ") + typ + ")")) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Config kVychodzi = Vychodzi();
  static const std::string kVychodziJSON = KodujConfig(kVychodzi);
  std::string_view json(reinterpret_cast<const char*>(data), size);

  Config cfg = kVychodzi;
  auto r = DekodujConfig(json, cfg);
  if (!r) {
    const std::string& t = r.error().text();
    constexpr std::string_view kSyntax = "subor nie je platny JSON: chyba na riadku ";
    bool celyDokument = ZacinaNa(t, kSyntax) ||
                        t == "subor nie je platny subor nastaveni: hodnoty su vnorene hlbsie ako 16 urovni" ||
                        t == "subor nie je platny JSON objekt s nastaveniami";
    if (celyDokument) {
      Over(!ZacinaNa(t, kSyntax) || MiestoVSubore(std::string_view(t).substr(kSyntax.size()), json));
      Over(KodujConfig(cfg) == kVychodziJSON);
      return 0;
    }
    Over(ZlyTyp(t));
  }
  // A wrong type leaves only that key: the record is whole either way.
  std::string zapisany = KodujConfig(cfg);
  Config znova = defaultConfig();
  auto r2 = DekodujConfig(zapisany, znova);
  Over(r2.has_value());
  Over(KodujConfig(znova) == zapisany);
  return 0;
}
