// The status block and the extension editor against the real server and
// store: an empty store, the lists with deleted calls, the connection, mail
// and security parts, and the editor's rows, audit and refusals.
#include "web/info.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "core/zostavenie.h"
#include "security/fraud_store.h"
#include "server_webu.h"
#include "verzia.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using test::Hovor;

class Info : public test::WebSoStore {
protected:
  Info() { schema = pripravFraudSchemu; }
};

TEST_F(Info, AnEmptyStoreStillAnswersEveryPart) {
  cfg.PBXType = "yeastar";
  cfg.Currency = "";
  Spusti();
  json j = Json("/api/info");
  EXPECT_EQ(j["version"], kVerzia);
  EXPECT_EQ(j["build_date"], BuildDate());
  EXPECT_EQ(j["currency"], "EUR");  // the language's own when none is configured
  EXPECT_EQ(j["language"], "en");
  EXPECT_EQ(j["pbx"], "yeastar");
  EXPECT_EQ(j["pbx_nazov"], "Yeastar P-Series");
  EXPECT_EQ(j["pricelist"], "");
  EXPECT_EQ(j["cenniky"], (json{{"predvoleny", ""}, {"linky", ""}, {"linky_s_cennikom", json::array()}}));
  EXPECT_EQ(j["extensions"], json::array());
  EXPECT_EQ(j["trunks"], json::array());
  EXPECT_EQ(j["skupiny"], json::array());
  EXPECT_EQ(j["connection"], json::object());
  EXPECT_EQ(j["predaj_zapnuty"], false);
  EXPECT_EQ(j["posta"], (json{{"zapnute", false}}));
  EXPECT_EQ(j["bezpecnost"], (json{{"zapnuta", true}, {"aktivnych", 0}, {"pravidlo", ""}, {"zablokovane", nullptr}}));
  // Any method.
  EXPECT_EQ(Ziadaj("/api/info", "DELETE").status, 200);
}

TEST_F(Info, ALongImportCatchingUpIsShownAndTheWizardIsOfferedToThisComputer) {
  stav = std::make_shared<StavPripojenia>();
  stav->Uspech("FreePBX", test::Kedy("2026-03-10T11:00:00+01:00"));
  stav->Dohana(StavPripojenia::Dohananie{test::Kedy("2025-12-10T11:00:00+01:00"),
                                         test::Kedy("2026-01-05T17:42:10+01:00"), 120000});
  Spusti();
  json j = Json("/api/info");
  EXPECT_EQ(j["connection"]["dohana"],
            (json{{"od", "2025-12-10T11:00:00+01:00"}, {"den", "2026-01-05T17:42:10+01:00"}, {"hovorov", 120000}}));
  // The client is on this computer and names it: the wizard answers it.
  EXPECT_EQ(j["sprievodca"], true);

  // Caught up: the part is gone.
  stav->Dohana(std::nullopt);
  j = Json("/api/info");
  EXPECT_FALSE(j["connection"].contains("dohana")) << j["connection"].dump();
}

