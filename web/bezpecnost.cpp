#include "web/bezpecnost.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <type_traits>

#include "base/retazce.h"
#include "billing/posta.h"
#include "core/drzitel_zberu.h"
#include "core/extnames.h"
#include "core/log.h"
#include "security/fraud.h"
#include "security/sukromie.h"
#include "web/citac_tela.h"
#include "web/hranice_nastaveni.h"

namespace brevlin {

namespace {

constexpr int kIncidentovNaWebe = 200;
constexpr int kIncidentovPrehladu = 50;
constexpr std::int64_t kHovorovIncidentu = 5000;

std::string zapnutaText(bool vypnute) { return vypnute ? "vypnuta" : "zapnuta"; }

// The security saves are serialised among themselves, so that the guard
// ends with the section of the file written last.
std::mutex& ZamokUlozenia() {
  static std::mutex m;
  return m;
}

// A save as sent: a key left out (or null) keeps its stored value; each rule
// is kept as sent, to be laid over the stored rule of its code.
struct TeloNastavenia {
  std::optional<bool> vypnute;
  std::optional<std::string> email;
  std::optional<std::string> kontakt;
  std::vector<nlohmann::json> pravidla;
  bool predvolene = false;
  bool tiesnovePotvrdene = false;
};

template <class T> void Volitelne(CitacTela& c, const nlohmann::json& j, std::string_view kluc, std::optional<T>& v) {
  if (!c.Hodnota(j, kluc)) return;
  T h{};
  if constexpr (std::is_same_v<T, bool>) {
    c.Bool(j, kluc, h);
  } else {
    c.Text(j, kluc, h);
  }
  v = std::move(h);
}

Vysledok<TeloNastavenia> CitajNastavenie(const nlohmann::json& j) {
  CitacTela c;
  TeloNastavenia t;
  if (!c.Objekt(j)) return Zlyhanie(Chyba(c.chyba()));
  Volitelne(c, j, "vypnute", t.vypnute);
  Volitelne(c, j, "email", t.email);
  Volitelne(c, j, "kontakt_servis", t.kontakt);
  c.Bool(j, "predvolene", t.predvolene);
  c.Bool(j, "tiesnove_potvrdene", t.tiesnovePotvrdene);
  if (auto zoznam = c.Hodnota(j, "pravidla")) {
    if (!zoznam->is_array()) {
      c.ZlyTyp("pravidla", *zoznam);
    } else {
      for (const auto& r : *zoznam) {
        if (!r.is_object()) {
          c.ZlyTyp("pravidla", r);
          break;
        }
        t.pravidla.push_back(r);
      }
    }
  }
  if (!c.chyba().empty()) return Zlyhanie(Chyba(c.chyba()));
  return t;
}

// The first value of the rule out of its range, as the 400 text naming it:
// night hours are hours of a day, and no threshold is negative.
std::optional<std::string> ZlaHodnota(const FraudPravidlo& x, const Prekladac& p) {
  auto pole = [&](const char* kluc) { return x.Kod + "." + kluc; };
  if (x.OdHod < 0 || x.OdHod > 23) return p.T("fraud.chyba.hodina", pole("od_hod"));
  if (x.DoHod < 0 || x.DoHod > 23) return p.T("fraud.chyba.hodina", pole("do_hod"));
  if (x.PrahCena < 0) return p.T("fraud.chyba.zaporne", pole("prah_cena"));
  if (x.PrahPoctu < 0) return p.T("fraud.chyba.zaporne", pole("prah_poctu"));
  if (x.Sekundy < 0) return p.T("fraud.chyba.zaporne", pole("sekundy"));
  return std::nullopt;
}

// The rules a save stores, in the order sent: the built-in ones, or each
// rule of the body with a known code laid over the stored rule of that code,
// so that a key left out keeps its stored value. Another code is skipped. A
// refusal sets `status` (400 for the body, 500 for the store).
Vysledok<std::vector<FraudPravidlo>> PravidlaNaUlozenie(Store& store, const TeloNastavenia& t, const Prekladac& p,
                                                        int& status) {
  if (t.predvolene) return PredvolenePravidla();
  auto ulozene = CitajFraudPravidla(store);
  if (!ulozene) {
    status = 500;
    return Zlyhanie(ulozene.error());
  }
  std::vector<FraudPravidlo> v;
  CitacTela c;
  status = 400;
  for (const auto& r : t.pravidla) {
    std::string kod;
    c.Text(r, "kod", kod);
    auto it = std::find_if(ulozene->begin(), ulozene->end(), [&](const FraudPravidlo& x) { return x.Kod == kod; });
    if (it == ulozene->end()) continue;
    FraudPravidlo x = *it;
    c.Bool(r, "zapnute", x.Zapnute);
    c.Realne(r, "prah_cena", x.PrahCena);
    c.Cele(r, "prah_poctu", x.PrahPoctu);
    c.Cele(r, "od_hod", x.OdHod);
    c.Cele(r, "do_hod", x.DoHod);
    c.Cele(r, "sekundy", x.Sekundy);
    c.Bool(r, "blokovat", x.Blokovat);
    if (!c.chyba().empty()) break;
    if (auto zla = ZlaHodnota(x, p)) return Zlyhanie(Chyba(*zla));
    *it = x;  // a later rule of the same code builds on this one
    v.push_back(std::move(x));
  }
  if (!c.chyba().empty()) return Zlyhanie(Chyba(p.T("chyba.telo", c.chyba())));
  return v;
}

// The JSON body of a POST with its "id" (0 when missing) and, when asked
// for, its "akcia"; a refused request has been answered.
struct TeloSId {
  std::int64_t id = 0;
  std::string akcia;
};
std::optional<TeloSId> PostSId(const Poziadavka& r, Odpoved& w, const Prekladac& p, bool sAkciou = false) {
  if (!jePost(r, w, p)) return std::nullopt;
  auto telo = DekodujTelo(r, w, p);
  if (!telo) return std::nullopt;
  CitacTela c;
  TeloSId t;
  if (c.Objekt(*telo)) {
    c.Cele(*telo, "id", t.id);
    if (sAkciou) c.Text(*telo, "akcia", t.akcia);
  }
  if (!c.chyba().empty()) {
    ChybaText(w, 400, p.T("chyba.telo", c.chyba()));
    return std::nullopt;
  }
  return t;
}

void Ok(Odpoved& w) { writeJSON(w, nlohmann::ordered_json{{"ok", true}}); }

class Bezpecnost {
public:
  explicit Bezpecnost(const KontextWebu& k) : k_(k), store_(*k.objekty.store) {}

