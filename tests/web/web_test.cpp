// RunWeb's server against a real client on 127.0.0.1: the route table and
// its method rules, the login with the brake, the headers on every answer,
// TLS and the start warnings (the handler helpers: web_pomocky_test.cpp).
#include "web/web.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "core/log.h"
#include "klient.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "prihlasenie_pomocky.h"
#include "staticke.h"
#include "store/store.h"
#include "verzia.h"
#include "web/heslo.h"
#include "windows/instancia.h"
#include "windows/pocitac.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::Posli;
using test::SurovaPoziadavka;
using test::SuroveZiadaj;
using test::ZachytenyLog;
using test::Zavora;
using test::Ziadaj;
using test::Ziadost;

// A test hash: the full count of rounds would make every request slow.
std::string TestovaciHash(const std::string& heslo) {
  auto h = ZahashujHeslo(heslo, 1000);
  return h ? *h : std::string();
}

class Web {
public:
  // `priOvereni` runs at the start of every password check (to hold checks).
  explicit Web(Config cfg, std::function<void()> priOvereni = {}) {
    brzda_.priOvereni = std::move(priOvereni);
    cfg_ = std::move(cfg);
    if (cfg_.Listen == ":8088") cfg_.Listen = "127.0.0.1:0";
    WebObjekty o;
    o.cfgPath = dir_ / "config.json";
    if (cfg_.DataDir == "data") cfg_.DataDir = dir_ / "data";
    o.cfg = cfg_;
    MoznostiWebu m;
    m.brzda = &brzda_;
    m.hodiny = [this] { return BrzdaPrihlasenia::Okamih{} + 1000h + std::chrono::milliseconds(posunMs_.load()); };
    auto w = WebRozhranie::Otvor(o, m);
    if (!w) {
      chyba_ = w.error().text();
      return;
    }
    web_ = std::move(*w);
    vlakno_ = std::thread([this] {
      auto r = web_->Obsluhuj();
      if (!r) {
        std::lock_guard<std::mutex> g(mu_);
        koniec_ = r.error().text();
      }
    });
  }
  ~Web() {
    if (web_) web_->Zastav();
    if (vlakno_.joinable()) vlakno_.join();
  }
  std::string Url(const std::string& cesta, bool https = false) const {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(web_->Port()) + cesta;
  }
  std::string Koniec() {
    if (vlakno_.joinable()) vlakno_.join();
    std::lock_guard<std::mutex> g(mu_);
    return koniec_;
  }
  void Posun(std::chrono::milliseconds d) { posunMs_ += d.count(); }

  test::DocasnyPriecinok dir_;
  Config cfg_;
  BrzdaPrihlasenia brzda_;
  std::atomic<std::int64_t> posunMs_{0};
  std::unique_ptr<WebRozhranie> web_;
  std::thread vlakno_;
  std::string chyba_;
  std::mutex mu_;
  std::string koniec_;
};

Config SHeslom() {
  Config c;
  c.AdminUser = "spravca";
  c.AdminPass = TestovaciHash("Dobre-heslo1");
  return c;
}

void OcakavajZnacku(const test::Odozva& o, const Web& w, const std::string& co) {
  EXPECT_EQ(o.Hlavicka("x-brevlin"), platforma::ZnamkaInstancie(w.cfg_.DataDir)) << co;
  EXPECT_EQ(o.Hlavicka("x-brevlin-verzia"), kVerzia) << co;
}

// What a path that names no route answers.
void OcakavajNenajdene(const test::Odozva& o, const std::string& co) {
  EXPECT_EQ(o.status, 404) << co;
  EXPECT_EQ(o.Hlavicka("content-type"), "text/plain; charset=utf-8") << co;
  EXPECT_EQ(o.Hlavicka("x-content-type-options"), "nosniff") << co;
  EXPECT_EQ(o.telo, "404 page not found\n") << co;
}

// What a page route answers: the embedded page when the build has it.
void OcakavajStranku(const test::Odozva& o, const std::string& subor, const std::string& co) {
  auto obsah = staticke::Najdi(subor);
  if (obsah) {
    EXPECT_EQ(o.status, 200) << co;
    EXPECT_EQ(o.Hlavicka("content-type"), "text/html; charset=utf-8") << co;
    EXPECT_EQ(o.Hlavicka("cache-control"), "no-cache") << co;
    // No other page may show it in a frame.
    EXPECT_EQ(o.Hlavicka("x-frame-options"), "DENY") << co;
    EXPECT_EQ(o.Hlavicka("content-security-policy"), "frame-ancestors 'none'") << co;
    EXPECT_EQ(o.telo, std::string(*obsah)) << co;
  } else {
    EXPECT_EQ(o.status, 500) << co;
    EXPECT_EQ(o.telo, "stranka " + subor + " nie je v programe\n") << co;
  }
}

