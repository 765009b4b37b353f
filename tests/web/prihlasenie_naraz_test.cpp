// One login sent by many requests at once, when it is not remembered (after
// a restart, or after it was left alone): the running web server checks it
// once and every request gets that check's outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pomocky.h"
#include "pomocky_logu.h"
#include "prihlasenie_pomocky.h"
#include "web/heslo.h"
#include "web/server/server.h"
#include "web/web.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// The web server's handler threads: so many requests are served at once.
const int kObsluhy = NastaveniaServera{}.VlaknaObsluhy;

struct Pripad {
  const char* co;
  std::string udaje;
  int poziadaviek;
  bool zRoznychAdries;  // each request from an address of its own
  std::string status;
};

class PrihlasenieNaraz {
public:
  PrihlasenieNaraz() {
    brzda_.priOvereni = zavora_.Hak();
    WebObjekty o;
    o.cfgPath = dir_ / "config.json";
    o.cfg.AdminUser = "spravca";
    auto hash = ZahashujHeslo("Dobre-heslo1", 1000);
    EXPECT_TRUE(hash);
    o.cfg.AdminPass = hash ? *hash : std::string();
    o.cfg.DataDir = dir_ / "data";
    MoznostiWebu m;
    m.brzda = &brzda_;
    m.hodiny = [this] { return BrzdaPrihlasenia::Okamih{} + 1000h + std::chrono::seconds(posun_.load()); };
    web_.Spusti(o, std::move(m));
  }

  // Sends every request at once while the check is held, and gives back the
  // status lines once it is let go.
  std::vector<std::string> Naraz(const Pripad& p) {
    zavora_.Zavri();
    std::vector<std::unique_ptr<test::Surovy>> klienti;
    for (int i = 0; i < p.poziadaviek; ++i) {
      std::string zdroj = p.zRoznychAdries ? "127.0.0." + std::to_string(10 + i) : "127.0.0.1";
      klienti.push_back(std::make_unique<test::Surovy>(web_.Port(), zdroj.c_str()));
      EXPECT_TRUE(klienti.back()->Pripojeny()) << zdroj;
      EXPECT_TRUE(klienti.back()->Posli(test::SurovaPoziadavka("/api/neexistuje", p.udaje)));
    }
    // One check is held; every other handler waits for it, none was refused.
    EXPECT_TRUE(zavora_.CakajNaDrzane(1)) << p.co;
    const int cakajucich = std::min(p.poziadaviek, kObsluhy) - 1;
    test::CakajNa([&] { return brzda_.Pamat().Cakajucich() >= cakajucich; }, "the waiting checks");
    EXPECT_EQ(brzda_.Pamat().Cakajucich(), cakajucich) << p.co;
    for (auto& k : klienti) EXPECT_EQ(k->CitajPo("\r\n", 1ms), "") << p.co;
    zavora_.Otvor();
    std::vector<std::string> statusy;
    for (auto& k : klienti) {
      std::string o;
      EXPECT_TRUE(k->CakajNaZatvorenie(test::kDlho, &o)) << p.co;
      statusy.push_back(o.substr(0, 12));
    }
    return statusy;
  }

  test::DocasnyPriecinok dir_;
  test::Zavora zavora_;
  BrzdaPrihlasenia brzda_;
  std::atomic<std::int64_t> posun_{0};  // seconds
  test::ZivyWeb web_;
};

TEST(PrihlasenieNaraz, OneLoginSentByManyRequestsAtOnceIsCheckedOnce) {
  const Pripad pripady[] = {
      // More than the handlers: the later ones find the login remembered.
      {"the right password after the remembered login ran out", "spravca:Dobre-heslo1", 40, false, "HTTP/1.1 404"},
      // As many as the handlers, so that all wait for the one check. Each
      // counts as a failed login of its address, as if checked itself.
      {"a wrong password from many addresses", "spravca:zle", kObsluhy, true, "HTTP/1.1 401"},
  };
  for (const auto& p : pripady) {
    test::ZachytenyLog log;
    PrihlasenieNaraz w;
    long overeni = 0;
    if (p.status == "HTTP/1.1 404") {
      // Signed in once, then left alone until the memory of it ran out.
      auto o = test::SuroveZiadaj(w.web_.Port(), "127.0.0.1", "/api/neexistuje", p.udaje);
      EXPECT_EQ(o.substr(0, 12), "HTTP/1.1 404") << p.co;
      overeni = 1;
      w.posun_ += std::chrono::seconds(PamatPrihlaseni::kTrvanie).count();
    }
    auto statusy = w.Naraz(p);
    for (const auto& s : statusy) EXPECT_EQ(s, p.status) << p.co;
    EXPECT_EQ(w.brzda_.PocetOvereni(), overeni + 1) << p.co;
    EXPECT_EQ(w.brzda_.Pamat().Cakajucich(), 0) << p.co;
    EXPECT_EQ(w.brzda_.ObsadeneMiesta(), 0) << p.co;
    if (p.zRoznychAdries) {
      EXPECT_EQ(w.brzda_.PocetZaznamov(), static_cast<std::size_t>(p.poziadaviek)) << p.co;
      EXPECT_EQ(log.Pocet("(1. pokus po sebe)"), BrzdaPrihlasenia::riadkovLoguZaMinutu) << p.co;
    } else {
      // Now remembered: the next request needs no check.
      auto o = test::SuroveZiadaj(w.web_.Port(), "127.0.0.2", "/api/neexistuje", p.udaje);
      EXPECT_EQ(o.substr(0, 12), "HTTP/1.1 404") << p.co;
      EXPECT_EQ(w.brzda_.PocetOvereni(), overeni + 1) << p.co;
      EXPECT_EQ(w.brzda_.PocetZaznamov(), 0u) << p.co;
    }
  }
}

}  // namespace
}  // namespace brevlin
