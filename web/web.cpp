#include "web/web.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include <fmt/format.h>

#include "base/adresa.h"
#include "base/ip.h"
#include "base/retazce.h"
#include "core/citanie_json.h"
#include "core/config.h"
#include "core/log.h"
#include "staticke.h"
#include "store/store.h"
#include "verzia.h"
#include "web/bezpecnost.h"
#include "web/heslo.h"
#include "web/hovory.h"
#include "web/info.h"
#include "web/jazyk.h"
#include "web/nastavenie_predaja.h"
#include "web/porovnanie.h"
#include "web/prehlad.h"
#include "web/setup.h"
#include "web/sukromie.h"
#include "web/tazke_citania.h"
#include "windows/instancia.h"
#include "windows/pocitac.h"

namespace brevlin {

// ---- language ----

std::string JazykWebu::Kod() const {
  std::shared_lock<std::shared_mutex> g(mu_);
  return kod_;
}

Prekladac JazykWebu::Aktualny() const { return NovyPrekladac(PlatnyJazyk(Kod())); }

void JazykWebu::Nastav(std::string_view kod) {
  std::string k = PlatnyJazyk(kod);
  std::unique_lock<std::shared_mutex> g(mu_);
  kod_ = std::move(k);
}

// ---- shared helpers ----

namespace {

template <class J> void ZapisJSON(Odpoved& w, const J& v) {
  w.Status = 200;
  w.Nastav("Content-Type", "application/json; charset=utf-8");
  w.Telo = EscapujHtmlZnaky(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
}

}  // namespace

void writeJSON(Odpoved& w, const nlohmann::json& v) { ZapisJSON(w, v); }
void writeJSON(Odpoved& w, const nlohmann::ordered_json& v) { ZapisJSON(w, v); }

void ChybaText(Odpoved& w, int status, std::string_view text) {
  w.Status = status;
  w.Nastav("Content-Type", "text/plain; charset=utf-8");
  w.Nastav("X-Content-Type-Options", "nosniff");
  w.Telo = std::string(text) + "\n";
}

void ZapisStranku(Odpoved& w, std::string_view obsah) {
  w.Status = 200;
  w.Nastav("Content-Type", "text/html; charset=utf-8");
  w.Nastav("Cache-Control", "no-cache");
  ZakazRamce(w);
  w.Telo = std::string(obsah);
}

void ZakazRamce(Odpoved& w) {
  w.Nastav("X-Frame-Options", "DENY");
  constexpr std::string_view kRamce = "frame-ancestors 'none'";
  std::string politika(Orez(w.Hlavicka("Content-Security-Policy").value_or("")));
  // A policy that names its own frame-ancestors keeps them: a second
  // directive of that name would be ignored.
  if (politika.find("frame-ancestors") != std::string::npos) return;
  while (!politika.empty() && (politika.back() == ';' || politika.back() == ' ')) politika.pop_back();
  w.Nastav("Content-Security-Policy", politika.empty() ? std::string(kRamce) : politika + "; " + std::string(kRamce));
}

bool jePost(const Poziadavka& r, Odpoved& w, const Prekladac& p) {
  if (r.Metoda != "POST") {
    w.Nastav("Allow", "POST");
    ChybaText(w, 405, p.T("chyba.metoda"));
    return false;
  }
  auto typ = r.Hlavicka("Content-Type");
  if (!typ || !ZacinaNa(*typ, "application/json")) {
    ChybaText(w, 415, p.T("chyba.json"));
    return false;
  }
  return true;
}

std::optional<nlohmann::json> DekodujTelo(const Poziadavka& r, Odpoved& w, const Prekladac& p) {
  if (r.TeloPrilisVelke) {
    ChybaText(w, 400, p.T("chyba.telo", "telo poziadavky je dlhsie ako 1 MiB"));
    return std::nullopt;
  }
  auto telo = CitajJSON(r.Telo);
  if (!telo) {
    ChybaText(w, 400, p.T("chyba.telo", telo.error().text()));
    return std::nullopt;
  }
  return std::move(*telo);
}

std::string adresaKlienta(const Poziadavka& r) {
  auto hp = RozdelHostPort(r.VzdialenaAdresa);
  return hp ? hp->host : r.VzdialenaAdresa;
}

std::string prihlasenyPouzivatel(const Poziadavka& r, const PrihlasenieWebu& prihlasenie) {
  // Without a web password nobody checked the name a browser sends, so it
  // is not taken as the acting user.
  if (!prihlasenie.SHeslom()) return "bez prihlásenia (" + adresaKlienta(r) + ")";
  auto c = r.BasicAuth();
  if (c && !c->first.empty()) return c->first;
  return "?";
}

std::string prihlasenyPouzivatel(const Poziadavka& r, const Config& cfg) {
  return prihlasenyPouzivatel(r, PrihlasenieWebu(cfg.AdminUser, cfg.AdminPass));
}

std::string prihlasenyPouzivatel(const Poziadavka& r, const KontextWebu& k) {
  return k.prihlasenie ? prihlasenyPouzivatel(r, *k.prihlasenie) : prihlasenyPouzivatel(r, k.cfg);
}

std::string SkratenyPopisZmeny(std::string_view detail) {
  std::size_t bajtov = 0, znakov = 0;
  while (bajtov < detail.size() && znakov < kNajviacZnakovAuditu) {
    DekodujUtf8(detail, bajtov);
    ++znakov;
  }
  if (bajtov >= detail.size()) return std::string(detail);
  std::size_t zvysok = 0;
  for (std::size_t i = bajtov; i < detail.size(); ++zvysok) DekodujUtf8(detail, i);
  return fmt::format("{} … (vynechanych dalsich {} znakov)", detail.substr(0, bajtov), zvysok);
}

namespace {
void ZapisAuditZa(Store& store, const Poziadavka& r, std::string kto, std::string_view co, std::string_view detail) {
  AuditZaznam a;
  a.Kedy = Cas::Teraz();
  a.Kto = std::move(kto);
  a.IP = adresaKlienta(r);
  a.Co = std::string(co);
  // A change of a long list would otherwise fill the audit card and the
  // log with one line of megabytes.
  a.Detail = SkratenyPopisZmeny(detail);
  if (auto z = store.ZapisAudit(a); !z) {
    Loguj("UPOZORNENIE: zmenu {} sa nepodarilo zapisat do auditu: {}", Citat(a.Detail), z.error().text());
  }
  Loguj("Nastavenie {} zmenene ({}), z adresy {}, vykonal {}", co, a.Detail, a.IP, Citat(a.Kto));
}

}  // namespace

void zapisAudit(Store& store, const Poziadavka& r, const Config& cfg, std::string_view co, std::string_view detail) {
  ZapisAuditZa(store, r, prihlasenyPouzivatel(r, cfg), co, detail);
}

void zapisAudit(Store& store, const Poziadavka& r, const KontextWebu& k, std::string_view co, std::string_view detail) {
  ZapisAuditZa(store, r, prihlasenyPouzivatel(r, k), co, detail);
}

bool CudziPovod(const Poziadavka& r) {
  if (auto s = r.Hlavicka("Sec-Fetch-Site")) {
    std::string m = MaleAscii(*s);
    if (m != "same-origin" && m != "none") return true;
  }
  auto povod = r.Hlavicka("Origin");
  if (!povod) return false;
  auto k = povod->find("://");
  if (k == std::string::npos || k == 0) return true;  // "null" and the like: not a page of this server
  std::string_view zvysok = std::string_view(*povod).substr(k + 3);
  std::string_view host = zvysok.substr(0, zvysok.find_first_of("/?#"));
  if (host.find('@') != std::string_view::npos) return true;
  return !RovnakeBezVelkosti(host, r.Hlavicka("Host").value_or(""));
}

std::vector<std::string> VarovaniaPristupu(const Config& cfg) {
  std::vector<std::string> v;
  bool zSiete = !ZacinaNa(cfg.Listen, "127.0.0.1:") && !ZacinaNa(cfg.Listen, "localhost:");
  if (!zSiete) return v;
  if (cfg.AdminPass.empty()) {
    v.emplace_back(
        "web je dostupny z celej siete a nie je chraneny heslom - kazdy vidi telefonne cisla. Nastavte heslo v "
        "/setup alebo obmedzte pristup na 127.0.0.1.");
  } else if (!webCezHttps(cfg)) {
    v.emplace_back(
        "web ide po nesifrovanom HTTP - heslo aj zaznamy hovorov idu sietou citatelne. Pre HTTPS doplnte tls_cert a "
        "tls_key v config.json.");
  }
  return v;
}

Hlavicky HlavickyInstancie(const std::string& dataDir) {
  return {{"X-Brevlin", platforma::ZnamkaInstancie(dataDir)},
          {"X-Brevlin-Verzia", kVerzia},
          {"X-Brevlin-Zostavenie", platforma::ZostavenieProgramu()}};
}

Handler sOznacenimInstancie(const std::string& dataDir, Handler dalej) {
  Hlavicky h = HlavickyInstancie(dataDir);
  return [h = std::move(h), dalej = std::move(dalej)](const Poziadavka& r, Odpoved& w) {
    for (const auto& [meno, hodnota] : h) w.Nastav(meno, hodnota);
    dalej(r, w);
  };
}

bool PovolenyHost(std::string_view hlavicka, std::string_view listen, const std::vector<std::string>& menaPocitaca) {
  std::string host;
  std::string_view h = Orez(hlavicka);
  if (!h.empty() && h[0] == '[') {
    auto z = h.find(']');
    if (z == std::string_view::npos) return false;
    host = std::string(h.substr(1, z - 1));
    return JeIPv6(host);
  }
  host = MaleAscii(std::string(h.substr(0, h.find(':'))));
  if (host.empty()) return false;
  if (JeIPv4(host)) return true;
  // "name." means the same name: one closing dot is dropped.
  if (host.back() == '.') host.pop_back();
  if (host == "localhost") return true;
  if (std::find(menaPocitaca.begin(), menaPocitaca.end(), host) != menaPocitaca.end()) return true;
  auto l = RozdelHostPort(Orez(listen));
  return l && !l->host.empty() && RovnakeBezVelkosti(l->host, host);
}

Handler SKontrolouHostu(std::shared_ptr<const PrihlasenieWebu> prihlasenie, std::string listen, JazykFn jazyk,
                        Handler dalej) {
  return [prihlasenie = std::move(prihlasenie), listen = std::move(listen), mena = platforma::MenaPocitaca(),
          jazyk = std::move(jazyk), dalej = std::move(dalej)](const Poziadavka& r, Odpoved& w) {
    // A request without Host comes from no browser, so from no rebound page.
    auto host = r.Hlavicka("Host");
    if (!prihlasenie->SHeslom() && host && !PovolenyHost(*host, listen, mena)) {
      ChybaText(w, 403, jazyk().T("chyba.host"));
      return;
    }
    dalej(r, w);
  };
}

Handler SKontrolouHostu(const Config& cfg, JazykFn jazyk, Handler dalej) {
  return SKontrolouHostu(std::make_shared<const PrihlasenieWebu>(cfg.AdminUser, cfg.AdminPass), cfg.Listen,
                         std::move(jazyk), std::move(dalej));
}

namespace {

// One login wrapper's settings and its step of the brake.
struct Prihlasovanie {
  std::shared_ptr<const PrihlasenieWebu> nastavene;  // read anew for every request
  BrzdaPrihlasenia* brzda;
  HodinyBrzdy hodiny;
  std::string kam;
  OdmietnutiePrihlasenia odmietni;

