// The resale settings route against the real server: each step of the
// table posts a change and states the answer, the section saved in
// config.json, the live settings and the audit row it leaves.
#include "web/nastavenie_predaja.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "billing/predaj_zmeny.h"
#include "server_webu.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

const char* kCennik =
    "# plan: sk\n"
    "prefix;nazov;operator;cena;poplatok;prvy;dalsi\n"
    "09;Mobil;Predaj;0.60;0;60;60\n";

class NastaveniePredaja : public test::WebSoStore {
protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "pricelists").c_str(), 0700), 0);
    test::Zapis(dir / "pricelists/predaj.csv", kCennik);
    test::Zapis(dir / "pricelists/zly.csv", "# plan: xy\nprefix;nazov\n");
    test::Zapis(dir / "mimo.csv", kCennik);
    test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n100;Anna;;\n101;Boris;;\n102;Cyril;;\n");
    test::Zapis(dir / "skupiny.csv", "klapka;skupina\n100;Sklad\n101;Obchod\n102;Obchod\n");
    cfg.BillingStartDay = 5;  // another section that a save must keep
    Spusti();
  }
  std::string Ulozene() {
    auto n = loadConfig(dir / "config.json");
    EXPECT_FALSE(n.chyba);
    EXPECT_EQ(n.hodnota.BillingStartDay, 5);
    return KodujPredaj(n.hodnota.Predaj).dump();
  }
};

TEST_F(NastaveniePredaja, PostsAreCleanedCheckedSavedAppliedAndAudited) {
  struct Krok {
    std::string telo;
    int status;
    std::string odpoved;  // the whole answer body
    std::string ulozene;  // the saved section afterwards
    std::string audit;    // the new audit row; empty: none
  };
  const std::string povodne = R"({"zapnute":false,"predvolene":{"sposob":""}})";
  const std::string prirazka =
      R"({"zapnute":true,"predvolene":{"sposob":"prirazka","percent":20,"za_minutu":0.05,"minimum":1.5}})";
  const std::vector<Krok> kroky = {
      // A capital and blanks in the method, a stray list in a surcharge.
      {R"({"zapnute":true,"predvolene":{"sposob":" Prirazka ","percent":20,"za_minutu":0.05,"cennik":"pricelists/predaj.csv","minimum":1.5},"ine":1})",
       200, "{\"ok\":true}\n", prirazka,
       "zapnute: false -> true; predvolene: ziadny -> prirazka 20 % + 0.05/min, min 1.5"},
      // The same again: written, nothing to audit.
      {prirazka, 200, "{\"ok\":true}\n", prirazka, ""},
      // A department of blanks is dropped; a sale list for another one; a
      // surcharge on a method without one is dropped.
      {R"({"zapnute":true,"predvolene":{"sposob":"prirazka","percent":20,"za_minutu":0.05,"minimum":1.5},
          "skupiny":{"  ":{"sposob":"cennik"}," Obchod ":{"sposob":"CENNIK","cennik":" pricelists/predaj.csv ","percent":5}}})",
       200, "{\"ok\":true}\n",
       R"({"zapnute":true,"predvolene":{"sposob":"prirazka","percent":20,"za_minutu":0.05,"minimum":1.5},"skupiny":{"Obchod":{"sposob":"cennik","cennik":"pricelists/predaj.csv"}}})",
       "Obchod: (predvolene) -> cennik pricelists/predaj.csv, min 0"},
      // Refused: nothing saved, nothing audited.
      {R"({"predvolene":{"sposob":"prirazka","minimum":-1}})", 400,
       "The resale settings are not valid: predvolene: prirážka ani minimum nemôžu byť záporné\n", "", ""},
      {R"({"predvolene":{"sposob":"cennik","cennik":"/etc/passwd"}})", 400,
       "The resale settings are not valid: predvolene: predajný cenník \"/etc/passwd\" nie je medzi ponúkanými "
       "cenníkmi\n",
       "", ""},
      {R"({"predvolene":{"sposob":"cennik","cennik":"mimo.csv"}})", 400,
       "The resale settings are not valid: predvolene: predajný cenník \"mimo.csv\" nie je medzi ponúkanými cenníkmi\n",
       "", ""},
      {R"({"predvolene":{"sposob":"zlava"}})", 400,
       "The resale settings are not valid: predvolene: neznámy spôsob \"zlava\"\n", "", ""},
      {R"({"predvolene":{"sposob":"ziadny","percent":"5"}})", 400,
       "Malformed request: hodnota kluca \"predvolene.percent\" ma nespravny typ (ocakava sa cislo)\n", "", ""},
      {R"([1])", 400, "Malformed request: nastavenie predaja nie je objekt JSON\n", "", ""},
      // Back to nothing: the department and the default method described.
      {R"({"zapnute":false,"predvolene":{"sposob":"","percent":1e-7}})", 200, "{\"ok\":true}\n",
       R"({"zapnute":false,"predvolene":{"sposob":"ziadny"}})",
       "zapnute: true -> false; predvolene: prirazka 20 % + 0.05/min, min 1.5 -> ziadny; Obchod: cennik "
       "pricelists/predaj.csv, min 0 -> (predvolene)"},
  };
  ASSERT_EQ(Ulozene(), povodne);
  std::string ulozene = povodne;
  std::size_t auditov = 0;
  for (const auto& k : kroky) {
    SCOPED_TRACE(k.telo);
    auto o = Ziadaj("/api/predaj", "POST", k.telo);
    EXPECT_EQ(o.status, k.status);
    EXPECT_EQ(o.telo, k.odpoved);
    if (!k.ulozene.empty()) ulozene = k.ulozene;
    EXPECT_EQ(Ulozene(), ulozene);
    EXPECT_EQ(KodujPredaj(predaj->Nastavenie()).dump(), ulozene);
    auto audit = Audit("predaj");
    if (!k.audit.empty()) {
      ASSERT_EQ(audit.size(), auditov + 1);
      EXPECT_EQ(audit.back(), k.audit);
    }
    EXPECT_EQ(audit.size(), auditov + (k.audit.empty() ? 0 : 1));
    auditov = audit.size();
  }
}

