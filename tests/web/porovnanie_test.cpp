// The tariff comparison route against the real server and store: the
// refusals with their texts, the offered list found from a path with blanks
// or backslashes, and a comparison limited to a trunk or a department.
#include "web/porovnanie.h"

#include "billing/porovnanie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server_webu.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using test::Hovor;

class PorovnanieWeb : public test::WebSoStore {
protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "pricelists").c_str(), 0700), 0);
    test::Zapis(dir / "pricelists/a.csv",
                "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n09;Mobil;A;0.10;0;60;60\n");
    // Offered, but of another plan and currency than the firm's.
    test::Zapis(dir / "pricelists/b.csv",
                "# plan: cz\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n6;Mobil;B;3.00;0;60;60\n");
    test::Zapis(dir / "klapky.csv", "klapka;meno;limit;sukromie\n100;Anna;;\n101;Boris;;\n");
    test::Zapis(dir / "skupiny.csv", "klapka;skupina\n100;Sklad\n101;Obchod\n");
    cfg.Trunks["O2"] = TrunkConfig{"O2", "", 10, 0};
    Call t = Hovor({.uid = "t",
                    .ext = "101",
                    .start = "2026-01-11T10:00:00+01:00",
                    .cost = 0.40,
                    .dst_name = "Mobil",
                    .trunk = "O2"});
    t.Trunk = "T";
    Spusti({Hovor({.uid = "o",
                   .ext = "100",
                   .start = "2026-01-10T10:00:00+01:00",
                   .billsec = 120,
                   .cost = 0.30,
                   .dst_name = "Mobil",
                   .trunk = "O2"}),
            t,
            Hovor({.uid = "zmazany",
                   .ext = "100",
                   .start = "2026-01-12T10:00:00+01:00",
                   .cost = 5.0,
                   .dst_name = "Mobil",
                   .trunk = "O2"})});
    CallFilter f;
    f.From = test::Kedy("2026-01-01T00:00:00+01:00");
    f.To = test::Kedy("2026-02-01T00:00:00+01:00");
    f.IDs = {store->Pouzi([](Spojenie& db) -> std::int64_t {
      auto p = db.Priprav("SELECT id FROM calls WHERE unique_id = 'zmazany'");
      if (!p || !p->Krok().value_or(false)) return -1;
      return p->Cislo(0);
    })};
    ASSERT_EQ(store->ZmazHovory(f, "test").value_or(-1), 1);
  }
  static std::string Telo(const std::string& od, const std::string& po, const json& alternativy,
                          const std::string& doplnok = "") {
    json j = {{"od", od}, {"do", po}, {"alternativy", alternativy}};
    std::string s = j.dump();
    if (!doplnok.empty()) s.insert(s.size() - 1, "," + doplnok);
    return s;
  }
};

TEST_F(PorovnanieWeb, RefusalsAnswer400WithTheirText) {
  const json jedna = json::array({{{"cennik", "pricelists/a.csv"}}});
  struct Pripad {
    std::string telo;
    std::string text;
  };
  const std::vector<Pripad> pripady = {
      {Telo("2026-01-01", "2026-01-31", json::array()), "Enter one to 3 alternatives."},
      {Telo("2026-01-01", "2026-01-31", json::array({jedna[0], jedna[0], jedna[0], jedna[0]})),
       "Enter one to 3 alternatives."},
      {Telo("2026-01-01", "2026-01-31", json::array({{{"cennik", "/etc/passwd"}}})),
       "The price list /etc/passwd is not among the offered price lists."},
      // The file exists, but is not offered.
      {Telo("2026-01-01", "2026-01-31", json::array({{{"cennik", dir / "pricelists/a.csv"}}})),
       "The price list " + (dir / "pricelists/a.csv") + " is not among the offered price lists."},
      {Telo("2026-01-01", "2026-01-31", json::array({jedna[0], {{"cennik", "pricelists/b.csv"}}})),
       "pricelists/b.csv: another numbering plan (cz, the firm's is sk) – not comparable"},
      {Telo("2025-01-01", "2026-01-01", jedna), "At most 12 billing months can be compared."},
      {Telo("2026-01-31", "2026-01-01", jedna), "Enter a valid period – the To date must not be before the From date."},
      {Telo("2026-02-30", "2026-03-01", jedna), "Enter a valid period – the To date must not be before the From date."},
      {Telo("2026-01-01", "2026-01-31",
            json::array({{{"nazov", " Lacny "}, {"cennik", "pricelists/a.csv"}, {"pausal", -1}}})),
       "Lacny: neither the monthly fee nor the free minutes may be negative."},
      {Telo("2026-01-01", "2026-01-31", json::array({{{"cennik", "pricelists/a.csv"}, {"volne_minuty", -5}}})),
       "Alternative 1: neither the monthly fee nor the free minutes may be negative."},
      {Telo("2026-01-01", "2026-01-31", json::array({{{"cennik", "pricelists/a.csv"}, {"pausal", "5"}}})),
       "Malformed request: pausal: nespravny typ hodnoty \"5\""},
      {"{\"od\":", "Malformed request: "},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.telo);
    auto o = Ziadaj("/api/porovnanie", "POST", p.telo);
    EXPECT_EQ(o.status, 400);
    EXPECT_EQ(o.telo.substr(0, p.text.size()), p.text);
  }
  auto o = Ziadaj("/api/porovnanie");
  EXPECT_EQ(o.status, 405);
  EXPECT_EQ(o.Hlavicka("allow"), "POST");
}