  void Cakaj(const Poziadavka& r, Odpoved& w, BrzdaPrihlasenia::Trvanie cakanie) const {
    auto sekundy = std::chrono::duration_cast<std::chrono::seconds>(cakanie).count() + 1;
    w.Nastav("Retry-After", std::to_string(sekundy));
    odmietni(r, w, 429, "chyba.vela_pokusov");
  }

  void Neprihlaseny(const Poziadavka& r, Odpoved& w) const {
    w.Nastav("WWW-Authenticate", "Basic realm=\"Brevlin\"");
    odmietni(r, w, 401, "chyba.prihlasenie");
  }

  void ZapisRiadok(const std::string& adresa, int pokusov, BrzdaPrihlasenia::Okamih teraz) const {
    int vynechanych = 0;
    bool zapisat = brzda->ZapisatRiadok(teraz, vynechanych);
    if (vynechanych > 0) {
      Loguj("Zle prihlasenie do {}: dalsich {} pokusov za minutu (nezapisane jednotlivo)", kam, vynechanych);
    }
    if (zapisat) Loguj("Zle prihlasenie do {} z {} ({}. pokus po sebe)", kam, adresa, pokusov);
  }

  void ZapisZlyhanie(const std::string& adresa) const {
    auto teraz = hodiny();
    ZapisRiadok(adresa, brzda->Zlyhalo(adresa, teraz), teraz);
  }

