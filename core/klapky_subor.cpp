// The two files' format: the order of extensions, the check of new rows,
// and the text that is written and read back. No file access here.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/csv.h"
#include "core/extnames.h"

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

bool JeHlavicka(std::string_view ext) { return RovnakeBezVelkosti(ext, "klapka"); }

}  // namespace

[[nodiscard]] Vysledok<CisteRiadky> normalizeExtNameRows(const std::vector<ExtNameRow>& riadky) {
  CisteRiadky out;
  ExtNames::Mapa mena;
  std::unordered_set<std::string> videne;
  for (const auto& r : riadky) {
    std::string ext(Orez(r.Ext));
    std::string meno(Orez(r.Name));
    if (ext.empty()) continue;
    // An extension that begins a line with "#", or reads as the header,
    // would be written but lost at the next reading.
    if (ext.size() > maxDlzkaKlapky || MaZakazanyZnak(ext) || ext[0] == '#' || JeHlavicka(ext)) {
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
      return Zlyhanie("názov skupiny pri klapke {} nesmie obsahovať bodkočiarku, úvodzovky ani zalomenie riadka", ext);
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
    if (r.Limit > 0) s += KratkeCislo(r.Limit);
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

[[nodiscard]] Vysledok<std::vector<ExtNameRow>> CitajKlapky(std::string_view text) {
  auto zaznamy = CitajCSV(text);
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

[[nodiscard]] Vysledok<std::map<std::string, std::string, PoradieKlapiek>> CitajSkupiny(std::string_view text) {
  auto zaznamy = CitajCSV(text);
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

}  // namespace brevlin
