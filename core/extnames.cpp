#include "core/extnames.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <mutex>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "core/cesty.h"
#include "core/config.h"
#include "core/csv.h"
#include "core/log.h"
#include "core/retazce.h"

namespace brevlin {

bool extLess(std::string_view a, std::string_view b) {
  bool ca = SamCislice(a);
  bool cb = SamCislice(b);
  if (ca != cb) return ca;
  if (ca && a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string PlatnyStupenSukromia(std::string_view s) {
  std::string u = MaleAscii(Orez(s));
  if (u == kDiskretna || u == kSkryta) return u;
  return {};
}

void to_json(nlohmann::json& j, const ExtNameRow& r) {
  j = nlohmann::json{{"ext", r.Ext}, {"name", r.Name}, {"skupina", r.Skupina}, {"limit", r.Limit},
                     {"sukromie", r.Sukromie}};
}

void from_json(const nlohmann::json& j, ExtNameRow& r) {
  r = ExtNameRow{};
  if (auto it = j.find("ext"); it != j.end() && !it->is_null()) it->get_to(r.Ext);
  if (auto it = j.find("name"); it != j.end() && !it->is_null()) it->get_to(r.Name);
  if (auto it = j.find("skupina"); it != j.end() && !it->is_null()) it->get_to(r.Skupina);
  if (auto it = j.find("limit"); it != j.end() && !it->is_null()) it->get_to(r.Limit);
  if (auto it = j.find("sukromie"); it != j.end() && !it->is_null()) it->get_to(r.Sukromie);
}

std::string ExtNames::Name(std::string_view ext) const {
  auto it = mena_.find(ext);
  return it == mena_.end() ? std::string() : it->second;
}

std::string ExtNames::Label(std::string_view ext) const {
  auto it = mena_.find(ext);
  if (it == mena_.end()) return std::string(ext);
  return std::string(ext) + " \u2013 " + it->second;
}

namespace {

// The characters that would break a line of the two files.
bool MaZakazanyZnak(std::string_view s) { return s.find_first_of(";\"\r\n") != std::string_view::npos; }

int PocetZnakov(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) DekodujUtf8(s, i);
  return n;
}

// The shortest decimal form that reads back as the same value, with a point
// and never an exponent: 25, 12.5.
std::string FormatLimitu(double v) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return fmt::format("{}", v);
  return std::string(buf, r.ptr);
}

}  // namespace

Vysledok<CisteRiadky> normalizeExtNameRows(const std::vector<ExtNameRow>& riadky) {
  CisteRiadky out;
  ExtNames::Mapa mena;
  std::unordered_set<std::string> videne;
  for (const auto& r : riadky) {
    std::string ext(Orez(r.Ext));
    std::string meno(Orez(r.Name));
    if (ext.empty()) continue;
    if (ext.size() > maxDlzkaKlapky || MaZakazanyZnak(ext)) {
      return Zlyhanie("neplatná klapka {}", Citat(ext));
    }
    if (MaZakazanyZnak(meno)) {
      return Zlyhanie("meno klapky {} nesmie obsahovať bodkočiarku, úvodzovky ani zalomenie riadka", ext);
    }
    if (PocetZnakov(meno) > maxExtNameLen) {
      return Zlyhanie("meno klapky {} je dlhšie ako {} znakov", ext, maxExtNameLen);
    }
    if (!videne.insert(ext).second) return Zlyhanie("klapka {} je v zozname dvakrát", ext);
    std::string skupina(Orez(r.Skupina));
    if (MaZakazanyZnak(skupina)) {
      return Zlyhanie(
          "názov skupiny pri klapke {} nesmie obsahovať bodkočiarku, úvodzovky ani zalomenie riadka", ext);
    }
    if (PocetZnakov(skupina) > maxNazovSkupiny) {
      return Zlyhanie("názov skupiny pri klapke {} je dlhší ako {} znakov", ext, maxNazovSkupiny);
    }
    if (r.Limit < 0) return Zlyhanie("limit pri klapke {} nesmie byť záporný", ext);
    // A limit that is not a number would be written as text that no reader
    // takes back, so the limit would silently disappear.
    if (!std::isfinite(r.Limit)) return Zlyhanie("limit pri klapke {} musí byť konečné číslo", ext);
    if (!meno.empty()) mena.emplace(ext, meno);
    out.riadky.push_back(ExtNameRow{ext, meno, skupina, r.Limit, PlatnyStupenSukromia(r.Sukromie)});
  }
  std::sort(out.riadky.begin(), out.riadky.end(),
            [](const ExtNameRow& a, const ExtNameRow& b) { return extLess(a.Ext, b.Ext); });
  out.mena = ExtNames(std::move(mena));
  return out;
}

std::string ObsahKlapiek(const std::vector<ExtNameRow>& riadky) {
  std::string s =
      "# Brevlin - mená ku klapkám\n"
      "# Formát: klapka;meno;limit;sukromie    (oddeľovač bodkočiarka, riadky s # sú komentáre)\n"
      "# Meno sa zobrazí v prehľade hovorov, v rozúčtovaní aj v exporte do Excelu.\n"
      "# Limit je mesačný strop hovorného na klapku (0 alebo prázdne = bez limitu).\n"
      "# Súkromie: prázdne = normálna klapka, \"diskretna\" = maskované volané číslo,\n"
      "# \"skryta\" = klapka nie je v detailných zoznamoch (v súčtoch zostáva).\n"
      "# Súbor sa dá upraviť aj vo web rozhraní - záložka \"Klapky\".\n"
      "# Klapky bez mena zostávajú v súbore ako pripomienka, že meno chýba.\n"
      "klapka;meno;limit;sukromie\n";
  for (const auto& r : riadky) {
    s += r.Ext;
    s += ';';
    s += r.Name;
    s += ';';
    if (r.Limit > 0) s += FormatLimitu(r.Limit);
    s += ';';
    s += r.Sukromie;
    s += '\n';
  }
  return s;
}

std::string ObsahSkupin(const std::vector<ExtNameRow>& riadky) {
  std::string s =
      "# Brevlin - zaradenie klapiek do skupín (oddelení)\n"
      "# Formát: klapka;skupina    (oddeľovač bodkočiarka, riadky s # sú komentáre)\n"
      "# Klapka smie byť len v jednej skupine. Podľa skupín sa robia\n"
      "# medzisúčty v rozúčtovaní a dá sa podľa nich filtrovať.\n"
      "# Súbor sa dá upraviť aj vo web rozhraní - záložka \"Klapky\".\n"
      "klapka;skupina\n";
  for (const auto& r : riadky) {
    if (r.Skupina.empty()) continue;
    s += r.Ext;
    s += ';';
    s += r.Skupina;
    s += '\n';
  }
  return s;
}

Hotovo SaveExtNames(const std::string& cesta, const std::vector<ExtNameRow>& riadky) {
  return zapisAtomicky(cesta, ".klapky-*.tmp", ObsahKlapiek(riadky));
}

Hotovo SaveSkupiny(const std::string& cesta, const std::vector<ExtNameRow>& riadky) {
  return zapisAtomicky(cesta, ".skupiny-*.tmp", ObsahSkupin(riadky));
}

ExtNameStore::ExtNameStore(std::string cesta, std::string cestaSkupiny)
    : cesta_(std::move(cesta)), cestaSkupiny_(std::move(cestaSkupiny)) {}

std::string ExtNameStore::Name(std::string_view ext) const {
  std::shared_lock l(mu_);
  return names_.Name(ext);
}

std::string ExtNameStore::Label(std::string_view ext) const {
  std::shared_lock l(mu_);
  return names_.Label(ext);
}

namespace {
template <class M>
typename M::mapped_type Najdi(const M& m, std::string_view k) {
  auto it = m.find(k);
  return it == m.end() ? typename M::mapped_type{} : it->second;
}
}  // namespace

std::string ExtNameStore::Skupina(std::string_view ext) const {
  std::shared_lock l(mu_);
  return Najdi(skupiny_, ext);
}

std::string ExtNameStore::UrovenSukromia(std::string_view ext) const {
  std::shared_lock l(mu_);
  return Najdi(sukromie_, ext);
}

double ExtNameStore::Limit(std::string_view ext) const {
  std::shared_lock l(mu_);
  return Najdi(limity_, ext);
}

int ExtNameStore::Count() const {
  std::shared_lock l(mu_);
  return static_cast<int>(names_.size());
}

std::vector<std::string> ExtNameStore::Skupiny() const {
  std::set<std::string> s;
  {
    std::shared_lock l(mu_);
    for (const auto& [_, sk] : skupiny_) s.insert(sk);
  }
  return {s.begin(), s.end()};
}

std::vector<std::string> ExtNameStore::KlapkyVSkupine(std::string_view skupina) const {
  std::vector<std::string> v;
  std::shared_lock l(mu_);
  for (const auto& [ext, sk] : skupiny_) {
    if (sk == skupina) v.push_back(ext);
  }
  return v;
}

std::vector<std::string> ExtNameStore::SkryteKlapky() const {
  std::vector<std::string> v;
  std::shared_lock l(mu_);
  for (const auto& [ext, u] : sukromie_) {
    if (u == kSkryta) v.push_back(ext);
  }
  return v;
}

std::map<std::string, ExtNameRow, PoradieKlapiek> ExtNameStore::Riadky() const {
  std::map<std::string, ExtNameRow, PoradieKlapiek> m;
  auto riadok = [&m](const std::string& ext) -> ExtNameRow& {
    auto [it, nove] = m.try_emplace(ext);
    if (nove) it->second.Ext = ext;
    return it->second;
  };
  std::shared_lock l(mu_);
  for (const auto& [ext, meno] : names_.mapa()) riadok(ext).Name = meno;
  for (const auto& [ext, limit] : limity_) riadok(ext).Limit = limit;
  for (const auto& [ext, sk] : skupiny_) riadok(ext).Skupina = sk;
  for (const auto& [ext, u] : sukromie_) riadok(ext).Sukromie = u;
  return m;
}

Hotovo ExtNameStore::Replace(const std::vector<ExtNameRow>& riadky) {
  if (cesta_.empty()) {
    return Zlyhanie("cesta k súboru s menami klapiek nie je nastavená (ext_names v config.json)");
  }
  auto ciste = normalizeExtNameRows(riadky);
  if (!ciste) return Zlyhanie(ciste.error());

  std::unique_lock l(mu_);
  // The names file's former bytes, to put back when the departments file
  // cannot follow; none when there was no file.
  std::optional<std::string> predtym;
  if (!cestaSkupiny_.empty()) {
    auto stary = CitajSubor(cesta_);
    if (stary) {
      predtym = std::move(*stary);
    } else if (!stary.error().Je(ENOENT) && !stary.error().Je(ENOTDIR)) {
      return Zlyhanie(ChybaZapisu(MenoSuboru(cesta_), cesta_, stary.error()));
    }
  }
  if (auto r = SaveExtNames(cesta_, ciste->riadky); !r) return r;
  if (!cestaSkupiny_.empty()) {
    if (auto r = SaveSkupiny(cestaSkupiny_, ciste->riadky); !r) {
      Hotovo spat = predtym ? zapisAtomicky(cesta_, ".klapky-*.tmp", *predtym) : Hotovo{};
      if (!predtym && ::unlink(cesta_.c_str()) != 0 && errno != ENOENT) {
        spat = Zlyhanie(ChybaSystemu(errno, "unlink", cesta_));
      }
      if (!spat) {
        Loguj("UPOZORNENIE: {} sa nepodarilo vratit do povodneho stavu: {}", cesta_, spat.error().text());
      }
      return r;
    }
  }

  ExtNames::Mapa mena = ciste->mena.mapa();
  std::map<std::string, double, PoradieKlapiek> limity;
  std::map<std::string, std::string, PoradieKlapiek> skupiny;
  std::map<std::string, std::string, PoradieKlapiek> sukromie;
  for (const auto& r : ciste->riadky) {
    if (r.Limit > 0) limity.emplace(r.Ext, r.Limit);
    if (!r.Skupina.empty()) skupiny.emplace(r.Ext, r.Skupina);
    if (!r.Sukromie.empty()) sukromie.emplace(r.Ext, r.Sukromie);
  }
  names_ = ExtNames(std::move(mena));
  limity_ = std::move(limity);
  skupiny_ = std::move(skupiny);
  sukromie_ = std::move(sukromie);
  return {};
}

namespace {

// The records of one of the two files; an empty path or a missing file gives
// none. A syntax error names the file, since both files share the same reader.
Vysledok<std::vector<ZaznamCSV>> citajCSV(const std::string& cesta) {
  if (cesta.empty()) return std::vector<ZaznamCSV>{};
  auto obsah = CitajSubor(cesta);
  if (!obsah) {
    if (obsah.error().Je(ENOENT)) return std::vector<ZaznamCSV>{};
    return Zlyhanie(obsah.error());
  }
  auto z = CitajCSV(*obsah);
  if (!z) return Zlyhanie(Chyba::Obal(cesta + ": " + z.error().text(), z.error()));
  return z;
}

bool JeHlavicka(std::string_view ext) { return RovnakeBezVelkosti(ext, "klapka"); }

}  // namespace

Vysledok<std::vector<ExtNameRow>> LoadKlapky(const std::string& cesta) {
  auto zaznamy = citajCSV(cesta);
  if (!zaznamy) return Zlyhanie(zaznamy.error());
  std::vector<ExtNameRow> riadky;
  std::map<std::string, std::size_t, PoradieKlapiek> kde;
  for (const auto& z : *zaznamy) {
    if (z.empty()) continue;
    ExtNameRow r;
    r.Ext = Orez(z[0]);
    if (r.Ext.empty() || JeHlavicka(r.Ext)) continue;
    if (z.size() > 1) r.Name = Orez(z[1]);
    if (z.size() > 2) {
      if (auto limit = parseNum(z[2]); limit && *limit > 0) r.Limit = *limit;
    }
    if (z.size() > 3) r.Sukromie = PlatnyStupenSukromia(z[3]);
    auto [it, nove] = kde.try_emplace(r.Ext, riadky.size());
    if (nove) {
      riadky.push_back(std::move(r));
    } else {
      riadky[it->second] = std::move(r);
    }
  }
  return riadky;
}

Vysledok<std::map<std::string, std::string, PoradieKlapiek>> LoadSkupiny(const std::string& cesta) {
  auto zaznamy = citajCSV(cesta);
  if (!zaznamy) return Zlyhanie(zaznamy.error());
  std::map<std::string, std::string, PoradieKlapiek> m;
  for (const auto& z : *zaznamy) {
    if (z.size() < 2) continue;
    std::string ext(Orez(z[0]));
    std::string skupina(Orez(z[1]));
    if (ext.empty() || skupina.empty() || JeHlavicka(ext)) continue;
    m[ext] = std::move(skupina);
  }
  return m;
}

NacitanyAdresar NovyKlapkyStore(const std::string& cesta, const std::string& cestaSkupiny) {
  NacitanyAdresar n;
  n.store = std::make_shared<ExtNameStore>(cesta, cestaSkupiny);
  ExtNameStore& s = *n.store;
  auto riadky = LoadKlapky(cesta);
  if (!riadky) {
    n.chyba = riadky.error();
    return n;
  }
  ExtNames::Mapa mena;
  for (const auto& r : *riadky) {
    if (!r.Name.empty()) mena.emplace(r.Ext, r.Name);
    if (r.Limit > 0) s.limity_.emplace(r.Ext, r.Limit);
    if (!r.Sukromie.empty()) s.sukromie_.emplace(r.Ext, r.Sukromie);
  }
  s.names_ = ExtNames(std::move(mena));
  auto skupiny = LoadSkupiny(cestaSkupiny);
  if (!skupiny) {
    n.chyba = skupiny.error();
    return n;
  }
  s.skupiny_ = std::move(*skupiny);
  return n;
}

std::shared_ptr<ExtNameStore> AdresarPriStarte(const Config& cfg) {
  auto n = NovyKlapkyStore(cfg.ExtNames, cfg.Groups);
  if (n.chyba) Loguj("UPOZORNENIE: mena klapiek sa nepodarilo nacitat ({}) - klapky budu bez mien", n.chyba->text());
  if (int pocet = n.store->Count(); pocet == 0) {
    Loguj("Mena klapiek nie su nastavene ({}) - doplnte ich vo webe v zalozke Klapky", cfg.ExtNames);
  } else {
    Loguj("Mena klapiek nacitane: {} ({} klapiek)", cfg.ExtNames, pocet);
  }
  return n.store;
}

}  // namespace brevlin