TEST(WebCesty, TheFramingBanJoinsAPolicyTheAnswerAlreadyCarries) {
  struct Pripad {
    std::optional<std::string> politika;
    std::string vysledok;
  } pripady[] = {
      {std::nullopt, "frame-ancestors 'none'"},
      {"", "frame-ancestors 'none'"},
      {"default-src 'self'", "default-src 'self'; frame-ancestors 'none'"},
      {"default-src 'self'; img-src data: ;", "default-src 'self'; img-src data:; frame-ancestors 'none'"},
      // A policy that names its own ancestors keeps them.
      {"frame-ancestors 'self'", "frame-ancestors 'self'"},
  };
  for (const auto& p : pripady) {
    Odpoved w;
    if (p.politika) w.Nastav("Content-Security-Policy", *p.politika);
    ZakazRamce(w);
    EXPECT_EQ(w.Hlavicka("Content-Security-Policy"), p.vysledok) << p.politika.value_or("(ziadna)");
    EXPECT_EQ(w.Hlavicka("X-Frame-Options"), "DENY");
  }
}

TEST(WebCesty, PagesIconsAndPathsWithoutARouteByEveryMethod) {
  ASSERT_TRUE(staticke::Najdi("favicon.svg"));
  ASSERT_TRUE(staticke::Najdi("znacka.svg"));
  Web w(Config{});
  ASSERT_EQ(w.chyba_, "");
  struct Pripad {
    std::string cesta;
    std::string subor;  // empty: not found
    bool ikona;
  } pripady[] = {
      {"/", "index.html", false},
      {"/?x=1", "index.html", false},
      {"/zostava", "zostava.html", false},
      {"/zostava?obdobie=2026-03", "zostava.html", false},
      {"/api/neexistuje", "", false},
      {"/api/calls/7", "", false},
      {"/api/", "", false},
      {"/api", "", false},
      {"/apiary", "index.html", false},
      {"/niekde/inde", "index.html", false},
      {"/index.html", "index.html", false},
      {"/favicon.svg", "favicon.svg", true},
      {"/znacka.svg", "znacka.svg", true},
  };
  for (const auto& p : pripady) {
    for (std::string metoda : {"GET", "POST", "DELETE"}) {
      auto o = Ziadaj(w.Url(p.cesta), metoda);
      std::string co = metoda + " " + p.cesta;
      ASSERT_EQ(o.kod, CURLE_OK) << co;
      OcakavajZnacku(o, w, co);
      if (p.subor.empty()) {
        OcakavajNenajdene(o, co);
      } else if (p.ikona) {
        EXPECT_EQ(o.status, 200) << co;
        EXPECT_EQ(o.Hlavicka("content-type"), "image/svg+xml") << co;
        EXPECT_EQ(o.Hlavicka("cache-control"), "public, max-age=86400") << co;
        EXPECT_EQ(o.telo, std::string(*staticke::Najdi(p.subor))) << co;
      } else {
        OcakavajStranku(o, p.subor, co);
      }
    }
  }
}

