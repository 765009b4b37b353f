#include "web/nastavenie_predaja.h"

#include <optional>

#include "billing/porovnanie.h"
#include "billing/predaj.h"
#include "billing/predaj_zmeny.h"
#include "core/extnames.h"
#include "web/hranice_nastaveni.h"

namespace brevlin {

namespace {

void Ukaz(const KontextWebu& k, const PredajNastavenie& predaj, Odpoved& w) {
  nlohmann::ordered_json j;
  j["nastavenie"] = KodujPredaj(predaj.Nastavenie());
  std::vector<std::string> oddelenia;
  if (k.objekty.names) oddelenia = k.objekty.names->Skupiny();
  j["oddelenia"] = oddelenia;
  j["cenniky"] = ZoznamCennikov();
  // The comparison offers only the lists that compare with the firm's calls
  // (its numbering plan and currency); every list stays offered for resale.
  const Prekladac p = k.jazyk();
  const std::string mena = p.Mena(k.cfg.Currency);
  nlohmann::ordered_json porovnanie = nlohmann::ordered_json::array();
  for (const PonukaPorovnania& o : CennikyNaPorovnanie(k.cfg, mena)) {
    if (DovodNeporovnatelnosti(o, k.cfg, mena, p).empty()) porovnanie.push_back({{"cesta", o.Cesta}});
  }
  j["porovnanie"] = std::move(porovnanie);
  writeJSON(w, j);
}

void Uloz(const KontextWebu& k, PredajNastavenie& predaj, const Poziadavka& r, Odpoved& w) {
  Prekladac p = k.jazyk();
  if (!jePost(r, w, p)) return;
  auto telo = DekodujTelo(r, w, p);
  if (!telo || !VRamciHranic(*telo, HranicePredaja(), w, p)) return;
  PredajConfig poslane;
  if (auto d = DekodujPredaj(*telo, poslane); !d) {
    ChybaText(w, 400, p.T("chyba.telo", d.error().text()));
    return;
  }
  const PredajConfig cisty = ocistiPredaj(std::move(poslane));

  // The sale list is checked against what is saved in the file at this
  // moment, under the same lock as the write, so a list saved by an earlier
  // change stays allowed and no request can name any other file.
  std::optional<Chyba> neplatne;
  std::string popis;
  Hotovo z = ZmenConfig(k.objekty.cfgPath, [&](Config& subor) -> Hotovo {
    if (auto o = Over(cisty, PovoleneCenniky(subor.Predaj)); !o) {
      neplatne = o.error();
      return o;
    }
    popis = popisZmienPredaja(subor.Predaj, cisty);
    subor.Predaj = cisty;
    return {};
  });
  if (neplatne) {
    ChybaText(w, 400, p.T("predaj.chyba", *neplatne));
    return;
  }
  if (!z) {
    ChybaText(w, StatusZmenyNastaveni(z.error()), z.error().text());
    return;
  }
  predaj.Nastav(cisty);
  if (!popis.empty()) zapisAudit(*k.objekty.store, r, k, "predaj", popis);
  writeJSON(w, nlohmann::ordered_json{{"ok", true}});
}

}  // namespace

void RegistrujPredaj(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr || !k.objekty.predaj) return;
  PredajNastavenie* predaj = k.objekty.predaj.get();
  m.Registruj("/api/predaj", k.obal([&k, predaj](const Poziadavka& r, Odpoved& w) {
    if (r.Metoda == "GET") {
      Ukaz(k, *predaj, w);
      return;
    }
    Uloz(k, *predaj, r, w);
  }));
}

}  // namespace brevlin