  // Credentials that another request's check has just found wrong: a failed
  // login of this address like any other, without a check of its own.
  void Zamietni(const Poziadavka& r, Odpoved& w, const std::string& adresa) const {
    int pokusov = 0;
    if (auto c = brzda->ZlyhaloBezOverenia(adresa, hodiny, pokusov); c > BrzdaPrihlasenia::Trvanie::zero()) {
      return Cakaj(r, w, c);
    }
    ZapisRiadok(adresa, pokusov, hodiny());
    Neprihlaseny(r, w);
  }

  // The check of credentials not remembered, in a place of the few that
  // checks may hold: true when the handler may run. Otherwise the refusal
  // is answered. `dobre` gets the outcome when the check ran.
  bool Over(const Poziadavka& r, Odpoved& w, const std::string& adresa, const PrihlasenieWebu::Udaje& platne,
            const std::pair<std::string, std::string>& udaje, std::optional<bool>& dobre) const {
    if (!brzda->ZaberMiesto()) {
      // Every place is taken by checks that will end soon: the client is
      // told to come back at once rather than kept waiting on a handler.
      w.Nastav("Retry-After", "1");
      odmietni(r, w, 429, "chyba.zaneprazdnene_prihlasenie");
      return false;
    }
    struct Miesto {
      BrzdaPrihlasenia* b;
      ~Miesto() { b->UvolniMiesto(); }
    } miesto{brzda};
    // Reserved under the brake's lock, so that requests sent at once get no
    // more checks than the brake allows.
    if (auto cakanie = brzda->Vyhrad(adresa, hodiny); cakanie > BrzdaPrihlasenia::Trvanie::zero()) {
      Cakaj(r, w, cakanie);
      return false;
    }
    dobre = brzda->Over([&] { return OverPrihlasenie(platne.meno, platne.heslo, udaje.first, udaje.second); });
    if (*dobre) {
      brzda->Uspech(adresa);
      return true;
    }
    ZapisZlyhanie(adresa);
    Neprihlaseny(r, w);
    return false;
  }