TEST(WebPrihlasenie, RightWrongAndMissingCredentials) {
  ZachytenyLog log;
  Web w(SHeslom());
  ASSERT_EQ(w.chyba_, "");
  struct Pripad {
    std::string cesta;
    std::optional<std::string> udaje;
    long status;
  } pripady[] = {
      {"/", std::nullopt, 401},
      {"/", std::string("spravca:zle"), 401},
      {"/", std::string("admin:Dobre-heslo1"), 401},
      {"/zostava", std::string("Spravca:Dobre-heslo1"), 401},
      {"/api/neexistuje", std::nullopt, 401},
      {"/favicon.svg", std::nullopt, 200},
      {"/znacka.svg", std::string("spravca:zle"), 200},
      {"/", std::string("spravca:Dobre-heslo1"), 0},  // the page (or its absence)
      {"/api/neexistuje", std::string("spravca:Dobre-heslo1"), 404},
      {"/zostava", std::string("spravca:Dobre-heslo1"), 0},
  };
  for (const auto& p : pripady) {
    w.brzda_.Uspech("127.0.0.1");  // each case on its own, without the brake
    Ziadost z;
    z.url = w.Url(p.cesta);
    z.menoHeslo = p.udaje;
    auto o = Posli(z);
    std::string co = p.cesta + " " + p.udaje.value_or("-");
    OcakavajZnacku(o, w, co);
    if (p.status == 401) {
      EXPECT_EQ(o.status, 401) << co;
      EXPECT_EQ(o.Hlavicka("www-authenticate"), "Basic realm=\"Brevlin\"") << co;
      EXPECT_EQ(o.Hlavicka("content-type"), "text/plain; charset=utf-8") << co;
      EXPECT_EQ(o.Hlavicka("x-content-type-options"), "nosniff") << co;
      EXPECT_EQ(o.telo, "Prihlásenie\n") << co;
    } else if (p.status == 200) {
      EXPECT_EQ(o.status, 200) << co;
    } else if (p.status == 404) {
      OcakavajNenajdene(o, co);
    } else {
      OcakavajStranku(o, p.cesta == "/zostava" ? "zostava.html" : "index.html", co);
    }
  }
  // Only wrong credentials count; a request without any does not.
  EXPECT_EQ(log.Pocet("Zle prihlasenie do webu z 127.0.0.1 (1. pokus po sebe)"), 3);
  EXPECT_FALSE(log.Obsahuje("Dobre-heslo1"));
}

TEST(WebPrihlasenie, TheBrakeFromTheThirdWrongPassword) {
  ZachytenyLog log;
  Web w(SHeslom());
  auto ziadaj = [&](const std::string& udaje) {
    Ziadost z;
    z.url = w.Url("/");
    if (!udaje.empty()) z.menoHeslo = udaje;
    return Posli(z);
  };
  const std::string dobre = "spravca:Dobre-heslo1", zle = "spravca:zle";
  EXPECT_EQ(ziadaj(zle).status, 401);
  w.Posun(1s);
  EXPECT_EQ(ziadaj(zle).status, 401);
  w.Posun(1s);
  EXPECT_EQ(ziadaj(zle).status, 401);
  EXPECT_TRUE(log.Obsahuje("Zle prihlasenie do webu z 127.0.0.1 (3. pokus po sebe)"));

  // Within the second after the third failure even the right password waits.
  auto o = ziadaj(dobre);
  EXPECT_EQ(o.status, 429);
  EXPECT_EQ(o.Hlavicka("retry-after"), "2");  // a wait of exactly 1 s: 1 + 1
  EXPECT_EQ(o.telo, "Priveľa neúspešných prihlásení – skúste znova o chvíľu.\n");
  OcakavajZnacku(o, w, "429");
  w.Posun(600ms);
  o = ziadaj(dobre);
  EXPECT_EQ(o.status, 429);
  EXPECT_EQ(o.Hlavicka("retry-after"), "1");  // 0.4 s left
  // Requests refused for the wait, or without credentials, change nothing.
  EXPECT_EQ(ziadaj("").status, 429);
  EXPECT_FALSE(log.Obsahuje("(4. pokus po sebe)"));

  // After the wait a fourth wrong password blocks for 2 s.
  w.Posun(400ms);
  EXPECT_EQ(ziadaj(zle).status, 401);
  o = ziadaj(dobre);
  EXPECT_EQ(o.status, 429);
  EXPECT_EQ(o.Hlavicka("retry-after"), "3");
  w.Posun(2s);
  OcakavajStranku(ziadaj(dobre), "index.html", "po cakani");
  // The success forgot the address: the next failure is the first again.
  EXPECT_EQ(ziadaj(zle).status, 401);
  EXPECT_TRUE(log.Obsahuje("Zle prihlasenie do webu z 127.0.0.1 (1. pokus po sebe)"));
  OcakavajStranku(ziadaj(dobre), "index.html", "po prvom zlyhani");
}