TEST_F(Info, TheListsTheConnectionTheMailAndTheGuardAreShown) {
  test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n100;Anna;;\n");
  test::Zapis(dir / "skupiny.csv", "klapka;skupina\n100;Sklad\n");
  cfg.Bezpecnost.Vypnute = true;
  cfg.Zostavy.Zapnute = true;
  cfg.Zostavy.Kedy = "mesacne";
  cfg.SMTP.Host = " smtp.example ";
  cennik = "sk_vzor";
  stav = std::make_shared<StavPripojenia>();
  stav->Uspech("Yeastar", test::Kedy("2026-03-10T11:00:00+01:00"));
  posta = std::make_shared<StavPosty>();
  posta->Uspech(2, test::Kedy("2026-03-01T08:00:00+01:00"));
  Call b = Hovor(
      {.uid = "b", .ext = "20", .start = "2026-03-02T10:00:00+01:00", .cost = 0.1, .dst_name = "Mobil", .trunk = "O2"});
  b.Trunk = "T-Com";
  Call zmazany = Hovor({.uid = "z",
                        .ext = "300",
                        .start = "2026-03-02T11:00:00+01:00",
                        .cost = 0.1,
                        .dst_name = "Mobil",
                        .trunk = "O2"});
  zmazany.Trunk = "Zmazana";
  Spusti({Hovor({.uid = "a",
                 .ext = "100",
                 .start = "2026-03-02T09:00:00+01:00",
                 .cost = 0.1,
                 .dst_name = "Mobil",
                 .trunk = "O2"}),
          b, zmazany,
          Hovor({.uid = "a2",
                 .ext = "100",
                 .start = "2026-03-02T12:00:00+01:00",
                 .dst_name = "Mobil",
                 .trunk = "O2",
                 .direction = "in"})});
  CallFilter f;
  f.From = test::Kedy("2026-03-01T00:00:00+01:00");
  f.To = test::Kedy("2026-04-01T00:00:00+02:00");
  f.Ext = "300";
  ASSERT_EQ(store->ZmazHovory(f, "test").value_or(-1), 1);
  FraudIncident i;
  i.Pravidlo = "P3";
  i.Vznik = i.Zaciatok = i.Posledny = test::Kedy("2026-03-09T10:00:00+01:00");
  i.Klapky = "100";
  ASSERT_TRUE(ZalozIncident(*store, i).has_value());
  FraudBlokovanie blok;
  blok.Ext = "100";
  blok.Pravidlo = "P3";
  blok.IncidentID = 1;
  blok.Druh = "brevlin";
  blok.Zablokovane = test::Kedy("2026-03-09T10:01:00+01:00");
  ASSERT_TRUE(ZapisBlokovanie(*store, blok).has_value());
  blok.Ext = "20";
  blok.Druh = "uz_vypnuta";  // not the program's own block
  ASSERT_TRUE(ZapisBlokovanie(*store, blok).has_value());

  json j = Json("/api/info");
  // In extension order (the shorter number first); the deleted call's
  // extension is left out, its trunk stays.
  EXPECT_EQ(j["extensions"],
            json::parse(R"([{"ext":"20","name":"","label":"20"},{"ext":"100","name":"Anna","label":"100 – Anna"}])"));
  EXPECT_EQ(j["trunks"], (json{"O2", "T-Com", "Zmazana"}));
  EXPECT_EQ(j["skupiny"], (json{"Sklad"}));
  EXPECT_EQ(j["pricelist"], "sk_vzor");
  EXPECT_EQ(j["connection"]["ok"], true);
  EXPECT_EQ(j["connection"]["kolektor"], "Yeastar");
  EXPECT_TRUE(j["connection"].contains("posledny_import"));
  EXPECT_EQ(j["posta"]["zapnute"], true);
  EXPECT_EQ(j["posta"]["kedy"], "mesacne");
  EXPECT_EQ(j["posta"]["prijemcov"], 2);
  EXPECT_TRUE(j["posta"].contains("posledne_odoslanie"));
  EXPECT_EQ(j["bezpecnost"],
            (json{{"zapnuta", false}, {"aktivnych", 1}, {"pravidlo", "P3"}, {"zablokovane", {"100"}}}));
  PredajConfig zap;
  zap.Zapnute = true;
  predaj->Nastav(zap);
  EXPECT_EQ(Json("/api/info")["predaj_zapnuty"], true);
}