  // A login not remembered: checked once however many requests bring it at
  // once; the others wait for that check and share its outcome.
  bool Prihlas(const Poziadavka& r, Odpoved& w, const std::string& adresa, const PrihlasenieWebu::Udaje& platne,
               const std::pair<std::string, std::string>& udaje,
               const std::optional<PamatPrihlaseni::Kluc>& kluc) const {
    std::optional<bool> dobre;
    if (!kluc) return Over(r, w, adresa, platne, udaje, dobre);
    auto& pamat = brzda->Pamat();
    switch (pamat.Zacni(*kluc, hodiny)) {
      case PamatPrihlaseni::Stav::Overene: brzda->UspechBezOverenia(adresa); return true;
      case PamatPrihlaseni::Stav::Zamietnute: Zamietni(r, w, adresa); return false;
      case PamatPrihlaseni::Stav::Overit: break;
    }
    // The check is this request's: its end, whatever the way out, lets the
    // waiting requests go on.
    struct Koniec {
      const Prihlasovanie* p;
      const PamatPrihlaseni::Kluc& k;
      const std::optional<bool>& dobre;
      ~Koniec() { p->brzda->Pamat().Skonci(k, dobre, p->hodiny()); }
    } koniec{this, *kluc, dobre};
    return Over(r, w, adresa, platne, udaje, dobre);
  }