TEST(WebPrihlasenie, ParallelWrongLoginsFromOneAddressGetNoMoreChecksThanTheBrakeAllows) {
  ZachytenyLog log;
  Web w(SHeslom());
  ASSERT_EQ(w.chyba_, "");
  constexpr int kPocet = 50;
  std::vector<long> statusy(kPocet);
  {
    std::vector<std::jthread> vlakna;
    for (int i = 0; i < kPocet; ++i) {
      vlakna.emplace_back([&, i] {
        Ziadost z;
        z.url = w.Url("/");
        z.menoHeslo = "spravca:zle";
        statusy[i] = Posli(z).status;
      });
    }
  }
  // The clock stands still: three checks, the third sets the block, and every
  // other request waits for it.
  EXPECT_EQ(std::count(statusy.begin(), statusy.end(), 401), 3);
  EXPECT_EQ(std::count(statusy.begin(), statusy.end(), 429), kPocet - 3);
  EXPECT_EQ(log.Pocet("pokus po sebe)"), 3);
  EXPECT_TRUE(log.Obsahuje("Zle prihlasenie do webu z 127.0.0.1 (3. pokus po sebe)"));
  EXPECT_FALSE(log.Obsahuje("(4. pokus po sebe)"));
}

TEST(WebPrihlasenie, PasswordChecksFromManyAddressesRunAFewAtATimeAndTheirLinesAreSummed) {
  ZachytenyLog log;
  Config c;
  c.AdminUser = "spravca";
  auto hash = ZahashujHeslo("Dobre-heslo1", 20000);  // long enough for checks to overlap
  ASSERT_TRUE(hash);
  c.AdminPass = *hash;
  BrzdaPrihlasenia brzda;
  std::atomic<std::int64_t> posunMs{0};
  auto hodiny = [&] { return BrzdaPrihlasenia::Okamih{} + 1000h + std::chrono::milliseconds(posunMs.load()); };
  std::atomic<int> obsluzene{0};
  Handler h = ObalPrihlasenim(
      c, brzda, hodiny, [] { return NovyPrekladac("sk"); },
      [&](const Poziadavka&, Odpoved& o) {
        ++obsluzene;
        o.Status = 200;
      });
  auto ziadost = [](int i, const std::string& heslo) {
    Poziadavka r;
    r.VzdialenaAdresa = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":40000";
    r.Hlavicky_.emplace_back("Authorization", "Basic " + Base64("spravca:" + heslo));
    return r;
  };
  constexpr int kAdries = 40;
  // In waves that fit the places of waiting checks, so every one is checked.
  constexpr int kVlna = BrzdaPrihlasenia::maxCakajucichOvereni;
  for (int zaciatok = 0; zaciatok < kAdries; zaciatok += kVlna) {
    std::vector<std::jthread> vlakna;
    for (int i = zaciatok; i < std::min(kAdries, zaciatok + kVlna); ++i) {
      vlakna.emplace_back([&, i] {
        Odpoved o;
        h(ziadost(i, i == 7 ? "Dobre-heslo1" : "zle"), o);
        EXPECT_EQ(o.Status, i == 7 ? 200 : 401) << i;
      });
    }
  }
  EXPECT_EQ(obsluzene.load(), 1);
  EXPECT_EQ(brzda.PocetZaznamov(), static_cast<std::size_t>(kAdries - 1));  // every wrong one was checked
  EXPECT_GE(brzda.NajviacSucasnychOvereni(), 1);
  EXPECT_LE(brzda.NajviacSucasnychOvereni(), BrzdaPrihlasenia::maxSucasnychOvereni);

  // Five lines of the minute stand by themselves; the rest are summed with
  // the first failure of a later minute.
  EXPECT_EQ(log.Pocet("pokus po sebe)"), BrzdaPrihlasenia::riadkovLoguZaMinutu);
  EXPECT_FALSE(log.Obsahuje("dalsich"));
  posunMs += 61000;
  Odpoved o;
  h(ziadost(100, "zle"), o);
  EXPECT_EQ(o.Status, 401);
  EXPECT_EQ(log.Pocet("Zle prihlasenie do webu: dalsich 34 pokusov za minutu (nezapisane jednotlivo)"), 1);
  EXPECT_EQ(log.Pocet("pokus po sebe)"), BrzdaPrihlasenia::riadkovLoguZaMinutu + 1);
  EXPECT_TRUE(log.Obsahuje("Zle prihlasenie do webu z 10.0.0.101 (1. pokus po sebe)"));
}

