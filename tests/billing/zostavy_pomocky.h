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

namespace {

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

std::vector<ZaznamCSV> CSV(const std::string& obsah) {
  EXPECT_TRUE(ZacinaNa(obsah, "\xEF\xBB\xBF"));
  auto z = CitajCSV(obsah, {.oddelovac = ';', .komentar = '\0', .orezUvod = false});
  EXPECT_TRUE(z.has_value()) << (z ? "" : z.error().text());
  return z.value_or(std::vector<ZaznamCSV>{});
}

double Suma(const std::string& pole) {
  auto v = parseNum(pole);
  EXPECT_TRUE(v.has_value()) << pole;
  return v.value_or(0);
}

}  // namespace

TEST(UzavreteObdobie, PeriodAndMarkerDueAtAGivenTime) {
  struct Pripad {
    const char* kedy;
    int zaciatok;
    const char* teraz;
    const char* od;  // empty: nothing due
    const char* po;
    const char* znacka;
  };
  const Pripad pripady[] = {
      // Monthly: the billing period before the current one.
      {"", 1, "2026-03-01T00:30:00+01:00", "2026-02-01T00:00:00+01:00", "2026-03-01T00:00:00+01:00", "m:2026-02-01"},
      {"mesacne", 1, "2026-03-31T23:59:59+02:00", "2026-02-01T00:00:00+01:00", "2026-03-01T00:00:00+01:00",
       "m:2026-02-01"},
      {"", 1, "2026-01-10T12:00:00+01:00", "2025-12-01T00:00:00+01:00", "2026-01-01T00:00:00+01:00", "m:2025-12-01"},
      {"", 15, "2026-03-03T12:00:00+01:00", "2026-01-15T00:00:00+01:00", "2026-02-15T00:00:00+01:00", "m:2026-01-15"},
      {"", 15, "2026-03-15T00:00:00+01:00", "2026-02-15T00:00:00+01:00", "2026-03-15T00:00:00+01:00", "m:2026-02-15"},
      {"", 31, "2026-03-03T12:00:00+01:00", "2026-02-01T00:00:00+01:00", "2026-03-01T00:00:00+01:00", "m:2026-02-01"},
      // Weekly: on Mondays the week before, Monday to Sunday.
      {"tyzdenne", 1, "2026-03-09T07:00:00+01:00", "2026-03-02T00:00:00+01:00", "2026-03-09T00:00:00+01:00",
       "t:2026-03-02"},
      {"TyzdeNNE", 1, "2026-03-09T00:00:00+01:00", "2026-03-02T00:00:00+01:00", "2026-03-09T00:00:00+01:00",
       "t:2026-03-02"},
      {"tyzdenne", 1, "2026-03-08T23:59:59+01:00", "", "", ""},
      {"tyzdenne", 1, "2026-03-10T07:00:00+01:00", "", "", ""},
      // The week in which summer time begins has one hour less.
      {"tyzdenne", 1, "2026-03-30T09:00:00+02:00", "2026-03-23T00:00:00+01:00", "2026-03-30T00:00:00+02:00",
       "t:2026-03-23"},
      // Not trimmed: with a blank around it the word means monthly.
      {" tyzdenne", 1, "2026-03-10T07:00:00+01:00", "2026-02-01T00:00:00+01:00", "2026-03-01T00:00:00+01:00",
       "m:2026-02-01"},
  };
  for (const auto& p : pripady) {
    Config cfg;
    cfg.Zostavy.Kedy = p.kedy;
    cfg.BillingStartDay = p.zaciatok;
    ObdobieZostavy o = uzavreteObdobie(cfg, Kedy(p.teraz));
    SCOPED_TRACE(std::string(p.kedy) + " " + p.teraz);
    EXPECT_EQ(o.znacka, p.znacka);
    if (std::string(p.od).empty()) continue;
    EXPECT_EQ(FormatujRFC3339(o.od.Lokalne()), p.od);
    EXPECT_EQ(FormatujRFC3339(o.po.Lokalne()), p.po);
  }
}

TEST(Nezname, ListsConfiguredNamesThatAreNoAttachment) {
  EXPECT_EQ(Nezname({"klapky", " Hovory ", "", "  ", "faktury", "Klapky", " xls"}),
            (std::vector<std::string>{"faktury", "xls"}));
  EXPECT_TRUE(Nezname({}).empty());
  EXPECT_TRUE(Nezname(ZnameZostavy).empty());
}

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
