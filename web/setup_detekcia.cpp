#include "web/setup_detekcia.h"

#include <algorithm>
#include <memory>

#include "core/collector.h"
#include "core/extnames.h"
#include "pbx/collector.h"
#include "web/setup_skuska_pripojenia.h"

namespace brevlin {

void to_json(nlohmann::ordered_json& j, const PocetHovorov& v) {
  j = nlohmann::ordered_json{{"nazov", v.Nazov}, {"pocet", v.Pocet}};
  if (!v.Meno.empty()) j["meno"] = v.Meno;
}

std::vector<PocetHovorov> zoradenePodlaPoctu(const std::map<std::string, std::int64_t>& m) {
  std::vector<PocetHovorov> v;
  for (const auto& [nazov, pocet] : m) v.push_back({nazov, pocet, ""});
  std::stable_sort(v.begin(), v.end(), [](const PocetHovorov& a, const PocetHovorov& b) { return a.Pocet > b.Pocet; });
  return v;
}

std::vector<PocetHovorov> zoradeneKlapky(const std::map<std::string, std::int64_t>& m,
                                         const std::map<std::string, std::string>& mena) {
  std::vector<PocetHovorov> v;
  for (const auto& [klapka, pocet] : m) {
    auto meno = mena.find(klapka);
    v.push_back({klapka, pocet, meno != mena.end() ? meno->second : std::string()});
  }
  std::stable_sort(v.begin(), v.end(),
                   [](const PocetHovorov& a, const PocetHovorov& b) { return extLess(a.Nazov, b.Nazov); });
  return v;
}

nlohmann::ordered_json DetekciaJSON(const Detekcia& d) {
  return {{"hovorov", d.Hovorov}, {"vzorka", d.Vzorka}, {"linky", d.Linky}, {"klapky", d.Klapky}};
}

Vysledok<Detekcia> Detekuj(const Config& cfg, const Prekladac& p, const Cas& teraz) {
  Detekcia d;
  // A push source would open the port the running collection listens on, or
  // a second connection that takes the PBX's records away from it; and it
  // has no history to give anyway.
  if (JePushUstredna(cfg.PBXType)) return d;

  int mesiace = cfg.ImportMonths > 0 ? cfg.ImportMonths : 3;
  Cas od = teraz.PridajMesiace(-mesiace);
  auto k = NewCollector(cfg);
  if (!k) return Zlyhanie(Chyba(p.T("sprievodca.pripojenie_zlyhalo", sNapovedou3CX(cfg, k.error(), p))));
  std::shared_ptr<Collector> kolektor = std::move(*k);
  struct Zatvor {
    Collector* c;
    ~Zatvor() { ZatvorKolektor(c); }
  } zatvor{kolektor.get()};

  // The newest records where the source can give them first: a long
  // history is described by the calls of today, not by its oldest part.
  auto* odKonca = dynamic_cast<ZberOdKonca*>(kolektor.get());
  auto hovory = odKonca != nullptr ? odKonca->FetchNajnovsie(od) : kolektor->Fetch(od);
  if (!hovory) return Zlyhanie(Chyba(p.T("sprievodca.hovory_zlyhalo", hovory.error().text())));
  d.Vzorka = kolektor->PoslednyOrezany();
  std::map<std::string, std::int64_t> linky, klapky;
  for (const Call& c : *hovory) {
    if (!c.Trunk.empty()) ++linky[c.Trunk];
    if (!c.Ext.empty()) ++klapky[c.Ext];
  }
  // The PBX's own lists add what saw no call; a list that fails adds nothing.
  if (auto* t = dynamic_cast<TrunkLister*>(kolektor.get())) {
    if (auto zoznam = t->ListTrunks(od)) {
      for (const TrunkStat& s : *zoznam) {
        if (!s.Name.empty()) linky.try_emplace(s.Name, 0);
      }
    }
  }
  std::map<std::string, std::string> mena;
  if (auto* l = dynamic_cast<KlapkyLister*>(kolektor.get())) {
    if (auto zoznam = l->ListExtensions()) {
      for (const ExtNameRow& r : *zoznam) {
        if (r.Ext.empty()) continue;
        klapky.try_emplace(r.Ext, 0);
        if (!r.Name.empty()) mena[r.Ext] = r.Name;
      }
    }
  }
  d.Hovorov = static_cast<std::int64_t>(hovory->size());
  d.Linky = zoradenePodlaPoctu(linky);
  d.Klapky = zoradeneKlapky(klapky, mena);
  return d;
}

Vysledok<Detekcia> DetekujZPoziadavky(std::string_view telo, const Config& aktualny, const Prekladac& p) {
  auto cfg = prectajPripojenie(telo, aktualny, p);
  if (!cfg) return Zlyhanie(cfg.error());
  return Detekuj(*cfg, p, Cas::Teraz());
}

}  // namespace brevlin