TEST(WebPrihlasenie, WrongLoginsFromManyAddressesHoldNeitherTheSignedInUserNorTheIcons) {
  Zavora zavora;
  Web w(SHeslom(), zavora.Hak());
  ASSERT_EQ(w.chyba_, "");
  const int port = w.web_->Port();
  const std::string dobre = "spravca:Dobre-heslo1";
  // Signed in before the attack: one check.
  EXPECT_EQ(SuroveZiadaj(port, "127.0.0.2", "/api/neexistuje", dobre).substr(0, 12), "HTTP/1.1 404");
  EXPECT_EQ(w.brzda_.PocetOvereni(), 1);

  // Wrong passwords from many addresses, once each so that no brake strikes,
  // while the checks are held.
  zavora.Zavri();
  constexpr int kUtocnikov = 30;
  constexpr int kCakajucich = BrzdaPrihlasenia::maxCakajucichOvereni;
  std::vector<std::unique_ptr<test::Surovy>> utocnici;
  for (int i = 0; i < kUtocnikov; ++i) {
    std::string zdroj = "127.0.0." + std::to_string(10 + i);
    utocnici.push_back(std::make_unique<test::Surovy>(port, zdroj.c_str()));
    ASSERT_TRUE(utocnici.back()->Pripojeny()) << zdroj;
    ASSERT_TRUE(utocnici.back()->Posli(SurovaPoziadavka("/", "spravca:zle" + std::to_string(i))));
  }
  ASSERT_TRUE(zavora.CakajNaDrzane(BrzdaPrihlasenia::maxSucasnychOvereni));
  // Three checks run and five wait for a slot; every further request is
  // answered at once, while those checks are still held.
  std::vector<std::string> odpovede(kUtocnikov);
  int odpovedanych = 0;
  auto koniec = std::chrono::steady_clock::now() + test::kDlho;
  while (odpovedanych < kUtocnikov - kCakajucich && std::chrono::steady_clock::now() < koniec) {
    for (int i = 0; i < kUtocnikov; ++i) {
      if (odpovede[i].find("\r\n\r\n") != std::string::npos) continue;
      odpovede[i] += utocnici[i]->CitajPo("\r\n\r\n", 5ms);
      if (odpovede[i].find("\r\n\r\n") != std::string::npos) ++odpovedanych;
    }
  }
  ASSERT_EQ(odpovedanych, kUtocnikov - kCakajucich);
  // The server is busy: no attempt has failed yet.
  const std::string zaneprazdnene = NovyPrekladac("sk").T("chyba.zaneprazdnene_prihlasenie");
  for (int i = 0; i < kUtocnikov; ++i) {
    if (odpovede[i].empty()) continue;
    EXPECT_TRUE(utocnici[i]->CakajNaZatvorenie(test::kDlho, &odpovede[i]));
    const auto& o = odpovede[i];
    EXPECT_EQ(o.substr(0, 12), "HTTP/1.1 429") << o;
    EXPECT_NE(o.find("\r\nRetry-After: 1\r\n"), std::string::npos) << o;
    EXPECT_NE(o.find("\r\n\r\n" + zaneprazdnene + "\n"), std::string::npos) << o;
  }
  EXPECT_EQ(w.brzda_.ObsadeneMiesta(), kCakajucich);

  // Meanwhile the signed-in user is served without a check, also from
  // another address, and the icon without credentials; a login not yet
  // verified finds the places taken.
  EXPECT_EQ(SuroveZiadaj(port, "127.0.0.2", "/api/neexistuje", dobre).substr(0, 12), "HTTP/1.1 404");
  EXPECT_EQ(SuroveZiadaj(port, "127.0.0.200", "/api/neexistuje", dobre).substr(0, 12), "HTTP/1.1 404");
  EXPECT_EQ(SuroveZiadaj(port, "127.0.0.201", "/favicon.svg", "").substr(0, 12), "HTTP/1.1 200");
  std::string nova = SuroveZiadaj(port, "127.0.0.202", "/", "spravca:ine");
  EXPECT_EQ(nova.substr(0, 12), "HTTP/1.1 429");
  EXPECT_EQ(w.brzda_.PocetOvereni(), 1 + BrzdaPrihlasenia::maxSucasnychOvereni);

  // Set free, the held checks end as wrong logins.
  zavora.Otvor();
  for (int i = 0; i < kUtocnikov; ++i) {
    if (!odpovede[i].empty()) continue;
    std::string o;
    EXPECT_TRUE(utocnici[i]->CakajNaZatvorenie(test::kDlho, &o));
    EXPECT_EQ(o.substr(0, 12), "HTTP/1.1 401") << o;
  }
  EXPECT_EQ(w.brzda_.PocetOvereni(), 1 + kCakajucich);
  EXPECT_EQ(w.brzda_.ObsadeneMiesta(), 0);
  EXPECT_LE(w.brzda_.NajviacSucasnychOvereni(), BrzdaPrihlasenia::maxSucasnychOvereni);
}