  void Stav(const Poziadavka&, Odpoved& w) const {
    Prekladac p = k_.jazyk();
    auto strazca = Strazca(w);
    if (!strazca) return;
    auto incidenty = FraudIncidenty(store_, kIncidentovNaWebe);
    if (!incidenty) return ChybaText(w, 500, incidenty.error().text());
    auto vynimky = FraudVynimky(store_);
    if (!vynimky) return ChybaText(w, 500, vynimky.error().text());
    auto aktivne = AktivneBlokovania(store_);
    if (!aktivne) return ChybaText(w, 500, aktivne.error().text());
    const Config cfg = strazca->Konfiguracia();
    const BezpecnostConfig& b = cfg.Bezpecnost;
    const std::string mena = p.Mena(k_.cfg.Currency);
    const std::string druh = DruhUstredne(cfg);

    nlohmann::ordered_json j;
    j["vypnute"] = b.Vypnute;
    j["email"] = b.Email;
    j["email_zostavy"] = Spoj(ocistiAdresy(k_.cfg.Zostavy.Prijemcovia), ", ");
    j["kontakt_servis"] = b.KontaktServis;
    j["smtp"] = !Orez(k_.cfg.SMTP.Host).empty();
    j["mena"] = mena;
    nlohmann::ordered_json pravidla = nlohmann::ordered_json::array();
    for (const auto& r : FraudPravidla(store_)) pravidla.push_back(r);
    j["pravidla"] = std::move(pravidla);
    j["incidenty"] = incidentyPreWeb(*incidenty, k_.objekty.names.get(), k_.objekty.sukromie.get(), p, mena);
    j["vynimky"] = vynimkyPreWeb(*vynimky, k_.objekty.sukromie.get());
    j["rizikovych"] = strazca->PocetRizikovych();
    nlohmann::ordered_json bl;
    bl["dostupne"] = blokovaniePodporovane(cfg);
    bl["strop"] = kStropBlokovani;
    bl["potvrdene"] = b.TiesnovePotvrdenePlati(hostBlokovania(cfg));
    bl["aktivne"] = blokovaniaPreWeb(*aktivne, k_.objekty.names.get());
    bl["tiesnove_text"] = p.TUstredna("fraud.blok.tiesnove_text", druh);
    bl["odblokovat_pozn"] = poznamkaKonzoly(p, "fraud.blok.odblokovat_pozn", druh);
    bl["dovod"] = dovodBezBlokovania(cfg, p);
    j["blokovanie"] = std::move(bl);
    writeJSON(w, j);
  }