TEST_F(NastaveniePredaja, AnOldEmptyMethodAndANewZiadnyDifferAsStored) {
  EXPECT_EQ(popisZmienPredaja(PredajConfig{}, ocistiPredaj(PredajConfig{})), "predvolene: ziadny -> ziadny");
  auto o = Ziadaj("/api/predaj", "POST", R"({"predvolene":{"sposob":"ziadny"}})");
  EXPECT_EQ(o.status, 200) << o.telo;
  EXPECT_EQ(Audit("predaj"), (std::vector<std::string>{"predvolene: ziadny -> ziadny"}));
}

TEST_F(NastaveniePredaja, NumbersInTheDescriptionHaveTheirShortestDecimalFormNeverAnExponent) {
  struct Pripad {
    double percent, zaMinutu, minimum;
    std::string popis;
  };
  const std::vector<Pripad> pripady = {
      {20, 0.05, 1.5, "prirazka 20 % + 0.05/min, min 1.5"},
      {1e-7, 0, 0, "prirazka 0.0000001 % + 0/min, min 0"},
      {1e21, 0.1, 100, "prirazka 1000000000000000000000 % + 0.1/min, min 100"},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(popisSposobu(PredajSposob{"prirazka", p.percent, p.zaMinutu, "", p.minimum}), p.popis);
  }
  EXPECT_EQ(popisSposobu(PredajSposob{"cennik", 0, 0, "pricelists/a.csv", 0.25}), "cennik pricelists/a.csv, min 0.25");
  EXPECT_EQ(popisSposobu(PredajSposob{"", 0, 0, "", 3}), "ziadny");
}

TEST_F(NastaveniePredaja, GetShowsTheLiveSettingsTheDepartmentsAndTheOfferedLists) {
  PredajConfig live;
  live.Zapnute = true;
  live.Predvolene.Sposob = "prirazka";
  live.Predvolene.Percent = 10;
  predaj->Nastav(live);
  // A list of another country's plan: offered for resale, not compared.
  test::Zapis(dir / "pricelists/cz.csv",
              "# plan: cz\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n6;Mobil;X;1;0;60;60\n");
  json j = Json("/api/predaj");
  EXPECT_EQ(j["nastavenie"], json::parse(R"({"zapnute":true,"predvolene":{"sposob":"prirazka","percent":10}})"));
  EXPECT_EQ(j["oddelenia"], (json{"Obchod", "Sklad"}));
  EXPECT_EQ(j["cenniky"], (json{"pricelists/cz.csv", "pricelists/predaj.csv", "pricelists/zly.csv"}));
  // The comparison's choice: only the list of the firm's plan and currency.
  EXPECT_EQ(j["porovnanie"], json::parse(R"([{"cesta":"pricelists/predaj.csv"}])"));
}

TEST_F(NastaveniePredaja, OtherMethodsContentTypesAndOversizedBodiesAreRefused) {
  test::Ziadost z;
  z.url = "http://127.0.0.1:" + std::to_string(web.Port()) + "/api/predaj";
  z.metoda = "POST";
  z.telo = "{}";
  z.hlavicky = {"Content-Type: text/plain"};
  EXPECT_EQ(test::Posli(z).status, 415);
  auto o = Ziadaj("/api/predaj", "PUT", "{}");
  EXPECT_EQ(o.status, 405);
  EXPECT_EQ(o.Hlavicka("allow"), "POST");
  o = Ziadaj("/api/predaj", "POST", "{\"zapnute\":true,\"x\":\"" + std::string(1 << 20, 'a') + "\"}");
  EXPECT_EQ(o.status, 400);
  EXPECT_EQ(o.telo.rfind("Malformed request: ", 0), 0u) << o.telo.substr(0, 200);
  EXPECT_EQ(Ulozene(), R"({"zapnute":false,"predvolene":{"sposob":""}})");
}

}  // namespace
}  // namespace brevlin