TEST(WebPrihlasenie, AVerifiedLoginIsRememberedForMinutesUnderItsOwnPasswordOnly) {
  BrzdaPrihlasenia brzda;
  std::atomic<std::int64_t> posunMs{0};
  auto hodiny = [&] { return BrzdaPrihlasenia::Okamih{} + 1000h + std::chrono::milliseconds(posunMs.load()); };
  auto obal = [&](const std::string& heslo) {
    Config c;
    c.AdminUser = "spravca";
    c.AdminPass = TestovaciHash(heslo);
    return ObalPrihlasenim(
        c, brzda, hodiny, [] { return NovyPrekladac("sk"); }, [](const Poziadavka&, Odpoved& o) { o.Status = 200; });
  };
  Handler stare = obal("Dobre-heslo1");
  // The password changed: a wrapper of the new one beside the old.
  Handler nove = obal("Nove-heslo2");
  const std::string dobre = "spravca:Dobre-heslo1", zle = "spravca:zle", nov = "spravca:Nove-heslo2";
  struct Krok {
    const char* co;
    const Handler* h;
    std::string adresa, udaje;
    int posunSekund;
    int status;
    long overeni;  // checks run so far
  } kroky[] = {
      {"the first login is checked", &stare, "10.0.0.1", dobre, 0, 200, 1},
      {"then remembered", &stare, "10.0.0.1", dobre, 0, 200, 1},
      {"also from another address", &stare, "10.0.0.2", dobre, 0, 200, 1},
      {"a wrong password is checked", &stare, "10.0.0.3", zle, 0, 401, 2},
      {"every time", &stare, "10.0.0.3", zle, 0, 401, 3},
      {"4:59 after the check still remembered", &stare, "10.0.0.1", dobre, 299, 200, 3},
      {"in use it stays remembered past 5:00 from the check", &stare, "10.0.0.1", dobre, 299, 200, 3},
      {"5:00 after the last use checked again", &stare, "10.0.0.1", dobre, 300, 200, 4},
      {"under the new password the old login is checked", &nove, "10.0.0.4", dobre, 0, 401, 5},
      {"the new one is checked", &nove, "10.0.0.4", nov, 0, 200, 6},
      {"and remembered", &nove, "10.0.0.4", nov, 0, 200, 6},
      {"the old wrapper does not take it", &stare, "10.0.0.4", nov, 0, 401, 7},
      {"three failures of one address", &stare, "10.0.0.9", zle, 0, 401, 8},
      {"", &stare, "10.0.0.9", zle, 0, 401, 9},
      {"", &stare, "10.0.0.9", zle, 0, 401, 10},
      {"the brake holds a remembered login too", &stare, "10.0.0.9", dobre, 0, 429, 10},
      {"after the wait it passes without a check", &stare, "10.0.0.9", dobre, 2, 200, 10},
  };
  for (const auto& k : kroky) {
    posunMs += k.posunSekund * 1000;
    Poziadavka r;
    r.VzdialenaAdresa = k.adresa + ":40000";
    r.Hlavicky_.emplace_back("Authorization", "Basic " + Base64(k.udaje));
    Odpoved o;
    (*k.h)(r, o);
    EXPECT_EQ(o.Status, k.status) << k.co;
    EXPECT_EQ(brzda.PocetOvereni(), k.overeni) << k.co;
  }
  // The success after the wait forgot the address: the failures of
  // 10.0.0.3 and the last of 10.0.0.4 are left.
  EXPECT_EQ(brzda.PocetZaznamov(), 2u);
}

TEST(WebPrihlasenie, WithoutAPasswordNoLoginAndTextsInTheInterfacesLanguage) {
  Web bez(Config{});
  Ziadost z;
  z.url = bez.Url("/api/calls");
  z.menoHeslo = "hocikto:hocico";
  auto o = Posli(z);
  EXPECT_NE(o.status, 401);

  Config en = SHeslom();
  en.Language = "en";
  Web w(en);
  o = Ziadaj(w.Url("/"));
  EXPECT_EQ(o.status, 401);
  EXPECT_EQ(o.telo, "Sign in\n");
}

