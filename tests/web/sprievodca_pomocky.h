#pragma once
// What the setup wizard's tests share: a temporary installation with its
// own autostart, requests to the setup-mode server on a task of its own,
// the running program's registration on a real server, and the readings of
// an answer and of a protected secret.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/extnames.h"
#include "core/prenastavenie.h"
#include "core/secret.h"
#include "klient.h"
#include "pomocky.h"
#include "web/heslo.h"
#include "web/setup.h"
#include "windows/crontab.h"
#include "windows/zaznam_spustania.h"
#include "zastupca_crontabu.h"

namespace brevlin::sprievodca_test {

using json = nlohmann::json;
using test::Odozva;
using test::Posli;
using test::Ziadost;

// ---- a temporary installation ----

inline std::string TestovaciHash(const std::string& heslo) {
  auto h = ZahashujHeslo(heslo, 1000);
  return h ? *h : std::string();
}

// A folder with config.json, the autostart of the test's own XDG folder and
// a crontab stand-in.
struct Instalacia {
  Instalacia() {
    crontab = platforma::NovyCrontab(test::ZastupcaCrontabu(dir.cesta()));
    spustanie = SluzbySpustania{&platforma::ZaznamSpustaniaSystemu(), crontab.get(),
                                [] { return std::string("/opt/brevlin/brevlin"); }};
    ::mkdir((dir / "data").c_str(), 0755);
  }
  std::string Cfg() const { return dir / "config.json"; }
  void ZapisCfg(const json& j) const { test::Zapis(Cfg(), j.dump(2)); }
  json CitajCfg() const { return json::parse(test::Precitaj(Cfg())); }
  Config Nacitany() const {
    auto n = loadConfig(Cfg());
    EXPECT_FALSE(n.chyba.has_value()) << (n.chyba ? n.chyba->text() : "");
    return n.hodnota;
  }

  test::DocasnyPriecinok dir;
  std::unique_ptr<platforma::Planovac> crontab;
  SluzbySpustania spustanie;
};

inline Ziadost Get(const std::string& url, std::vector<std::string> hlavicky = {}) {
  Ziadost z;
  z.url = url;
  z.hlavicky = std::move(hlavicky);
  return z;
}

inline Ziadost PostJSON(const std::string& url, const std::string& telo, std::vector<std::string> hlavicky = {}) {
  Ziadost z;
  z.url = url;
  z.metoda = "POST";
  z.telo = telo;
  z.hlavicky = std::move(hlavicky);
  z.hlavicky.push_back("Content-Type: application/json");
  return z;
}

// The setup-mode server on a port of its own, served on a task.
class SetupNaPozadi {
public:
  SetupNaPozadi(const Instalacia& i, Config cfg, MoznostiSetupu m = {}) {
    cfg.Listen = "127.0.0.1:0";
    if (cfg.DataDir == "data") cfg.DataDir = i.dir / "data";
    m.spustanie = i.spustanie;
    if (!m.brzda) m.brzda = &brzda_;
    auto s = SetupServer::Otvor(i.Cfg(), cfg, std::move(m));
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server_ = std::move(*s);
    vlakno_ = std::thread([this] {
      auto r = server_->Obsluhuj();
      std::lock_guard g(mu_);
      skoncil_ = true;
      if (!r) koniec_ = r.error().text();
    });
  }
  ~SetupNaPozadi() {
    if (vlakno_.joinable()) {
      // A server that was not saved into is ended by a save of nothing: the
      // test is over, the file no longer matters.
      server_->Zastav();
      vlakno_.join();
    }
  }
  std::string Url(const std::string& cesta) const {
    return "http://127.0.0.1:" + std::to_string(server_->Port()) + cesta;
  }
  bool Skoncil() {
    std::lock_guard g(mu_);
    return skoncil_;
  }
  // Waits for the end of serving (only a hang reaches the bound).
  std::string Koniec() {
    if (vlakno_.joinable()) vlakno_.join();
    std::lock_guard g(mu_);
    return koniec_;
  }
  SetupServer& server() { return *server_; }

private:
  BrzdaPrihlasenia brzda_;
  std::unique_ptr<SetupServer> server_;
  std::thread vlakno_;
  std::mutex mu_;
  bool skoncil_ = false;
  std::string koniec_;
};

inline std::string Text(std::string_view kluc, std::string_view jazyk = "sk") { return T(jazyk, kluc); }

inline std::string ChybaZ(const Odozva& o) {
  auto j = json::parse(o.telo, nullptr, false);
  if (!j.is_object() || !j.contains("chyba")) return "<no JSON error: " + o.telo + ">";
  EXPECT_EQ(j.value("ok", true), false);
  return j["chyba"].get<std::string>();
}

// ---- the save ----

// The running program's registration on a real server: no done signal, a
// reload signal.
class BeziaciProgram {
public:
  explicit BeziaciProgram(const Instalacia& i, std::shared_ptr<ExtNameStore> names = nullptr) {
    KontextSprievodcu k;
    k.cfgPath = i.Cfg();
    k.zmena = zmena;
    k.names = std::move(names);
    k.brzda = &brzda_;
    k.spustanie = i.spustanie;
    RegistrujSetup(smerovac_, k);
    NastaveniaServera n;
    n.Adresa = "127.0.0.1:0";
    auto s = WebServer::Otvor(n);
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server_ = std::move(*s);
    vlakno_ = std::thread([this] {
      auto r = server_->Obsluhuj([this](const Poziadavka& poziadavka, Odpoved& w) { smerovac_.Obsluz(poziadavka, w); });
      (void)r;
    });
  }
  ~BeziaciProgram() {
    if (server_) server_->Zastav();
    if (vlakno_.joinable()) vlakno_.join();
  }
  std::string Url(const std::string& cesta) const {
    return "http://127.0.0.1:" + std::to_string(server_->Port()) + cesta;
  }
  Odozva Uloz(const std::string& telo) { return Posli(PostJSON(Url("/api/setup/ulozit"), telo)); }
  // The same request answered on this thread, as a handler task would.
  Odpoved UlozTu(const std::string& telo) {
    Poziadavka r;
    r.Metoda = "POST";
    r.Cesta = "/api/setup/ulozit";
    r.Hlavicky_ = {{"Host", "localhost:8088"}, {"Content-Type", "application/json"}};
    r.VzdialenaAdresa = "127.0.0.1:50000";
    r.Telo = telo;
    Odpoved w;
    smerovac_.Obsluz(r, w);
    return w;
  }

  std::shared_ptr<Prenastavenie> zmena = NovePrenastavenie();

private:
  BrzdaPrihlasenia brzda_;
  Smerovac smerovac_;
  std::unique_ptr<WebServer> server_;
  std::thread vlakno_;
};

inline std::string Odsifruj(const std::string& s) {
  EXPECT_TRUE(IsEncrypted(s)) << s;
  auto p = DecryptSecret(s);
  return p ? *p : "<" + p.error().text() + ">";
}

}  // namespace brevlin::sprievodca_test
