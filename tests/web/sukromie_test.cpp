// The privacy route against the real server on 127.0.0.1 and a real store,
// and the audit texts of privacy changes.
#include "web/sukromie.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "pomocky.h"
#include "security/sukromie.h"
#include "store/audit.h"
#include "store/store.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

// A store with an audit table, a config.json with the privacy section of the
// case, the live privacy object made from it, and the server without a
// password (the acting user is then the client address).
class SukromieWeb : public ::testing::Test {
protected:
  void Priprav(const SukromieConfig& sukromie) {
    web.Zastav();
    store.reset();
    dir = std::make_unique<test::DocasnyPriecinok>();
    auto s = OpenStore(*dir / "brevlin.db");
    ASSERT_TRUE(s.has_value()) << s.error().text();
    store = std::move(*s);
    Config cfg;
    cfg.Language = "sk";
    cfg.DataDir = *dir / "data";
    cfg.Sukromie = sukromie;
    ASSERT_TRUE(ulozConfig(*dir / "config.json", cfg).has_value());
    zive = NoveSukromie(sukromie, nullptr);
    WebObjekty o;
    o.cfgPath = *dir / "config.json";
    o.cfg = cfg;
    o.store = store.get();
    o.sukromie = zive;
    web.Spusti(o);
  }
  SukromieConfig VSubore() {
    auto n = loadConfig(*dir / "config.json");
    EXPECT_FALSE(n.chyba);
    return n.hodnota.Sukromie;
  }
  std::vector<AuditZaznam> Audit() { return store->AuditZaznamy(100).value_or(std::vector<AuditZaznam>{}); }

  std::unique_ptr<test::DocasnyPriecinok> dir;
  std::unique_ptr<Store> store;
  std::shared_ptr<Sukromie> zive;
  test::ZivyWeb web;
};

bool Rovnake(const SukromieConfig& a, const SukromieConfig& b) {
  return a.MaskovatCislic == b.MaskovatCislic && a.MaskovatVsetkym == b.MaskovatVsetkym &&
         a.LinkyPomoci == b.LinkyPomoci;
}

struct PripadUlozenia {
  const char* nazov;
  SukromieConfig predtym;
  std::string telo;
  int status;
  std::string odpoved;   // the whole answer body
  SukromieConfig potom;  // in the file and live
  std::string detail;    // the audit row's detail; empty: no row
};