  void Nastavenie(const Poziadavka& r, Odpoved& w) const {
    Prekladac p = k_.jazyk();
    if (!jePost(r, w, p)) return;
    auto telo = DekodujTelo(r, w, p);
    if (!telo || !VRamciHranic(*telo, HraniceBezpecnosti(), w, p)) return;
    auto t = CitajNastavenie(*telo);
    if (!t) return ChybaText(w, 400, p.T("chyba.telo", t.error().text()));
    auto strazca = Strazca(w);
    if (!strazca) return;
    // The PBX the guard now blocks on: a confirmation holds for it alone.
    const Config cfgStraze = strazca->Konfiguracia();
    const std::string host = hostBlokovania(cfgStraze);
    const std::string kto = prihlasenyPouzivatel(r, k_);
    const std::string adresa = adresaKlienta(r);

    std::lock_guard<std::mutex> zamok(ZamokUlozenia());
    int status = 500;
    auto pravidla = PravidlaNaUlozenie(store_, *t, p, status);
    if (!pravidla) return ChybaText(w, status, pravidla.error().text());
    bool blokuje = false;
    for (const auto& x : *pravidla) blokuje = blokuje || x.Blokovat;
    status = 500;
    std::string text;
    bool novePotvrdenie = false;
    BezpecnostConfig nova;
    auto ulozene = ZmenConfig(k_.objekty.cfgPath, [&](Config& c) -> Hotovo {
      BezpecnostConfig& b = c.Bezpecnost;
      if (blokuje) {
        if (!blokovaniePodporovane(cfgStraze)) {
          status = 400;
          text = dovodBezBlokovania(cfgStraze, p);
          return Zlyhanie(Chyba(text));
        }
        if (t->tiesnovePotvrdene && !b.TiesnovePotvrdenePlati(host)) {
          b.TiesnovePotvrdene = FormatujRFC3339(Cas::Teraz());
          b.TiesnoveIP = adresa;
          b.TiesnoveHost = host;
          novePotvrdenie = true;
        }
        if (!b.TiesnovePotvrdenePlati(host)) {
          status = 400;
          text = p.T("fraud.blok.tiesnove_povinne");
          return Zlyhanie(Chyba(text));
        }
      }
      for (const auto& x : *pravidla) {
        if (auto u = UlozFraudPravidlo(store_, x); !u) {
          text = u.error().text();
          return u;
        }
      }
      if (t->vypnute) b.Vypnute = *t->vypnute;
      if (t->email) b.Email = std::string(Orez(*t->email));
      if (t->kontakt) b.KontaktServis = std::string(Orez(*t->kontakt));
      nova = b;
      return {};
    });
    if (!ulozene && text.empty()) return ChybaText(w, StatusZmenyNastaveni(ulozene.error()), ulozene.error().text());
    if (!ulozene) return ChybaText(w, status, text);
    strazca->NastavBezpecnost(nova);
    if (novePotvrdenie) {
      Loguj("Bezpecnost: potvrdene tiesnove cisla pre ustrednu {} (z adresy {}, vykonal {})", Citat(host), adresa,
            Citat(kto));
      zapisAudit(store_, r, k_, "bezpecnost", "tiesnove_potvrdene: ustredna " + host + " (blokovanie klapiek)");
    }
    Loguj("Bezpecnost: nastavenie ulozene (ochrana {})", zapnutaText(nova.Vypnute));
    Ok(w);
  }

  void Odblokovat(const Poziadavka& r, Odpoved& w) const {
    Prekladac p = k_.jazyk();
    auto t = PostSId(r, w, p);
    if (!t) return;
    auto zaznam = BlokovaniePodlaID(store_, t->id);
    if (!zaznam || !*zaznam) return ChybaText(w, 404, p.T("fraud.blok.chyba.zaznam"));
    if ((*zaznam)->Druh != "brevlin") return ChybaText(w, 400, p.T("fraud.blok.chyba.cudzie"));
    auto strazca = Strazca(w);
    if (!strazca) return;
    // Every failure of the guard here is the PBX's (or of reaching it).
    if (auto o = strazca->Odblokuj(t->id, prihlasenyPouzivatel(r, k_), Cas::Teraz()); !o) {
      return ChybaText(w, 502, p.T("fraud.blok.chyba.odblokovanie", o.error().text()));
    }
    Ok(w);
  }

