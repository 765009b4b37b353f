#include "web/setup.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "base/adresa.h"
#include "base/ip.h"
#include "base/retazce.h"
#include "base/subory.h"
#include "core/config.h"
#include "core/extnames.h"
#include "core/log.h"
#include "pbx/collector.h"
#include "staticke.h"
#include "verzia.h"
#include "web/setup_detekcia.h"
#include "web/setup_skuska_posty.h"
#include "web/setup_skuska_pripojenia.h"
#include "windows/pocitac.h"

namespace brevlin {

// ---- when the wizard runs ----

bool SetupPotrebny(const Config& c) {
  const std::string& t = c.PBXType;
  if (t == "3cx" || t == "threecx") return c.ThreeCX.URL.empty() || c.ThreeCX.ClientID.empty();
  if (t == "yeastar") return c.Yeastar.Host.empty() || c.Yeastar.ClientID.empty();
  if (t == "grandstream" || t == "ucm") return c.Grandstream.Host.empty() || c.Grandstream.Password.empty();
  if (t == "3cx-cdr" || t == "threecx-cdr") return c.ThreeCXCDR.Host.empty() && c.ThreeCXCDR.PovoleneIP.empty();
  if (t == "smdr" || t == "panasonic" || t == "alcatel" || t == "avaya") {
    return c.SMDR.Profile.empty() && c.SMDR.Pattern.empty();
  }
  return c.FreePBX.Host.empty();
}

// ---- the guards ----

namespace {

// An IPv4 loopback address seen through an IPv6 socket counts too.
bool LoopbackIP(std::string_view text) { return JeLoopbackIP(text, true); }

}  // namespace

bool lokalnyPozadavok(const Poziadavka& r) {
  auto hp = RozdelHostPort(r.VzdialenaAdresa);
  std::string host = hp ? hp->host : r.VzdialenaAdresa;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return LoopbackIP(host);
}

bool LokalnyHost(std::string_view hlavicka, const std::vector<std::string>& menaPocitaca) {
  std::string_view h = Orez(hlavicka);
  std::string host;
  if (!h.empty() && h[0] == '[') {
    auto z = h.find(']');
    if (z == std::string_view::npos) return false;
    std::string_view zvysok = h.substr(z + 1);
    if (!zvysok.empty() && zvysok[0] != ':') return false;
    return LoopbackIP(h.substr(1, z - 1));
  }
  host = MaleAscii(h.substr(0, h.find(':')));
  if (host.empty()) return false;
  if (LoopbackIP(host)) return true;
  // "name." means the same name: one closing dot is dropped.
  if (host.back() == '.') host.pop_back();
  if (host == "localhost") return true;
  return std::find(menaPocitaca.begin(), menaPocitaca.end(), host) != menaPocitaca.end();
}

Prekladac jazykPoziadavky(const Poziadavka& r, std::string_view zCfg) {
  auto p = r.Parametre();
  auto it = p.find("jazyk");
  std::string kod = (it != p.end() && !it->second.empty()) ? it->second : std::string(zCfg);
  return NovyPrekladac(PlatnyJazyk(kod));
}

void chyba(Odpoved& w, std::string_view sprava, int kod) {
  nlohmann::ordered_json j;
  j["chyba"] = sprava;
  j["ok"] = false;
  writeJSON(w, j);
  w.Status = kod;
}

Config aktualnyConfig(const std::string& cfgPath, const Config& zoStartu) {
  // loadConfig writes the sample file when none exists; a look must not.
  if (!StavCesty(cfgPath)) return zoStartu;
  auto n = loadConfig(cfgPath);
  if (n.chyba) return zoStartu;
  return n.hodnota;
}

bool JednorazovySignal::Zatvor() {
  {
    std::lock_guard g(mu_);
    if (zatvoreny_) return false;
    zatvoreny_ = true;
  }
  cv_.notify_all();
  return true;
}

bool JednorazovySignal::Zatvoreny() const {
  std::lock_guard g(mu_);
  return zatvoreny_;
}

bool JednorazovySignal::Cakaj(std::stop_token stop) {
  std::unique_lock g(mu_);
  return cv_.wait(g, stop, [&] { return zatvoreny_; });
}

namespace {

std::vector<std::string> MenaPocitacaZ(const KontextSprievodcu& k) {
  return k.menaPocitaca ? k.menaPocitaca() : platforma::MenaPocitaca();
}

// The loopback test and the Host check, then `dalej`. The refusal of a
// remote client is plain text: it is read in the browser's address bar.
Handler SLokalnymKlientom(std::shared_ptr<const KontextSprievodcu> k, bool sKontrolouPovodu, HandlerSprievodcu dalej) {
  auto mena = MenaPocitacaZ(*k);
  return [k, mena = std::move(mena), sKontrolouPovodu, dalej = std::move(dalej)](const Poziadavka& r, Odpoved& w) {
    if (!lokalnyPozadavok(r)) {
      ChybaText(w, 403, jazykPoziadavky(r, "").T("sprievodca.len_lokalne"));
      return;
    }
    Prekladac p = jazykPoziadavky(r, k->cfg.Language);
    // A page whose name was rebound to 127.0.0.1 sends its own name as Host:
    // only names of this computer may read or change the settings.
    auto host = r.Hlavicka("Host");
    if (!host || !LokalnyHost(*host, mena) || (sKontrolouPovodu && CudziPovod(r))) {
      chyba(w, p.T("sprievodca.cudzi_povod"), 403);
      return;
    }
    dalej(r, w, p);
  };
}

Handler SPrihlasenimSprievodcu(const KontextSprievodcu& k, Handler h) {
  BrzdaPrihlasenia& brzda = k.brzda ? *k.brzda : brzdaWebu();
  std::shared_ptr<const PrihlasenieWebu> prihlasenie =
      k.prihlasenie ? k.prihlasenie : std::make_shared<const PrihlasenieWebu>(k.cfg.AdminUser, k.cfg.AdminPass);
  return SPrihlasenim(
      std::move(prihlasenie), brzda, k.hodiny, "sprievodcu",
      [jazyk = k.cfg.Language](const Poziadavka& r, Odpoved& w, int status, std::string_view kluc) {
        chyba(w, jazykPoziadavky(r, jazyk).T(kluc), status);
      },
      std::move(h));
}

}  // namespace

void PridajCestuSprievodcu(Smerovac& m, std::shared_ptr<const KontextSprievodcu> k, std::string cesta, bool lenPost,
                           HandlerSprievodcu h) {
  Handler sLoginom =
      SPrihlasenimSprievodcu(*k, [h = std::move(h), jazyk = k->cfg.Language](const Poziadavka& r, Odpoved& w) {
        h(r, w, jazykPoziadavky(r, jazyk));
      });
  // The method and the body's type are checked before the login, so that a
  // request that could never be served does not count as a failed login.
  HandlerSprievodcu sMetodou = [lenPost, sLoginom](const Poziadavka& r, Odpoved& w, const Prekladac& p) {
    if (lenPost) {
      if (r.Metoda != "POST") {
        w.Nastav("Allow", "POST");
        chyba(w, p.T("chyba.metoda"), 405);
        return;
      }
      auto typ = r.Hlavicka("Content-Type");
      if (!typ || !ZacinaNa(*typ, "application/json")) {
        chyba(w, p.T("chyba.json"), 415);
        return;
      }
    }
    sLoginom(r, w);
  };
  // The page itself is opened by typing its address: no Origin to check.
  bool stranka = cesta == "/setup";
  m.Registruj(std::move(cesta), SLokalnymKlientom(k, !stranka, std::move(sMetodou)));
}

// ---- the routes ----

namespace {

void StrankaSprievodcu(Odpoved& w, const Prekladac& p) {
  auto obsah = staticke::Najdi("setup.html");
  if (!obsah) {
    ChybaText(w, 500, p.T("sprievodca.nenacital"));
    return;
  }
  ZapisStranku(w, *obsah);
}

}  // namespace

void registrujSetupCesty(Smerovac& m, std::shared_ptr<const KontextSprievodcu> k) {
  PridajCestuSprievodcu(m, k, "/setup", false,
                        [](const Poziadavka&, Odpoved& w, const Prekladac& p) { StrankaSprievodcu(w, p); });
  PridajCestuSprievodcu(m, k, "/api/setup/stav", false,
                        [k](const Poziadavka& r, Odpoved& w, const Prekladac& p) { SetupStav(*k, r, w, p); });
  PridajCestuSprievodcu(m, k, "/api/setup/typy", false, [](const Poziadavka&, Odpoved& w, const Prekladac& p) {
    nlohmann::ordered_json j;
    j["typy"] = PodporovaneUstredneV(p);
    writeJSON(w, j);
  });
  PridajCestuSprievodcu(m, k, "/api/setup/test", true, [k](const Poziadavka& r, Odpoved& w, const Prekladac& p) {
    auto v = SkusPripojenie(r.Telo, aktualnyConfig(k->cfgPath, k->cfg), p);
    if (!v) return chyba(w, v.error().text(), 400);
    writeJSON(w, TestVysledokJSON(*v));
  });
  PridajCestuSprievodcu(m, k, "/api/setup/detekcia", true, [k](const Poziadavka& r, Odpoved& w, const Prekladac& p) {
    auto d = DetekujZPoziadavky(r.Telo, aktualnyConfig(k->cfgPath, k->cfg), p);
    if (!d) return chyba(w, d.error().text(), 400);
    writeJSON(w, DetekciaJSON(*d));
  });
  PridajCestuSprievodcu(m, k, "/api/setup/test-posta", true, [k](const Poziadavka& r, Odpoved& w, const Prekladac& p) {
    auto o = PosliSkusobnuPostu(r.Telo, aktualnyConfig(k->cfgPath, k->cfg), p);
    if (!o) return chyba(w, o.error().text(), 400);
    writeJSON(w, nlohmann::ordered_json{{"ok", true}});
  });
  PridajCestuSprievodcu(m, k, "/api/setup/ulozit", true,
                        [k](const Poziadavka& r, Odpoved& w, const Prekladac& p) { SetupUlozit(*k, r, w, p); });
}

void RegistrujSetup(Smerovac& m, KontextSprievodcu k) {
  k.hotovo = nullptr;
  registrujSetupCesty(m, std::make_shared<const KontextSprievodcu>(std::move(k)));
}

// ---- the setup-mode server ----

struct SetupServer::Stav {
  std::shared_ptr<KontextSprievodcu> kontext;
  MoznostiSetupu moznosti;
  Smerovac smerovac;
  Handler retaz;
  std::unique_ptr<WebServer> server;
};

SetupServer::~SetupServer() = default;

Vysledok<std::unique_ptr<SetupServer>> SetupServer::Otvor(const std::string& cfgPath, const Config& cfg,
                                                          MoznostiSetupu m) {
  std::unique_ptr<SetupServer> s(new SetupServer());
  s->stav_ = std::make_unique<Stav>();
  Stav& st = *s->stav_;
  st.moznosti = std::move(m);
  auto k = std::make_shared<KontextSprievodcu>();
  k->cfgPath = cfgPath;
  k->cfg = cfg;
  k->hotovo = std::make_shared<JednorazovySignal>();
  k->brzda = st.moznosti.brzda;
  k->hodiny = st.moznosti.hodiny;
  k->spustanie = st.moznosti.spustanie;
  k->menaPocitaca = st.moznosti.menaPocitaca;
  st.kontext = k;

  registrujSetupCesty(st.smerovac, k);
  st.smerovac.Registruj("/", [](const Poziadavka&, Odpoved& w) {
    w.Status = 303;
    w.Nastav("Location", "/setup");
  });
  // The page's texts: only the loopback test, as the page loads them
  // before any login.
  st.smerovac.Registruj("/api/lang", [jazyk = cfg.Language, mena = cfg.Currency](const Poziadavka& r, Odpoved& w) {
    if (!lokalnyPozadavok(r)) {
      ChybaText(w, 403, jazykPoziadavky(r, "").T("sprievodca.len_lokalne"));
      return;
    }
    auto p = r.Parametre();
    auto it = p.find("l");
    std::string kod = (it != p.end() && !it->second.empty()) ? it->second : jazyk;
    writeJSON(w, JazykovyBalik(PlatnyJazyk(kod), mena));
  });
  RegistrujIkony(st.smerovac);

  Handler h = [sm = &st.smerovac](const Poziadavka& r, Odpoved& w) { sm->Obsluz(r, w); };
  if (st.moznosti.predRoutami) h = st.moznosti.predRoutami(std::move(h));
  st.retaz = sOznacenimInstancie(cfg.DataDir, std::move(h));

  NastaveniaServera n;
  n.Adresa = cfg.Listen.empty() ? ":8088" : cfg.Listen;
  n.Casy = st.moznosti.casy;
  // A detection over twelve months may take longer than writing its answer.
  n.ZapisOdOdpovede = true;
  n.StaleHlavicky = HlavickyInstancie(cfg.DataDir);
  auto server = WebServer::Otvor(std::move(n));
  if (!server) return Zlyhanie(server.error());
  st.server = std::move(*server);
  return s;
}

std::uint16_t SetupServer::Port() const { return stav_->server->Port(); }

bool SetupServer::Hotove() const { return stav_->kontext->hotovo->Zatvoreny(); }

void SetupServer::Zastav() { stav_->server->Zastav(); }

Hotovo SetupServer::Obsluhuj() {
  Stav& st = *stav_;
  // After the first save the answer still has to reach the browser; then
  // the server stops. The server's own shut-down waits for the handlers
  // that are still running.
  std::jthread koniec([&st](std::stop_token stop) {
    if (!st.kontext->hotovo->Cakaj(stop)) return;
    if (st.moznosti.odkladKonca) {
      st.moznosti.odkladKonca();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    st.server->Zastav();
  });
  auto r = st.server->Obsluhuj(st.retaz);
  koniec.request_stop();
  return r;
}

Hotovo RunSetupWeb(const std::string& cfgPath, const Config& cfg, const std::function<void()>& pocuva) {
  auto s = SetupServer::Otvor(cfgPath, cfg);
  if (!s) return Zlyhanie(s.error());
  if (pocuva) pocuva();
  return (*s)->Obsluhuj();
}

}  // namespace brevlin