// The lists and the guard's part are kept between requests: every kind of
// change to the calls, the guard's tables or the directory must show in the
// next answer, and one request after another with nothing changed gives
// the same bytes.
TEST_F(Info, TheKeptPartsFollowEveryChangeOfTheCallsTheGuardAndTheDirectory) {
  Spusti({Hovor({.uid = "a", .ext = "100", .start = "2026-03-02T09:00:00+01:00", .dst_name = "Mobil", .trunk = "O2"})});
  sqlite3* iny = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir / "brevlin.db").c_str(), &iny, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(iny, 5000);
  auto sql = [&](const char* prikaz) {
    ASSERT_EQ(sqlite3_exec(iny, prikaz, nullptr, nullptr, nullptr), SQLITE_OK) << prikaz << sqlite3_errmsg(iny);
  };
  CallFilter marec;
  marec.From = test::Kedy("2026-03-01T00:00:00+01:00");
  marec.To = test::Kedy("2026-04-01T00:00:00+02:00");
  auto klapky = [&] {
    const json j = Json("/api/info");
    std::string v;
    for (const auto& x : j["extensions"]) v += x["ext"].get<std::string>() + "=" + x["label"].get<std::string>() + " ";
    return v;
  };
  auto blokovanie = [](const char* ext) {
    FraudBlokovanie b;
    b.Ext = ext;
    b.Pravidlo = "P3";
    b.IncidentID = 1;
    b.Druh = "brevlin";
    b.Zablokovane = test::Kedy("2026-03-09T10:01:00+01:00");
    return b;
  };
  struct Krok {
    const char* co;
    std::function<void()> zmena;
    std::string klapky;
    json linky;
    json zablokovane = nullptr;
  };
  const std::vector<Krok> kroky = {
      {"nothing yet", [] {}, "100=100 ", {"O2"}},
      {"an import",
       [&] {
         ASSERT_FALSE(store
                          ->InsertCalls(std::vector<Call>{Hovor({.uid = "b",
                                                                 .ext = "20",
                                                                 .start = "2026-03-03T09:00:00+01:00",
                                                                 .dst_name = "Mobil",
                                                                 .trunk = "T-Com"})})
                          .chyba);
       },
       "20=20 100=100 ",
       {"O2", "T-Com"}},
      {"a call deleted",
       [&] {
         CallFilter f = marec;
         f.Ext = "100";
         ASSERT_EQ(store->ZmazHovory(f, "test").value_or(-1), 1);
       },
       "20=20 ",
       {"O2", "T-Com"}},
      {"the call restored",
       [&] {
         CallFilter f = marec;
         f.Ext = "100";
         f.Zmazane = true;
         ASSERT_EQ(store->ObnovHovory(f).value_or(-1), 1);
       },
       "20=20 100=100 ",
       {"O2", "T-Com"}},
      {"another program's insert",
       [&] {
         sql("INSERT INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, "
             "trunk) VALUES ('c', '7', '7', '0903999888', 'out', '2026-03-15T09:00:00Z', 65, 60, 'ANSWERED', 0, "
             "'Orange')");
       },
       "7=7 20=20 100=100 ",
       {"O2", "Orange", "T-Com"}},
      {"another program's delete",
       [&] { sql("DELETE FROM calls WHERE unique_id = 'b'"); },
       "7=7 100=100 ",
       {"O2", "Orange"}},
      {"the directory edited",
       [&] { EXPECT_EQ(Ziadaj("/api/extnames", "POST", R"({"extensions":[{"ext":"7","name":"Eva"}]})").status, 200); },
       "7=7 – Eva 100=100 ",
       {"O2", "Orange"}},
      {"a block of the guard",
       [&] { ASSERT_TRUE(ZapisBlokovanie(*store, blokovanie("100")).has_value()); },
       "7=7 – Eva 100=100 ",
       {"O2", "Orange"},
       {"100"}},
      {"another block",
       [&] { ASSERT_TRUE(ZapisBlokovanie(*store, blokovanie("7")).has_value()); },
       "7=7 – Eva 100=100 ",
       {"O2", "Orange"},
       {"100", "7"}},
      {"another program lifts one",
       [&] { sql("UPDATE fraud_blokovania SET odblokovane = '2026-03-10T10:00:00Z' WHERE ext = '100'"); },
       "7=7 – Eva 100=100 ",
       {"O2", "Orange"},
       {"7"}},
  };
  for (const Krok& k : kroky) {
    k.zmena();
    EXPECT_EQ(klapky(), k.klapky) << k.co;
    const json j = Json("/api/info");
    EXPECT_EQ(j["trunks"], k.linky) << k.co;
    EXPECT_EQ(j["bezpecnost"]["zablokovane"], k.zablokovane) << k.co;
    EXPECT_EQ(Ziadaj("/api/info").telo, Ziadaj("/api/info").telo) << k.co;
  }
  sqlite3_close(iny);
}

