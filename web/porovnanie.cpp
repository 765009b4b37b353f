#include "web/porovnanie.h"

#include "base/retazce.h"
#include "billing/porovnanie.h"
#include "core/extnames.h"
#include "core/store.h"
#include "web/filter.h"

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
  if (!j.is_object()) return "telo nie je objekt JSON";
  auto text = [&](const nlohmann::json& o, const char* kluc, std::string& ciel) -> std::optional<std::string> {
    auto it = o.find(kluc);
    if (it == o.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return "\"" + std::string(kluc) + "\" nie je text";
    ciel = it->get<std::string>();
    return std::nullopt;
  };
  for (auto [kluc, ciel] : {std::pair{"od", &v.Od}, {"do", &v.Do}, {"trunk", &v.Trunk}, {"skupina", &v.Skupina}}) {
    if (auto e = text(j, kluc, *ciel)) return e;
  }
  auto it = j.find("alternativy");
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) return "\"alternativy\" nie je zoznam";
  for (const auto& a : *it) {
    if (!a.is_object()) return "alternativa nie je objekt JSON";
    Alternativa alt;
    if (auto e = text(a, "nazov", alt.Nazov)) return e;
    if (auto e = text(a, "cennik", alt.Cennik)) return e;
    if (auto p = a.find("pausal"); p != a.end() && !p->is_null()) {
      if (!p->is_number()) return "\"pausal\" nie je cislo";
      alt.Pausal = p->get<double>();
    }
    if (auto m = a.find("volne_minuty"); m != a.end() && !m->is_null()) {
      if (!m->is_number_integer() || m->get<std::int64_t>() > INT32_MAX || m->get<std::int64_t>() < INT32_MIN) {
        return "\"volne_minuty\" nie je cele cislo";
      }
      alt.VolneMinuty = static_cast<int>(m->get<std::int64_t>());
    }
    v.Alternativy.push_back(std::move(alt));
  }
  return std::nullopt;
}

void Porovnat(const KontextWebu& k, const ExtNameStore& names, const Poziadavka& r, Odpoved& w) {
  Prekladac p = k.jazyk();
  if (!jePost(r, w, p)) return;
  auto telo = dekodujTelo(r, w, p);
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
  if (zuctovacieMesiace(zaciatok, koniec, k.cfg.BillingStartDay).size() > static_cast<std::size_t>(MaxMesiacovPorovnat)) {
    ChybaText(w, 400, p.T("porovnanie.chyba_dlzka", MaxMesiacovPorovnat));
    return;
  }
  for (std::size_t i = 0; i < v.Alternativy.size(); ++i) {
    Alternativa& a = v.Alternativy[i];
    a.Nazov = std::string(Orez(a.Nazov));
    if (a.Nazov.empty()) a.Nazov = p.T("porovnanie.alternativa_n", i + 1);
    // The list loaded is the offered one the check found, never the text
    // as sent, which may differ from it by blanks or backslashes.
    auto cennik = ponukanyCennik(a.Cennik);
    if (!cennik) {
      ChybaText(w, 400, p.T("porovnanie.chyba_cennik", a.Cennik));
      return;
    }
    a.Cennik = std::move(*cennik);
    if (a.Pausal < 0 || a.VolneMinuty < 0) {
      ChybaText(w, 400, p.T("porovnanie.chyba_zaporne", a.Nazov));
      return;
    }
  }

  // The calls as the call list selects them from the same values: deleted
  // ones left out, the legs of one call grouped into one.
  std::map<std::string, std::string> q{{"from", v.Od}, {"to", v.Do}};
  if (!v.Trunk.empty()) q["trunk"] = v.Trunk;
  if (!v.Skupina.empty()) q["skupina"] = v.Skupina;
  CallFilter f = filterZHodnot(q, k.cfg, &names, k.teraz());
  f.Limit = kNajviacHovorov;
  StranaHovorov s = k.objekty.store->QueryCalls(f);
  if (s.chyba) {
    ChybaText(w, 500, s.chyba->text());
    return;
  }
  auto vysledok = Porovnaj(s.hovory, zaciatok, koniec, k.cfg, names, v.Alternativy);
  if (!vysledok) {
    ChybaText(w, 400, vysledok.error().text());
    return;
  }
  vysledok->Riadky[0].Nazov = p.T("porovnanie.skutocnost");
  writeJSON(w, nlohmann::ordered_json(*vysledok));
}

}  // namespace

void RegistrujPorovnanie(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto names = k.objekty.klapky ? k.objekty.klapky : std::make_shared<ExtNameStore>("", "");
  m.Registruj("/api/porovnanie", k.obal([&k, names](const Poziadavka& r, Odpoved& w) { Porovnat(k, *names, r, w); }));
}

}  // namespace brevlin