TEST(WebHost, WithoutAPasswordOnlyTheComputersOwnNamesAndAddressesAreServed) {
  auto mena = platforma::MenaPocitaca();
  ASSERT_FALSE(mena.empty());
  Web bez(Config{});
  ASSERT_EQ(bez.chyba_, "");
  Web s(SHeslom());
  ASSERT_EQ(s.chyba_, "");
  std::string port = std::to_string(bez.web_->Port());
  struct Pripad {
    std::string host;
    bool povoleny;
  };
  std::vector<Pripad> pripady = {
      {"127.0.0.1:" + port, true},
      {"127.0.0.1", true},
      {"192.168.1.20:8088", true},
      {"[::1]:" + port, true},
      {"[fe80::1]", true},
      {"localhost:" + port, true},
      {"LocalHost", true},
      {"localhost.:" + port, true},
      {mena.front() + ":" + port, true},
      {"rebind.example.com:" + port, false},
      {"127.0.0.1.nip.io:" + port, false},
      {"localhost.example.com", false},
      {"[::1", false},
      {"[nie-adresa]:80", false},
      {"", false},
  };
  for (const std::string& m : mena) pripady.push_back({m, true});
  for (const auto& p : pripady) {
    Ziadost z;
    z.url = bez.Url("/api/calls");
    z.hlavicky = {"Host: " + p.host};
    if (p.host.empty()) z.hlavicky = {"Host;"};  // an empty Host header
    auto o = Posli(z);
    ASSERT_EQ(o.kod, CURLE_OK) << p.host;
    if (p.povoleny) {
      EXPECT_NE(o.status, 403) << p.host;
    } else {
      EXPECT_EQ(o.status, 403) << p.host;
      EXPECT_EQ(o.Hlavicka("content-type"), "text/plain; charset=utf-8") << p.host;
      EXPECT_EQ(o.telo, T("sk", "chyba.host") + "\n") << p.host;
      OcakavajZnacku(o, bez, p.host);
    }
    // With a password any name is served: a browser sends no credentials
    // to a name a page rebound.
    z.url = s.Url("/favicon.svg");
    EXPECT_EQ(Posli(z).status, 200) << p.host;
  }
}

TEST(WebHost, TheHostOfListenIsAllowedToo) {
  const std::vector<std::string> mena = {"uctovnictvo", "uctovnictvo.firma.sk"};
  struct Pripad {
    std::string host, listen;
    bool povoleny;
  } pripady[] = {
      {"brevlin.firma.sk:8088", "brevlin.firma.sk:8088", true},
      {"BREVLIN.firma.sk", "brevlin.firma.sk:8088", true},
      {"brevlin.firma.sk:8088", ":8088", false},
      {"brevlin.firma.sk:8088", "", false},
      {"uctovnictvo:8088", ":8088", true},
      {"uctovnictvo.firma.sk:8088", ":8088", true},
      {"uctovnictvo.firma.sk.zly.sk", ":8088", false},
      {"[::1]:8088", "[::1]:8088", true},
      {"10.0.0.5", "brevlin.firma.sk:8088", true},
  };
  for (const auto& p : pripady)
    EXPECT_EQ(PovolenyHost(p.host, p.listen, mena), p.povoleny) << p.host << " / " << p.listen;
}