// The lists that could not be read reach the page as the collection loop
// leaves them, also after the server started.
TEST_F(Info, ThePriceListsThatFailedAreShownAsTheyChange) {
  cenniky = std::make_shared<StavCennikov>();
  cenniky->Predvoleny(Chyba("C:\\Brevlin\\pricelists\\sk_vzor.csv: Path not found"), {"Orange"});
  Spusti();
  EXPECT_EQ(Json("/api/info")["cenniky"], (json{{"predvoleny", "C:\\Brevlin\\pricelists\\sk_vzor.csv: Path not found"},
                                                {"linky", ""},
                                                {"linky_s_cennikom", {"Orange"}}}));
  cenniky->Linky(Chyba("linka O2: cennik o2.csv: chybny riadok 3"));
  EXPECT_EQ(Json("/api/info")["cenniky"]["linky"], "linka O2: cennik o2.csv: chybny riadok 3");
}

class EditorKlapiek : public test::WebSoStore {
protected:
  void SetUp() override {
    test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n100;Anna;25;diskretna\n9;Ivan;;\n");
    test::Zapis(dir / "skupiny.csv", "klapka;skupina\n100;Sklad\n");
    Spusti({Hovor({.uid = "a",
                   .ext = "20",
                   .start = "2026-03-02T09:00:00+01:00",
                   .cost = 0.1,
                   .dst_name = "Mobil",
                   .trunk = "O2"}),
            Hovor({.uid = "b",
                   .ext = "100",
                   .start = "2026-03-02T10:00:00+01:00",
                   .cost = 0.1,
                   .dst_name = "Mobil",
                   .trunk = "O2"})});
  }
  static std::string Riadky(const std::string& extensions) { return R"({"extensions":)" + extensions + "}"; }
};

TEST_F(EditorKlapiek, GetGivesTheDirectoryWithTheExtensionsSeenInCalls) {
  json j = Json("/api/extnames");
  EXPECT_EQ(j["editable"], true);
  EXPECT_EQ(j["path"], dir / "klapky.csv");
  EXPECT_EQ(j["path_skupiny"], dir / "skupiny.csv");
  EXPECT_EQ(j["mena"], "EUR");
  EXPECT_EQ(j["extensions"], json::parse(R"([
      {"ext":"9","name":"Ivan","skupina":"","limit":0.0,"sukromie":""},
      {"ext":"20","name":"","skupina":"","limit":0.0,"sukromie":""},
      {"ext":"100","name":"Anna","skupina":"Sklad","limit":25.0,"sukromie":"diskretna"}])"));
}

