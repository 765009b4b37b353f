#pragma once
// What the report scheduler's tests share: the real SMTP server (aiosmtpd)
// with a fixed clock, the captured log and the store the scheduler reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "base/retazce.h"
#include "billing/fakturacia.h"
#include "billing/rating.h"
#include "billing/zostavy.h"
#include "cesty_testov.h"
#include "core/csv.h"
#include "core/i18n.h"
#include "core/log.h"
#include "fakturacia_pomocky.h"
#include "smtp_pomocky.h"
#include "sprava_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace zostavy_pomocky {

class ZachytLogu : public ZapisovacLogu {
public:
  Hotovo Zapis(std::string_view riadok) override {
    std::lock_guard z(mu_);
    riadky_.emplace_back(riadok);
    return {};
  }
  bool Obsahuje(const std::string& text) const {
    std::lock_guard z(mu_);
    return std::any_of(riadky_.begin(), riadky_.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  }
  std::vector<std::string> Riadky() const {
    std::lock_guard z(mu_);
    return riadky_;
  }

private:
  mutable std::mutex mu_;
  std::vector<std::string> riadky_;
};

// Points the process logger at a capture for the life of the object.
struct LogTestu {
  std::shared_ptr<ZachytLogu> log = std::make_shared<ZachytLogu>();
  LogTestu() { logovanie::NastavZapisovac(log); }
  ~LogTestu() { logovanie::NastavZapisovac(nullptr); }
};

inline std::vector<ZaznamCSV> CSV(const std::string& obsah) {
  EXPECT_TRUE(ZacinaNa(obsah, "\xEF\xBB\xBF"));
  auto z = CitajCSV(obsah, {.oddelovac = ';', .komentar = '\0', .orezUvod = false});
  EXPECT_TRUE(z.has_value()) << (z ? "" : z.error().text());
  return z.value_or(std::vector<ZaznamCSV>{});
}

inline double Suma(const std::string& pole) {
  auto v = parseNum(pole);
  EXPECT_TRUE(v.has_value()) << pole;
  return v.value_or(0);
}

}  // namespace zostavy_pomocky
using namespace zostavy_pomocky;

class Zostavy : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    names = std::make_shared<ExtNameStore>(dir / "klapky.csv", dir / "skupiny.csv");
    Hotovo h = names->Replace({
        {.Ext = "101", .Name = "Novák", .Skupina = "Sklad", .Limit = 0},
        {.Ext = "102", .Name = "Hrubá", .Skupina = "Vedenie", .Limit = 50},
        {.Ext = "103", .Name = "Tajná", .Skupina = "Vedenie", .Limit = 50},
        {.Ext = "104", .Name = "Mráz", .Skupina = "Sklad", .Limit = 50},
        {.Ext = "105", .Name = "Bez limitu", .Skupina = "", .Limit = 0},
    });
    ASSERT_TRUE(h) << h.error().text();
  }

  Config Nastavenie(int port) const {
    Config cfg;
    cfg.SMTP.Host = "127.0.0.1";
    cfg.SMTP.Port = port;
    cfg.SMTP.Zabezpecenie = "none";
    cfg.SMTP.From = "brevlin@firma.sk";
    cfg.Zostavy.Zapnute = true;
    cfg.Zostavy.Prijemcovia = {"uctovnik@firma.sk; sef@firma.sk", " "};
    return cfg;
  }

  ZdrojeZostav Zdroje(const Config& cfg) {
    ZdrojeZostav z;
    z.cfg = cfg;
    z.store = store.get();
    z.names = names;
    z.stav = stav;
    z.hodiny = [this] { return teraz; };
    // The calls of extension 103 are hidden from call lists, and the last
    // three digits of every dialled number masked.
    z.sukromie = [](const std::vector<Call>& h) {
      std::vector<Call> o;
      for (Call c : h) {
        if (c.Ext == "103") continue;
        if (c.Direction == "out" && c.Dst.size() > 3) c.Dst = c.Dst.substr(0, c.Dst.size() - 3) + "xxx";
        o.push_back(std::move(c));
      }
      return o;
    };
    return z;
  }

  void Vloz(std::vector<Call> hovory) {
    for (auto& c : hovory) c.UniqueID = "t-" + std::to_string(++poradie_);
    VysledokVkladania v = store->InsertCalls(hovory);
    ASSERT_FALSE(v.chyba) << v.chyba->text();
    ASSERT_EQ(v.hodnota.vlozenych, static_cast<std::int64_t>(hovory.size()));
  }

  static std::vector<PrijataSprava> Spravy(const TestovaciSMTPServer& server) {
    std::vector<PrijataSprava> o;
    for (const auto& u : Druhu(server.Udalosti(), "sprava")) o.push_back(Rozober(u));
    return o;
  }

  static TestovaciSMTPServer::Volby Server(int port = 0) {
    TestovaciSMTPServer::Volby v{.mod = "plain"};
    v.port = port;
    return v;
  }

  DocasnyPriecinok dir;
  Certifikat cert;  // the plain server reads none
  std::unique_ptr<Store> store;
  std::shared_ptr<ExtNameStore> names;
  std::shared_ptr<StavPosty> stav = std::make_shared<StavPosty>();
  Cas teraz;
  LogTestu log;

private:
  int poradie_ = 0;
};