TEST(WebServerWeb, TheMarkIsAlsoOnTheServersOwnAnswers) {
  Web w(SHeslom());
  test::Surovy k(w.web_->Port());
  k.Posli("GET / HTTP/1.1\r\nHost: x\r\nX-Velka: " + std::string(70 * 1024, 'a') + "\r\n\r\n");
  std::string o;
  EXPECT_TRUE(k.CakajNaZatvorenie(test::kDlho, &o));
  EXPECT_EQ(o.rfind("HTTP/1.1 431 ", 0), 0u);
  EXPECT_NE(o.find("X-Brevlin: " + platforma::ZnamkaInstancie(w.cfg_.DataDir) + "\r\n"), std::string::npos);
  EXPECT_NE(o.find(std::string("X-Brevlin-Verzia: ") + kVerzia + "\r\n"), std::string::npos);

  // A handler's answer carries each header once.
  test::Surovy r(w.web_->Port());
  r.Posli("GET /favicon.svg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string a;
  EXPECT_TRUE(r.CakajNaZatvorenie(test::kDlho, &a));
  std::string hlavicky = a.substr(0, a.find("\r\n\r\n"));
  EXPECT_EQ(hlavicky.find("X-Brevlin: "), hlavicky.rfind("X-Brevlin: ")) << hlavicky;
  EXPECT_NE(hlavicky.find("X-Brevlin: "), std::string::npos);
  EXPECT_EQ(hlavicky.find("X-Brevlin-Verzia: "), hlavicky.rfind("X-Brevlin-Verzia: ")) << hlavicky;
}

TEST(WebServerWeb, ASecondServerOnTheSamePortFails) {
  Web prvy(Config{});
  Config c;
  c.Listen = "127.0.0.1:" + std::to_string(prvy.web_->Port());
  Web druhy(c);
  EXPECT_NE(druhy.chyba_.find("Address already in use"), std::string::npos) << druhy.chyba_;
}

TEST(WebServerWeb, HttpsAndTheCertificate) {
  test::DocasnyPriecinok d;
  std::string cert = d / "cert.pem", kluc = d / "kluc.pem";
  ASSERT_TRUE(test::VytvorCertifikat(cert, kluc));
  ZachytenyLog log;
  {
    Config c = SHeslom();
    c.TLSCert = cert;
    c.TLSKey = kluc;
    Web w(c);
    ASSERT_EQ(w.chyba_, "");
    Ziadost z;
    z.url = w.Url("/favicon.svg", true);
    z.ca = cert;
    auto o = Posli(z);
    ASSERT_EQ(o.kod, CURLE_OK) << curl_easy_strerror(o.kod);
    EXPECT_EQ(o.status, 200);
    OcakavajZnacku(o, w, "https");
    z.url = w.Url("/", true);
    z.menoHeslo = "spravca:zle";
    EXPECT_EQ(Posli(z).status, 401);
    EXPECT_TRUE(log.Obsahuje("Web bezi po HTTPS (certifikat " + cert + ")"));
    EXPECT_TRUE(log.Obsahuje("Web rozhranie bezi na https://localhost:0"));
  }
  {
    // A certificate without its key: plain HTTP.
    Config c = SHeslom();
    c.TLSCert = cert;
    Web w(c);
    EXPECT_EQ(Ziadaj(w.Url("/favicon.svg")).status, 200);
  }
  {
    // Files that cannot be loaded end serving with the error.
    Config c;
    c.TLSCert = d / "nie.pem";
    c.TLSKey = kluc;
    Web w(c);
    ASSERT_EQ(w.chyba_, "");
    EXPECT_EQ(w.Koniec().rfind("certifikat " + d / "nie.pem" + " sa nepodarilo nacitat", 0), 0u) << w.Koniec();
  }
}

TEST(WebVarovania, WarningsForTheNetworkThePasswordAndTls) {
  struct Pripad {
    std::string listen, heslo, cert, kluc;
    int varovanie;  // 0 none, 1 no password, 2 no TLS
  } pripady[] = {
      {":8088", "", "", "", 1},          {"0.0.0.0:8088", "", "c", "k", 1}, {"[::1]:8088", "", "", "", 1},
      {":8088", "x", "", "", 2},         {":8088", "x", "c", "", 2},        {":8088", "x", "", "k", 2},
      {":8088", "x", "c", "k", 0},       {"127.0.0.1:8088", "", "", "", 0}, {"localhost:9000", "x", "", "", 0},
      {"127.0.0.2:8088", "", "", "", 1},
  };
  for (const auto& p : pripady) {
    Config c;
    c.Listen = p.listen;
    c.AdminPass = p.heslo;
    c.TLSCert = p.cert;
    c.TLSKey = p.kluc;
    auto v = VarovaniaPristupu(c);
    std::string co = p.listen + "/" + p.heslo + "/" + p.cert + "/" + p.kluc;
    if (p.varovanie == 0) {
      EXPECT_TRUE(v.empty()) << co;
      continue;
    }
    ASSERT_EQ(v.size(), 1u) << co;
    EXPECT_EQ(v[0], p.varovanie == 1
                        ? "web je dostupny z celej siete a nie je chraneny heslom - kazdy vidi telefonne cisla. "
                          "Nastavte heslo v /setup alebo obmedzte pristup na 127.0.0.1."
                        : "web ide po nesifrovanom HTTP - heslo aj zaznamy hovorov idu sietou citatelne. Pre HTTPS "
                          "doplnte tls_cert a tls_key v config.json.")
        << co;
  }
  // Both are logged at start.
  ZachytenyLog log;
  Config c;
  c.Listen = ":0";
  Web w(c);
  EXPECT_TRUE(log.Obsahuje("UPOZORNENIE: web je dostupny z celej siete a nie je chraneny heslom"));
}

}  // namespace
}  // namespace brevlin