TEST_F(EditorKlapiek, ASaveIsAuditedOnlyWhenAPrivacyLevelChanges) {
  struct Krok {
    std::string telo;
    int status;
    std::string odpoved;
    std::string audit;  // the new row; empty: none
  };
  const std::vector<Krok> kroky = {
      {Riadky(
           R"([{"ext":"100","name":"Anna B.","skupina":"Sklad","limit":25,"sukromie":"diskretna"},{"ext":"9","name":"Ivan"}])"),
       200, "{\"ok\":true,\"named\":2}\n", ""},
      {Riadky(
           R"([{"ext":"100","name":"Anna B.","sukromie":"diskretna"},{"ext":"9","name":"Ivan","sukromie":"Skryta"}])"),
       200, "{\"ok\":true,\"named\":2}\n", R"(klapka 9: sukromie "" -> "skryta")"},
      {Riadky(R"([{"ext":"20","name":"Novy"}])"), 200, "{\"ok\":true,\"named\":1}\n",
       R"(klapka 9: sukromie "skryta" -> zrusena; klapka 100: sukromie "diskretna" -> zrusena)"},
      {Riadky(R"([{"ext":"20","name":")" + std::string(61, 'x') + R"("}])"), 400, "", ""},
      {Riadky(R"([{"ext":"20","limit":"vela"}])"), 400, "", ""},
      {Riadky(R"([{"ext":"20","limit":"25,50"}])"), 400, "", ""},
      {Riadky(R"([{"ext":"20","limit":true}])"), 400, "", ""},
      {R"({"extensions":{"ext":"20"}})", 400, "", ""},
      {R"([{"ext":"20"}])", 400, "Malformed request: telo nie je objekt JSON\n", ""},
  };
  std::size_t auditov = 0;
  for (const auto& k : kroky) {
    SCOPED_TRACE(k.telo.substr(0, 120));
    auto o = Ziadaj("/api/extnames", "POST", k.telo);
    EXPECT_EQ(o.status, k.status) << o.telo;
    if (!k.odpoved.empty()) {
      EXPECT_EQ(o.telo, k.odpoved);
    }
    auto audit = Audit("klapky");
    EXPECT_EQ(audit.size(), auditov + (k.audit.empty() ? 0 : 1));
    if (!k.audit.empty() && !audit.empty()) {
      EXPECT_EQ(audit.back(), k.audit);
    }
    auditov = audit.size();
  }
  // The refused saves changed nothing.
  EXPECT_EQ(names->Name("20"), "Novy");
  EXPECT_EQ(names->Count(), 1);
  EXPECT_EQ(test::Precitaj(dir / "klapky.csv").find("xxxxxxxx"), std::string::npos);
}

TEST_F(EditorKlapiek, OtherMethodsAndContentTypesAreRefused) {
  auto o = Ziadaj("/api/extnames", "PUT", "{}");
  EXPECT_EQ(o.status, 405);
  EXPECT_EQ(o.Hlavicka("allow"), "GET, POST");
  EXPECT_EQ(o.telo, "Method not supported\n");
  o = Ziadaj("/api/extnames", "POST", std::nullopt);
  EXPECT_EQ(o.status, 415);
  EXPECT_EQ(o.telo, "Content-Type: application/json expected\n");
  o = Ziadaj("/api/extnames", "POST", "{\"extensions\":");
  EXPECT_EQ(o.status, 400);
  EXPECT_EQ(o.telo.rfind("Malformed request: ", 0), 0u) << o.telo;
}

class PoradieKlapiekWeb : public test::WebSoStore {};

// Numbers before other text, shorter numbers first, then bytewise: the
// store's own order (1000 before 101) shows in no list.
TEST_F(PoradieKlapiekWeb, EveryListOfExtensionsIsInNumberOrder) {
  test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n1004;Eva;;\nA1;Recepcia;;\n");
  const std::vector<std::string> vHovoroch = {"9", "100", "101", "1000", "1001", "0A", "A1", "B"};
  std::vector<Call> hovory;
  for (const char* ext : {"0A", "1000", "1001", "100", "101", "9", "B", "A1"}) {
    hovory.push_back(Hovor({.uid = ext, .ext = ext, .start = "2026-03-02T09:00:00+01:00", .cost = 0.5}));
  }
  Spusti(hovory);
  auto klapky = [](const json& zoznam) {
    std::vector<std::string> v;
    for (const auto& k : zoznam) v.push_back(k["ext"].get<std::string>());
    return v;
  };
  EXPECT_EQ(klapky(Json("/api/info")["extensions"]), vHovoroch);
  EXPECT_EQ(klapky(Json("/api/extnames")["extensions"]),
            (std::vector<std::string>{"9", "100", "101", "1000", "1001", "1004", "0A", "A1", "B"}));
  // Equal costs in the allocation.
  EXPECT_EQ(klapky(Json("/api/summary?from=2026-03-01&to=2026-03-31")["klapky"]), vHovoroch);
}

}  // namespace
}  // namespace brevlin
