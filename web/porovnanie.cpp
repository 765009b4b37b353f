#include "web/porovnanie.h"

#include <algorithm>

#include "base/retazce.h"
#include "billing/porovnanie.h"
#include "billing/vyber_rozuctovania.h"
#include "core/extnames.h"
#include "store/store.h"
#include "web/citac_tela.h"
#include "web/filter.h"
#include "web/uvolnenie_pamate.h"

namespace brevlin {

namespace {

constexpr std::int64_t kNajviacHovorov = 1'000'000;

struct Vstup {
  std::string Od, Do, Trunk, Skupina;
  std::vector<Alternativa> Alternativy;
};

// The body's fields; a missing or null one stays empty. The reason when a
// field has the wrong type.
std::optional<std::string> CitajVstup(const nlohmann::json& j, Vstup& v) {
  CitacTela c;
  if (!c.Objekt(j)) return c.chyba();
  c.Text(j, "od", v.Od);
  c.Text(j, "do", v.Do);
  c.Text(j, "trunk", v.Trunk);
  c.Text(j, "skupina", v.Skupina);
  if (auto zoznam = c.Hodnota(j, "alternativy")) {
    if (!zoznam->is_array()) {
      c.ZlyTyp("alternativy", *zoznam);
    } else {
      for (const auto& a : *zoznam) {
        if (!a.is_object()) {
          c.ZlyTyp("alternativy", a);
          break;
        }
        Alternativa alt;
        c.Text(a, "nazov", alt.Nazov);
        c.Text(a, "cennik", alt.Cennik);
        c.Realne(a, "pausal", alt.Pausal);
        c.Cele(a, "volne_minuty", alt.VolneMinuty);
        v.Alternativy.push_back(std::move(alt));
      }
    }
  }
  if (!c.chyba().empty()) return c.chyba();
  return std::nullopt;
}

// Names the alternatives, and checks that each list is offered, compares
// with the firm's calls and has no negative fee or allowance; false when the
// answer is written.
bool OverAlternativy(const KontextWebu& k, const Prekladac& p, std::vector<Alternativa>& alternativy, Odpoved& w) {
  const std::string mena = p.Mena(k.cfg.Currency);
  const std::vector<PonukaPorovnania> ponuky = CennikyNaPorovnanie(k.cfg, mena);
  for (std::size_t i = 0; i < alternativy.size(); ++i) {
    Alternativa& a = alternativy[i];
    a.Nazov = std::string(Orez(a.Nazov));
    if (a.Nazov.empty()) a.Nazov = p.T("porovnanie.alternativa_n", i + 1);
    // The list loaded is the offered one the check found, never the text
    // as sent, which may differ from it by blanks or backslashes.
    auto cennik = PonukanyCennik(a.Cennik);
    if (!cennik) {
      ChybaText(w, 400, p.T("porovnanie.chyba_cennik", a.Cennik));
      return false;
    }
    a.Cennik = std::move(*cennik);
    auto ponuka =
        std::find_if(ponuky.begin(), ponuky.end(), [&](const PonukaPorovnania& o) { return o.Cesta == a.Cennik; });
    if (ponuka != ponuky.end() && !ponuka->Dovod.empty()) {
      ChybaText(w, 400, DovodNeporovnatelnosti(*ponuka, k.cfg, mena, p));
      return false;
    }
    if (a.Pausal < 0 || a.VolneMinuty < 0) {
      ChybaText(w, 400, p.T("porovnanie.chyba_zaporne", a.Nazov));
      return false;
    }
  }
  return true;
}

void Porovnat(const KontextWebu& k, const ExtNameStore& names, const Poziadavka& r, Odpoved& w) {
  Prekladac p = k.jazyk();
  if (!jePost(r, w, p)) return;
  auto telo = DekodujTelo(r, w, p);
  if (!telo) return;
  Vstup v;
  if (auto e = CitajVstup(*telo, v)) {
    ChybaText(w, 400, p.T("chyba.telo", *e));
    return;
  }
  auto od = CitajDen(v.Od);
  auto po = CitajDen(v.Do);
  Cas zaciatok, koniec;
  if (od && po) {
    zaciatok = Cas::ZLokalnehoDatumu(*od);
    koniec = Cas::ZLokalnehoDatumu(*po).PridajDni(1);
  }
  if (!od || !po || !(zaciatok < koniec)) {
    ChybaText(w, 400, p.T("porovnanie.chyba_obdobie"));
    return;
  }
  if (v.Alternativy.empty() || v.Alternativy.size() > static_cast<std::size_t>(MaxAlternativ)) {
    ChybaText(w, 400, p.T("porovnanie.chyba_pocet", MaxAlternativ));
    return;
  }
  if (zuctovacieMesiace(zaciatok, koniec, k.cfg.BillingStartDay).size() >
      static_cast<std::size_t>(MaxMesiacovPorovnat)) {
    ChybaText(w, 400, p.T("porovnanie.chyba_dlzka", MaxMesiacovPorovnat));
    return;
  }
  if (!OverAlternativy(k, p, v.Alternativy, w)) return;

  // The calls as the call list selects them from the same values: deleted
  // ones left out, the legs of one call grouped into one.
  std::map<std::string, std::string> q{{"from", v.Od}, {"to", v.Do}};
  if (!v.Trunk.empty()) q["trunk"] = v.Trunk;
  if (!v.Skupina.empty()) q["skupina"] = v.Skupina;
  CallFilter f = filterZHodnot(q, k.cfg, &names, k.teraz());
  f.Limit = kNajviacHovorov;
  // The comparison takes the calls while the store reads them, with the
  // destination names it groups by.
  auto porovnanie = PriebeznePorovnanie::Zaloz(zaciatok, koniec, k.cfg, names, v.Alternativy, f);
  if (!porovnanie) {
    ChybaText(w, 400, porovnanie.error().text());
    return;
  }
  const CastRozuctovania cast{f.From, f.To, f.Zoskupit, f.ZoskupitPrepojene, porovnanie->get()};
  if (auto c = k.objekty.store->Rozuctuj(CeleObdobie(f), {&cast, 1}, true); !c) {
    ChybaText(w, 500, c.error().text());
    return;
  }
  std::optional<Porovnanie> vysledok = (*porovnanie)->Vyhodnot();
  vysledok->Riadky[0].Nazov = p.T("porovnanie.skutocnost");
  writeJSON(w, nlohmann::ordered_json(*vysledok));
}

}  // namespace

void RegistrujPorovnanie(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto names = k.objekty.names ? k.objekty.names : std::make_shared<ExtNameStore>("", "");
  m.Registruj(
      "/api/porovnanie",
      k.obal(k.tazke(SUvolnenimPamate([&k, names](const Poziadavka& r, Odpoved& w) { Porovnat(k, *names, r, w); }))));
}

}  // namespace brevlin