  void Obsluz(const Poziadavka& r, Odpoved& w, const Handler& h) const {
    // The login in force at this request: a password set or removed at a
    // save holds from the next request on.
    const PrihlasenieWebu::Udaje platne = nastavene->Aktualne();
    if (platne.heslo.empty()) return h(r, w);
    std::string adresa = adresaKlienta(r);
    if (auto c = brzda->Zablokovane(adresa, hodiny()); c > BrzdaPrihlasenia::Trvanie::zero()) return Cakaj(r, w, c);
    auto udaje = r.BasicAuth();
    if (!udaje) return Neprihlaseny(r, w);
    // A login verified a moment ago costs no check.
    auto kluc = brzda->Pamat().KlucPrihlasenia(platne.meno, platne.heslo, udaje->first, udaje->second);
    if (kluc && brzda->Pamat().Pozna(*kluc, hodiny())) {
      brzda->UspechBezOverenia(adresa);
      return h(r, w);
    }
    if (Prihlas(r, w, adresa, platne, *udaje, kluc)) h(r, w);
  }
};

}  // namespace

Handler SPrihlasenim(std::shared_ptr<const PrihlasenieWebu> prihlasenie, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny,
                     std::string kam, OdmietnutiePrihlasenia odmietni, Handler h) {
  if (!hodiny) hodiny = [] { return BrzdaPrihlasenia::Hodiny::now(); };
  auto p = std::make_shared<const Prihlasovanie>(
      Prihlasovanie{std::move(prihlasenie), &brzda, std::move(hodiny), std::move(kam), std::move(odmietni)});
  return [p, h = std::move(h)](const Poziadavka& r, Odpoved& w) { p->Obsluz(r, w, h); };
}

Handler SPrihlasenim(const Config& cfg, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny, std::string kam,
                     OdmietnutiePrihlasenia odmietni, Handler h) {
  // A login that never changes: none at all when no password is set.
  if (cfg.AdminPass.empty()) return h;
  return SPrihlasenim(std::make_shared<const PrihlasenieWebu>(cfg.AdminUser, cfg.AdminPass), brzda, std::move(hodiny),
                      std::move(kam), std::move(odmietni), std::move(h));
}

Handler ObalPrihlasenim(std::shared_ptr<const PrihlasenieWebu> prihlasenie, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny,
                        JazykFn jazyk, Handler h) {
  return SPrihlasenim(
      std::move(prihlasenie), brzda, std::move(hodiny), "webu",
      [jazyk = std::move(jazyk)](const Poziadavka&, Odpoved& w, int status, std::string_view kluc) {
        ChybaText(w, status, jazyk().T(kluc));
      },
      std::move(h));
}

Handler ObalPrihlasenim(const Config& cfg, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny, JazykFn jazyk, Handler h) {
  if (cfg.AdminPass.empty()) return h;
  return ObalPrihlasenim(std::make_shared<const PrihlasenieWebu>(cfg.AdminUser, cfg.AdminPass), brzda,
                         std::move(hodiny), std::move(jazyk), std::move(h));
}

// ---- pages and icons ----

namespace {

void Stranka(Odpoved& w, std::string_view subor) {
  auto obsah = staticke::Najdi(subor);
  if (!obsah) {
    // Only a build without the pages gets here.
    ChybaText(w, 500, "stranka " + std::string(subor) + " nie je v programe");
    return;
  }
  ZapisStranku(w, *obsah);
}

void Ikona(Odpoved& w, std::string_view subor) {
  auto obsah = staticke::Najdi(subor);
  if (!obsah) {
    ChybaText(w, 404, "404 page not found");
    return;
  }
  w.Status = 200;
  w.Nastav("Content-Type", "image/svg+xml");
  w.Nastav("Cache-Control", "public, max-age=86400");
  w.Telo = std::string(*obsah);
}

}  // namespace

namespace {
constexpr const char* kIkony[] = {"znacka.svg", "favicon.svg"};
}  // namespace

bool JeIkona(std::string_view cesta) {
  if (!cesta.starts_with('/')) return false;
  return std::any_of(std::begin(kIkony), std::end(kIkony), [&](const char* i) { return cesta.substr(1) == i; });
}

void RegistrujIkony(Smerovac& m) {
  for (const char* ikona : kIkony) {
    std::string subor = ikona;
    m.Registruj("/" + subor, [subor](const Poziadavka&, Odpoved& w) { Ikona(w, subor); });
  }
}

namespace {

// The routes of this file. The route families of the later features
// (setup wizard, security, privacy, language, calls, summaries, extension
// editor, resale, comparison, export) register theirs through the same
// context, each on its exact paths.
void RegistrujJadro(Smerovac& m, const KontextWebu& k) {
  RegistrujIkony(m);
  // The router hands "/" every path no route names, and any such page path
  // gets the main page; an API path without a route is a caller's mistake
  // and must not look like a successful answer.
  m.Registruj("/", k.obal([](const Poziadavka& r, Odpoved& w) {
    if (r.Cesta == "/api" || r.Cesta.starts_with("/api/")) return ChybaText(w, 404, "404 page not found");
    Stranka(w, "index.html");
  }));
  m.Registruj("/zostava", k.obal([](const Poziadavka&, Odpoved& w) { Stranka(w, "zostava.html"); }));
}

}  // namespace

// ---- the server ----

struct WebRozhranie::Stav {
  WebObjekty objekty;
  TazkeCitania tazke;
  TazkeCitania exporty;
  MoznostiWebu moznosti;
  std::unique_ptr<JazykWebu> jazyk;
  std::unique_ptr<KontextWebu> kontext;
  Smerovac smerovac;
  Handler retaz;
  std::unique_ptr<WebServer> server;
};

WebRozhranie::~WebRozhranie() = default;

Vysledok<std::unique_ptr<WebRozhranie>> WebRozhranie::Otvor(const WebObjekty& o, MoznostiWebu m) {
  std::unique_ptr<WebRozhranie> w(new WebRozhranie());
  w->stav_ = std::make_unique<Stav>();
  Stav& s = *w->stav_;
  s.objekty = o;
  s.moznosti = std::move(m);
  const Config& cfg = s.objekty.cfg;
  BrzdaPrihlasenia& brzda = s.moznosti.brzda ? *s.moznosti.brzda : brzdaWebu();

  s.jazyk = std::make_unique<JazykWebu>(cfg.Language);
  JazykFn jazyk = [j = s.jazyk.get()] { return j->Aktualny(); };
  // The login in force, which the wizard's save changes while the server runs.
  auto prihlasenie = std::make_shared<PrihlasenieWebu>(cfg.AdminUser, cfg.AdminPass);
  ObalFn obal = [prihlasenie, &brzda, hodiny = s.moznosti.hodiny, jazyk](Handler h) {
    return ObalPrihlasenim(prihlasenie, brzda, hodiny, jazyk, std::move(h));
  };
  HodinyWebu teraz = s.moznosti.teraz ? s.moznosti.teraz : HodinyWebu([] { return Cas::Teraz(); });
  TazkeCitania& tazke = s.moznosti.tazke ? *s.moznosti.tazke : s.tazke;
  ObalFn tazkeFn = [&tazke, jazyk](Handler h) { return STazkymCitanim(tazke, jazyk, std::move(h)); };
  TazkeCitania& exporty = s.moznosti.exporty ? *s.moznosti.exporty : s.exporty;
  ObalFn exportyFn = [&exporty, jazyk](Handler h) { return STazkymCitanim(exporty, jazyk, std::move(h)); };
  s.kontext = std::make_unique<KontextWebu>(KontextWebu{s.objekty, cfg, obal, jazyk, *s.jazyk, std::move(teraz),
                                                        std::move(tazkeFn), std::move(exportyFn), prihlasenie});
  // The setup wizard, reopened from the running program: its save tells the
  // collection loop to reload instead of ending anything.
  KontextSprievodcu sprievodca;
  sprievodca.cfgPath = s.objekty.cfgPath;
  sprievodca.cfg = cfg;
  sprievodca.zmena = s.objekty.prenastavenie;
  sprievodca.names = s.objekty.names;
  sprievodca.brzda = &brzda;
  sprievodca.hodiny = s.moznosti.hodiny;
  sprievodca.prihlasenie = prihlasenie;
  sprievodca.spustanie = s.moznosti.spustanie;
  RegistrujSetup(s.smerovac, std::move(sprievodca));
  RegistrujJadro(s.smerovac, *s.kontext);
  RegistrujHovory(s.smerovac, *s.kontext);
  RegistrujPrehlad(s.smerovac, *s.kontext);
  RegistrujJazyk(s.smerovac, *s.kontext);
  RegistrujPredaj(s.smerovac, *s.kontext);
  RegistrujPorovnanie(s.smerovac, *s.kontext);
  RegistrujInfo(s.smerovac, *s.kontext);
  RegistrujEditorKlapiek(s.smerovac, *s.kontext);
  RegistrujSukromie(s.smerovac, *s.kontext);
  RegistrujBezpecnost(s.smerovac, *s.kontext);
  s.retaz = sOznacenimInstancie(cfg.DataDir, SKontrolouHostu(prihlasenie, cfg.Listen, jazyk,
                                                             [sm = &s.smerovac](const Poziadavka& r, Odpoved& odpoved) {
                                                               sm->Obsluz(r, odpoved);
                                                             }));

  for (const auto& v : VarovaniaPristupu(cfg)) Loguj("UPOZORNENIE: {}", v);

  NastaveniaServera n;
  n.Adresa = cfg.Listen.empty() ? ":8088" : cfg.Listen;
  n.Casy = s.moznosti.casy;
  n.StaleHlavicky = HlavickyInstancie(cfg.DataDir);
  // An icon is a copy of bytes compiled into the program (behind the Host
  // check, which only compares texts).
  n.NaSieti = [](const Poziadavka& r) { return JeIkona(r.Cesta); };
  auto server = WebServer::Otvor(std::move(n));
  if (!server) return Zlyhanie(server.error());
  s.server = std::move(*server);
  return w;
}

std::uint16_t WebRozhranie::Port() const { return stav_->server->Port(); }

Hotovo WebRozhranie::Obsluhuj() {
  const Config& cfg = stav_->objekty.cfg;
  std::string adresa = webAdresa(cfg);
  Loguj("Web rozhranie bezi na {}", adresa);
  std::cout << "Web rozhranie bezi na " << adresa << "\n" << std::flush;
  if (webCezHttps(cfg)) {
    Loguj("Web bezi po HTTPS (certifikat {})", cfg.TLSCert);
    if (auto r = stav_->server->PouziTLS(cfg.TLSCert, cfg.TLSKey); !r) return r;
  }
  return stav_->server->Obsluhuj(stav_->retaz);
}

void WebRozhranie::Zastav() { stav_->server->Zastav(); }

[[nodiscard]] Hotovo RunWeb(const WebObjekty& o) {
  auto w = WebRozhranie::Otvor(o);
  if (!w) return Zlyhanie(w.error());
  return (*w)->Obsluhuj();
}

}  // namespace brevlin