TEST_F(SukromieWeb, APostSavesTheSectionAppliesItLiveAndAuditsWhatChanged) {
  const SukromieConfig dveLinky{3, false, {"0800116111", "116123"}};
  const std::vector<PripadUlozenia> pripady = {
      {"a digit count of 5 is refused", dveLinky, R"({"maskovat_cislic":5})", 400,
       "Maskovať sa dajú 0, 3 alebo 4 posledné číslice.\n", dveLinky, ""},
      {"a prefix with a blank inside is refused by name",
       {},
       R"({"maskovat_cislic":3,"linky_pomoci":["+421 2","0800"]})",
       400,
       "Predvoľba „+421 2“ nie je telefónne číslo.\n",
       {},
       ""},
      {"a prefix that is only a plus is refused",
       {},
       R"({"linky_pomoci":["0800"," + "]})",
       400,
       "Predvoľba „+“ nie je telefónne číslo.\n",
       {},
       ""},
      {"prefixes are trimmed and repeats dropped, a leading plus kept",
       {},
       R"({"maskovat_cislic":4,"linky_pomoci":["+421800"," 421800 ","421800",""]})",
       200,
       "{\"ok\":true}\n",
       {4, false, {"+421800", "421800"}},
       "maskovat_cislic: 0 -> 4; linky_pomoci: [] -> [+421800 421800]"},
      {"a key left out counts as empty, and each change is named",
       dveLinky,
       R"({"maskovat_vsetkym":true})",
       200,
       "{\"ok\":true}\n",
       {0, true, {}},
       "maskovat_cislic: 3 -> 0; maskovat_vsetkym: false -> true; linky_pomoci: [0800116111 116123] -> []"},
      {"the same settings again write no audit row", dveLinky,
       R"({"maskovat_cislic":3,"maskovat_vsetkym":false,"linky_pomoci":["0800116111","116123"]})", 200,
       "{\"ok\":true}\n", dveLinky, ""},
      {"a body that is not JSON", dveLinky, "{maskovat", 400, "", dveLinky, ""},
      {"a digit count that is not a whole number", dveLinky, R"({"maskovat_cislic":3.5})", 400, "", dveLinky, ""},
      {"a prefix list that is not a list of texts", dveLinky, R"({"linky_pomoci":[800]})", 400, "", dveLinky, ""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    Priprav(p.predtym);
    auto o = web.Ziadaj("/api/sukromie", "POST", p.telo);
    EXPECT_EQ(o.status, p.status) << o.telo;
    if (p.odpoved.empty()) {
      EXPECT_EQ(o.telo.rfind("Chybný formát požiadavky: ", 0), 0u) << o.telo;
    } else {
      EXPECT_EQ(o.telo, p.odpoved);
    }
    EXPECT_TRUE(Rovnake(VSubore(), p.potom));
    EXPECT_TRUE(Rovnake(zive->Nastavenie(), p.potom));
    auto a = Audit();
    if (p.detail.empty()) {
      EXPECT_TRUE(a.empty());
    } else {
      ASSERT_EQ(a.size(), 1u);
      EXPECT_EQ(a[0].Co, "sukromie");
      EXPECT_EQ(a[0].Detail, p.detail);
      EXPECT_EQ(a[0].Kto, "bez prihlásenia (127.0.0.1)");
      EXPECT_EQ(a[0].IP, "127.0.0.1");
    }
  }
}

TEST_F(SukromieWeb, GetShowsTheLiveSettingsAndTheNewestTwentyAuditRowsOfEveryArea) {
  Priprav({});
  auto o = web.Ziadaj("/api/sukromie");
  ASSERT_EQ(o.status, 200) << o.telo;
  json j = json::parse(o.telo);
  EXPECT_EQ(j, json::parse(R"({"maskovat_cislic":0,"maskovat_vsetkym":false,"linky_pomoci":null,"audit":[]})"));

  for (int i = 1; i <= 25; ++i) {
    AuditZaznam a;
    a.Kedy = test::Kedy("2026-03-01T10:00:00+01:00");
    a.Kto = "spravca";
    a.IP = "10.0.0.5";
    a.Co = i % 3 == 0 ? "bezpecnost" : (i % 3 == 1 ? "predaj" : "klapky");
    a.Detail = "zmena " + std::to_string(i);
    ASSERT_TRUE(store->ZapisAudit(a).has_value());
  }
  zive->Nastav({4, true, {"116111"}});
  j = json::parse(web.Ziadaj("/api/sukromie").telo);
  EXPECT_EQ(j["maskovat_cislic"], 4);
  EXPECT_EQ(j["maskovat_vsetkym"], true);
  EXPECT_EQ(j["linky_pomoci"], json::parse(R"(["116111"])"));
  ASSERT_EQ(j["audit"].size(), 20u);
  EXPECT_EQ(j["audit"][0], json::parse(R"({"kedy":"2026-03-01T10:00:00+01:00","kto":"spravca","ip":"10.0.0.5",
                                           "co":"predaj","detail":"zmena 25"})"));
  EXPECT_EQ(j["audit"][19]["detail"], "zmena 6");
}

TEST_F(SukromieWeb, RefusedRequestsChangeNothing) {
  struct Pripad {
    const char* nazov;
    std::string metoda;
    std::string typ;
    int status;
    std::string odpoved;
  };
  const std::vector<Pripad> pripady = {
      {"another method", "PUT", "application/json", 405, "Nepodporovaná metóda\n"},
      {"a body that is not JSON by its type", "POST", "text/plain", 415, "Očakáva sa Content-Type: application/json\n"},
  };
  const SukromieConfig predtym{3, false, {"116111"}};
  Priprav(predtym);
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    auto o = web.Ziadaj("/api/sukromie", p.metoda, R"({"maskovat_cislic":4})", p.typ);
    EXPECT_EQ(o.status, p.status) << o.telo;
    EXPECT_EQ(o.telo, p.odpoved);
    if (p.status == 405) {
      EXPECT_EQ(o.Hlavicka("allow"), "POST");
    }
    EXPECT_TRUE(Rovnake(VSubore(), predtym));
    EXPECT_TRUE(Rovnake(zive->Nastavenie(), predtym));
  }
  EXPECT_TRUE(Audit().empty());

  // A file that cannot be read again: 500 with its text, the live settings
  // stay and no audit row is written.
  ASSERT_EQ(std::rename((*dir / "config.json").c_str(), (*dir / "config.bak").c_str()), 0);
  ASSERT_EQ(::symlink((*dir / "chyba.json").c_str(), (*dir / "config.json").c_str()), 0);
  auto o = web.Ziadaj("/api/sukromie", "POST", R"({"maskovat_cislic":4})");
  EXPECT_EQ(o.status, 500) << o.telo;
  EXPECT_FALSE(o.telo.empty());
  EXPECT_TRUE(Rovnake(zive->Nastavenie(), predtym));
  EXPECT_TRUE(Audit().empty());
}