  void Incident(const Poziadavka& r, Odpoved& w) const {
    Prekladac p = k_.jazyk();
    auto t = PostSId(r, w, p, true);
    if (!t) return;
    const std::string& akcia = t->akcia;
    auto inc = FraudIncidentPodlaID(store_, t->id);
    if (!inc || !*inc) return ChybaText(w, 404, p.T("fraud.chyba.incident"));
    const FraudIncident& i = **inc;
    const std::string kto = prihlasenyPouzivatel(r, k_);
    const Cas teraz = Cas::Teraz();
    if (akcia == "potvrdit") {
      if (auto u = PotvrdIncident(store_, i.ID, kto, teraz); !u) return ChybaText(w, 500, u.error().text());
      Loguj("Bezpecnost: incident {} ({}) potvrdeny ako vybaveny, vykonal {}", i.ID, i.Pravidlo, Citat(kto));
      return Ok(w);
    }
    if (akcia != "vynimka") return ChybaText(w, 400, p.T("akcie.neznama"));
    auto strazca = Strazca(w);
    if (!strazca) return;
    auto v = VynimkaZIncidentu(i, &strazca->Rizikove(), hovoryIncidentu(store_, i), kto, teraz);
    if (!v) return ChybaText(w, 400, p.T("fraud.chyba.vynimka"));
    if (auto u = PridajVynimku(store_, *v); !u) return ChybaText(w, 500, u.error().text());
    if (auto u = PotvrdIncident(store_, i.ID, kto, teraz); !u) return ChybaText(w, 500, u.error().text());
    if (auto u = UkonciIncident(store_, i.ID, teraz); !u) {
      Loguj("UPOZORNENIE: incident {} sa nepodarilo ukoncit: {}", i.ID, u.error().text());
    }
    Loguj("Bezpecnost: incident {} ({}) oznaceny ako v poriadku, vynimka klapka={} prefix={}, vykonal {}", i.ID,
          i.Pravidlo, Citat(v->Ext), Citat(v->Prefix), Citat(kto));
    Ok(w);
  }

  void Vynimka(const Poziadavka& r, Odpoved& w) const {
    Prekladac p = k_.jazyk();
    auto t = PostSId(r, w, p);
    if (!t) return;
    if (auto u = ZmazVynimku(store_, t->id); !u) return ChybaText(w, 500, u.error().text());
    Loguj("Bezpecnost: vynimka {} zrusena, vykonal {}", t->id, Citat(prihlasenyPouzivatel(r, k_)));
    Ok(w);
  }

private:
  // The guard of the collection loop now; none (only in a build without
  // the guard) is answered 500.
  std::shared_ptr<StrazcaPodvodov> Strazca(Odpoved& w) const {
    auto s = std::dynamic_pointer_cast<StrazcaPodvodov>(k_.objekty.drzitel->AktualnyStrazca());
    if (!s) ChybaText(w, 500, "ochrana pred zneuzitim ustredne nebezi");
    return s;
  }

