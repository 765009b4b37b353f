// The Yeastar trunk and extension lists and the switch that blocks an
// extension's outgoing calls, all through the authorised GET and POST.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/retazce.h"
#include "pbx/yeastar.h"
#include "pbx/yeastar_zaznamy.h"

namespace brevlin {

namespace {

constexpr int kVelkostStranyKlapiek = 100;
// At 100 entries a page, the lookup sees at most 5000 extensions and the list at most 5100.
constexpr int kStranHladania = 50;  // the id lookup gives up after this page
constexpr int kStranZoznamu = 51;   // the extension list reads at most this many pages
constexpr int kVelkostStranyLiniek = 200;

// The new error's text is the intro followed by ": " and the cause's text, and the cause itself is
// kept inside.
Chyba Obal(std::string uvod, const Chyba& pricina) {
  return Chyba::Obal(fmt::format("{}: {}", uvod, pricina.text()), pricina);
}

}  // namespace

Vysledok<std::vector<KlapkaYeastar>> YeastarCollector::stranaKlapiek(int strana, bool sId) {
  auto r = ziadaj("/extension/list",
                  {{"page", std::to_string(strana)}, {"page_size", std::to_string(kVelkostStranyKlapiek)}});
  if (!r) return Zlyhanie(r.error());
  auto klapky = CitajKlapky(*r, sId);
  if (!klapky) return Zlyhanie(Obal("zoznam klapiek sa nepodarilo prečítať", klapky.error()));
  return klapky;
}

// The first entry whose number equals `ext` exactly decides the result. An integral id within int
// range is returned; a missing, fractional or too large id is an error, and later pages are not
// searched.
Vysledok<int> YeastarCollector::idKlapky(const std::string& ext) {
  for (int strana = 1; strana <= kStranHladania; ++strana) {
    auto klapky = stranaKlapiek(strana, true);
    if (!klapky) return Zlyhanie(klapky.error());
    for (const KlapkaYeastar& k : *klapky) {
      if (k.cislo != ext) continue;
      if (k.id && std::trunc(*k.id) == *k.id && *k.id >= std::numeric_limits<int>::min() &&
          *k.id <= std::numeric_limits<int>::max()) {
        return static_cast<int>(*k.id);
      }
      return Zlyhanie("klapka {} má nečíselné id {}", ext, Citat(k.idText));
    }
    // A page shorter than the page size is the last one. A last page of exactly 100 entries costs
    // one more request.
    if (klapky->size() < static_cast<std::size_t>(kVelkostStranyKlapiek)) break;
  }
  return Zlyhanie("klapka {} sa na ústredni nenašla", ext);
}

// Takes two requests, the number lookup and then a get by id. The id is returned with the state so
// it can be passed on to NastavBlokovanie.
Vysledok<StavKlapkyPBX> YeastarCollector::StavKlapky(const std::string& ext) {
  auto id = idKlapky(ext);
  if (!id) return Zlyhanie(id.error());
  auto r = ziadaj("/extension/get", {{"id", std::to_string(*id)}});
  if (!r) return Zlyhanie(r.error());
  auto blok = CitajBlokovanie(*r);
  if (!blok) return Zlyhanie(Obal(fmt::format("stav klapky {} sa nepodarilo prečítať", ext), blok.error()));
  return StavKlapkyPBX{*id, *blok};
}

Hotovo YeastarCollector::NastavBlokovanie(int id, bool zablokovat) {
  // ordered_json keeps "disable_outb_call" before "id" in the sent body.
  nlohmann::ordered_json telo;
  telo["disable_outb_call"] = zablokovat ? 1 : 0;
  telo["id"] = id;
  return posliJSON("/extension/update", telo);
}

Vysledok<std::vector<TrunkStat>> YeastarCollector::ListTrunks(const Cas& since) {
  // Reads only the first page, up to 200 trunks.
  auto r = ziadaj("/trunk/list", {{"page", "1"}, {"page_size", std::to_string(kVelkostStranyLiniek)}});
  if (!r) return Zlyhanie(r.error());
  auto mena = CitajLinky(*r);
  if (!mena) return Zlyhanie(Obal("zoznam liniek sa nepodarilo prečítať", mena.error()));
  std::vector<TrunkStat> linky;
  for (std::string& m : *mena) linky.push_back(TrunkStat{std::move(m), 0, 0, Cas()});

  // Use comes from the calls; without them the listed trunks stay at zero.
  if (auto hovory = Fetch(since)) {
    for (const Call& c : *hovory) {
      if (c.Trunk.empty()) continue;
      auto it = std::find_if(linky.begin(), linky.end(), [&](const TrunkStat& t) { return t.Name == c.Trunk; });
      // A trunk named by calls but missing from the list is appended with zero counts.
      if (it == linky.end()) {
        linky.push_back(TrunkStat{c.Trunk, 0, 0, Cas()});
        it = linky.end() - 1;
      }
      if (c.Direction == kPrichadzajuci) ++it->In;
      if (c.Direction == kOdchadzajuci) ++it->Out;
      // A zero LastSeen means no call yet; otherwise the latest start is kept.
      if (it->LastSeen.JeNula() || c.Start > it->LastSeen) it->LastSeen = c.Start;
    }
  }
  // The sort is stable, so trunks with equal Out keep their order, with listed trunks before those
  // found only in calls.
  std::stable_sort(linky.begin(), linky.end(), [](const TrunkStat& a, const TrunkStat& b) { return a.Out > b.Out; });
  return linky;
}

Vysledok<std::vector<ExtNameRow>> YeastarCollector::ListExtensions() {
  std::vector<ExtNameRow> riadky;
  for (int strana = 1; strana <= kStranZoznamu; ++strana) {
    auto klapky = stranaKlapiek(strana, false);
    if (!klapky) return Zlyhanie(klapky.error());
    for (KlapkaYeastar& k : *klapky) {
      // Entries without a number are left out of the list.
      if (k.cislo.empty()) continue;
      ExtNameRow row;
      row.Ext = std::move(k.cislo);
      row.Name = std::move(k.meno);
      riadky.push_back(std::move(row));
    }
    if (klapky->size() < static_cast<std::size_t>(kVelkostStranyKlapiek)) break;
  }
  return riadky;
}

}  // namespace brevlin