TEST_F(PorovnanieWeb, ComparesTheSelectedCallsWithTheOfferedListTheCheckFound) {
  struct Pripad {
    std::string doplnok;
    std::string cennik;  // as sent
    std::int64_t hovorov;
    double skutocne, alternativa;
    bool trunky;
    bool pausalyFirmy;
  };
  // O2's fee of 10 is on the actual side of the firm's comparison; A has no
  // fee. A view of one trunk carries that trunk's fee (T has none), a view of
  // a department none: the fee is the firm's. The deleted call is never
  // counted.
  const std::vector<Pripad> pripady = {
      {"", " pricelists/a.csv ", 2, 10.70, 0.30, true, false},
      {"", "pricelists\\a.csv", 2, 10.70, 0.30, true, false},
      {R"("trunk":"T")", "pricelists/a.csv", 1, 0.40, 0.10, false, false},
      {R"("trunk":"O2")", "pricelists/a.csv", 1, 10.30, 0.20, false, false},
      {R"("skupina":"Sklad")", "pricelists/a.csv", 1, 0.30, 0.20, false, true},
      {R"("skupina":"Nikto")", "pricelists/a.csv", 0, 0, 0, false, true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.doplnok + " " + p.cennik);
    json j = Json("/api/porovnanie", "POST",
                  Telo("2026-01-01", "2026-01-31", json::array({{{"cennik", p.cennik}}}), p.doplnok));
    EXPECT_EQ(j["od"], "2026-01-01");
    EXPECT_EQ(j["do"], "2026-01-31");
    EXPECT_EQ(j["mesiacov"], 1);
    EXPECT_EQ(j["hovorov"], p.hovorov);
    ASSERT_EQ(j["riadky"].size(), 2u);
    EXPECT_EQ(j["riadky"][0]["nazov"], "Actual");
    EXPECT_EQ(j["riadky"][1]["nazov"], "Alternative 1");
    EXPECT_DOUBLE_EQ(j["riadky"][0]["zaklad"].get<double>(), p.skutocne);
    EXPECT_DOUBLE_EQ(j["riadky"][1]["zaklad"].get<double>(), p.alternativa);
    EXPECT_EQ(j["trunky"].is_array(), p.trunky);
    EXPECT_EQ(j["destinacie"].is_null(), p.hovorov == 0);
    EXPECT_EQ(j.value("pausaly_firmy", false), p.pausalyFirmy);
  }
}

// The route reads the allocation's own slim rows; its answer is the
// comparison of the call list's calls of the period, grouped as the route
// groups them: a ring group passed on out (one call of four legs), a
// transfer of two outgoing legs, a number called again and again, numbers
// the alternative's list does not cover, free minutes spent in start order.
TEST_F(PorovnanieWeb, AnswersAsTheComparisonOfTheCallListsCalls) {
  std::vector<Call> h;
  auto pridaj = [&](const std::string& uid, const std::string& start, const std::string& smer, std::int64_t billsec,
                    double cena, const std::string& dst, const std::string& linked) {
    h.push_back(Hovor({.uid = uid,
                       .ext = smer == "in" ? "100" : "101",
                       .start = start,
                       .billsec = billsec,
                       .cost = cena,
                       .dst_name = cena > 0 ? (dst.rfind("09", 0) == 0 ? "Mobil" : "Pevna") : "",
                       .trunk = uid.back() == 't' ? "T" : "O2",
                       .direction = smer,
                       .status = billsec > 0 ? "ANSWERED" : "NO ANSWER",
                       .dst = dst,
                       .linked_id = linked}));
  };
  pridaj("r1", "2026-01-05T09:00:00+01:00", "in", 0, 0, "100", "R");
  pridaj("r2", "2026-01-05T09:00:01+01:00", "in", 95, 0, "100", "R");
  pridaj("r3", "2026-01-05T09:00:02+01:00", "in", 0, 0, "100", "R");
  pridaj("r4", "2026-01-05T09:02:00+01:00", "out", 130, 0.26, "0905111222", "R");
  pridaj("p1", "2026-01-06T11:00:00+01:00", "out", 100, 0.2, "0903555666", "P");
  pridaj("p2t", "2026-01-06T11:03:00+01:00", "out", 200, 0.4, "0903555666", "P");
  for (int i = 0; i < 12; ++i) {
    pridaj("z" + std::to_string(i), "2026-01-" + std::to_string(10 + i) + "T08:00:00+01:00", "out", 61 + i,
           0.1 + 0.01 * i, i % 3 == 0 ? "0244445555" : "0911000111", "");
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);

  const json alternativy = json::array({{{"cennik", "pricelists/a.csv"}, {"pausal", 2}, {"volne_minuty", 3}}});
  json j = Json("/api/porovnanie", "POST", Telo("2026-01-01", "2026-01-31", alternativy));
  CallFilter f;
  f.From = test::Kedy("2026-01-01T00:00:00+01:00");
  f.To = test::Kedy("2026-02-01T00:00:00+01:00");
  f.Zoskupit = f.ZoskupitPrepojene = true;
  f.Limit = 1000000;
  StranaHovorov s = store->QueryCalls(f);
  ASSERT_FALSE(s.chyba);
  auto v =
      Porovnaj(s.hodnota.hovory, f.From, f.To, cfg, *names, {Alternativa{"Alternative 1", "pricelists/a.csv", 2, 3}});
  ASSERT_TRUE(v.has_value()) << v.error().text();
  v->Riadky[0].Nazov = "Actual";
  EXPECT_EQ(j, json::parse(nlohmann::ordered_json(*v).dump()));
  EXPECT_EQ(j["hovorov"], 16);  // with the two calls of the fixture
}

}  // namespace
}  // namespace brevlin