  const KontextWebu& k_;
  Store& store_;
};

}  // namespace

std::pair<int, std::string> AktivneIncidenty(Store& store) {
  auto v = FraudIncidenty(store, kIncidentovPrehladu);
  if (!v) return {0, ""};
  int n = 0;
  std::string prve;
  for (const auto& i : *v) {
    if (i.Stav() != "trva") continue;
    if (n++ == 0) prve = i.Pravidlo;
  }
  return {n, prve};
}

std::vector<Call> hovoryIncidentu(Store& store, const FraudIncident& inc) {
  if (inc.Zaciatok.JeNula()) return {};
  CallFilter f;
  f.From = inc.Zaciatok.PridajSekundy(-60);
  f.To = (inc.Posledny.JeNula() ? inc.Zaciatok : inc.Posledny).PridajSekundy(60);
  f.Direction = std::string(kOdchadzajuci);
  f.Limit = kHovorovIncidentu;
  if (auto k = inc.KlapkyZoznam(); k.size() == 1) f.Ext = k[0];
  StranaHovorov s = store.QueryCalls(f);
  if (s.chyba) return {};
  return std::move(s.hodnota.hovory);
}

std::string dovodBezBlokovania(const Config& cfg, const Prekladac& p) {
  if (blokovaniePodporovane(cfg)) return {};
  return p.TUstredna("fraud.blok.nedostupne", DruhUstredne(cfg));
}

std::string poznamkaKonzoly(const Prekladac& p, std::string_view kluc, std::string_view pbxType) {
  if (pbxType.empty()) return {};
  std::string variant = std::string(kluc) + "." + std::string(pbxType);
  if (!VstavaneJazyky().MaText(p.Kod, variant)) return {};
  return p.T(variant);
}

nlohmann::ordered_json incidentyPreWeb(const std::vector<FraudIncident>& incidenty, const ExtNameStore* names,
                                       const Sukromie* sukromie, const Prekladac& p, const std::string& mena) {
  nlohmann::ordered_json o = nlohmann::ordered_json::array();
  for (const auto& i : incidenty) {
    const std::vector<std::string> ext = i.KlapkyZoznam();
    FraudIncident maskovany = i;
    maskovany.Popis = MaskujPopis(sukromie, i.Popis, ext);
    nlohmann::ordered_json j;
    j["id"] = i.ID;
    j["pravidlo"] = i.Pravidlo;
    j["stav"] = i.Stav();
    j["vznik"] = FormatujRFC3339(i.Vznik);
    j["zaciatok"] = FormatujRFC3339(i.Zaciatok);
    j["posledny"] = FormatujRFC3339(i.Posledny);
    j["suma"] = i.Suma;
    j["hovorov"] = i.Hovorov;
    j["klapky"] = popisKlapiek(i, names);
    j["ext"] = ext;
    j["popis"] = maskovany.Popis;
    j["suhrn"] = SuhrnIncidentu(maskovany, p, mena);
    j["potvrdil"] = i.Potvrdil;
    if (!i.Ukoncene.JeNula()) j["ukoncene"] = FormatujRFC3339(i.Ukoncene);
    if (!i.Potvrdene.JeNula()) j["potvrdene"] = FormatujRFC3339(i.Potvrdene);
    o.push_back(std::move(j));
  }
  return o;
}

nlohmann::ordered_json vynimkyPreWeb(const std::vector<FraudVynimka>& vynimky, const Sukromie* sukromie) {
  nlohmann::ordered_json o = nlohmann::ordered_json::array();
  for (FraudVynimka v : vynimky) {
    // The prefix of a P3 exception is an entry of the risky list, nobody's
    // number; any other one is the number the incident's calls went to.
    if (v.Pravidlo != "P3" && !v.Prefix.empty()) {
      std::string maskovany = MaskujPopis(sukromie, v.Prefix, {v.Ext});
      // The description ends with the prefix, behind the extension.
      if (auto k = v.Popis.rfind(v.Prefix); k != std::string::npos) v.Popis.replace(k, v.Prefix.size(), maskovany);
      v.Prefix = std::move(maskovany);
    }
    o.push_back(v);
  }
  return o;
}

nlohmann::ordered_json blokovaniaPreWeb(const std::vector<FraudBlokovanie>& blokovania, const ExtNameStore* names) {
  nlohmann::ordered_json o = nlohmann::ordered_json::array();
  for (const auto& b : blokovania) {
    o.push_back({{"id", b.ID},
                 {"ext", b.Ext},
                 {"label", names ? names->Label(b.Ext) : b.Ext},
                 {"pravidlo", b.Pravidlo},
                 {"incident_id", b.IncidentID},
                 {"zablokovane", FormatujRFC3339(b.Zablokovane)}});
  }
  return o;
}

void RegistrujBezpecnost(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr || !k.objekty.drzitel) return;
  auto b = std::make_shared<Bezpecnost>(k);
  m.Registruj("/api/bezpecnost", k.obal([b](const Poziadavka& r, Odpoved& w) { b->Stav(r, w); }));
  m.Registruj("/api/bezpecnost/nastavenie", k.obal([b](const Poziadavka& r, Odpoved& w) { b->Nastavenie(r, w); }));
  m.Registruj("/api/bezpecnost/odblokovat", k.obal([b](const Poziadavka& r, Odpoved& w) { b->Odblokovat(r, w); }));
  m.Registruj("/api/bezpecnost/incident", k.obal([b](const Poziadavka& r, Odpoved& w) { b->Incident(r, w); }));
  m.Registruj("/api/bezpecnost/vynimka", k.obal([b](const Poziadavka& r, Odpoved& w) { b->Vynimka(r, w); }));
}

}  // namespace brevlin