struct PripadKlapiek {
  const char* nazov;
  std::vector<ExtNameRow> stare;
  std::vector<ExtNameRow> nove;
  std::string popis;
};

TEST(PrivacyAuditText, NamesEveryChangedExtensionLevelAndNothingElse) {
  const std::vector<PripadKlapiek> pripady = {
      {"a new level and a dropped discreet extension",
       {{"101", "Anna", "", 0, ""}, {"102", "Boris", "", 0, "diskretna"}},
       {{"101", "Anna", "", 0, "skryta"}},
       "klapka 101: sukromie \"\" -> \"skryta\"; klapka 102: sukromie \"diskretna\" -> zrusena"},
      {"an extension not stored before",
       {},
       {{"200", "", "", 0, "diskretna"}},
       "klapka 200: sukromie \"\" -> \"diskretna\""},
      {"levels are normalised before they are compared",
       {{"101", "", "", 0, "skryta"}, {"102", "", "", 0, "diskretna"}},
       {{"101", "", "", 0, " Skryta "}, {"102", "", "", 0, "neznama"}},
       "klapka 102: sukromie \"diskretna\" -> \"\""},
      {"names, departments and limits are no privacy change",
       {{"101", "Anna", "A", 5, "diskretna"}},
       {{"101", "Hana", "B", 9, "diskretna"}},
       ""},
      {"a dropped extension without a level says nothing", {{"101", "Anna", "", 0, ""}}, {}, ""},
      {"extensions are compared exactly, without trimming",
       {{"101", "", "", 0, "skryta"}},
       {{" 101", "", "", 0, "skryta"}},
       "klapka  101: sukromie \"\" -> \"skryta\"; klapka 101: sukromie \"skryta\" -> zrusena"},
      {"the new rows' order is kept",
       {},
       {{"300", "", "", 0, "skryta"}, {"100", "", "", 0, "diskretna"}},
       "klapka 300: sukromie \"\" -> \"skryta\"; klapka 100: sukromie \"\" -> \"diskretna\""},
  };
  for (const auto& p : pripady) {
    std::map<std::string, ExtNameRow, PoradieKlapiek> stare;
    for (const auto& r : p.stare) stare[r.Ext] = r;
    EXPECT_EQ(popisZmienKlapiek(stare, p.nove), p.popis) << p.nazov;
  }
}

}  // namespace
}  // namespace brevlin
