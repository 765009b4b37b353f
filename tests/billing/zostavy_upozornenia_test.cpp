// The limit alerts of the report scheduler: once per level and period, a
// failed alert due again, and the marks that keep a report or an alert from
// going out twice when the store refuses or hides them.
#include "zostavy_pomocky.h"

TEST_F(Zostavy, LimitAlertsOncePerLevelAndPeriod) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  // Limits of 50.00; the use is rounded to a whole percent.
  Vloz({
      Hovor({.ext = "101", .start = "2026-03-02T10:00:00+01:00", .cost = 400}),    // no limit
      Hovor({.ext = "102", .start = "2026-03-02T10:00:00+01:00", .cost = 39.74}),  // 79 %
      Hovor({.ext = "103", .start = "2026-03-02T10:00:00+01:00", .cost = 39.75}),  // 80 % (79.5)
      Hovor({.ext = "104", .start = "2026-03-02T10:00:00+01:00", .cost = 49.75}),  // 100 % (99.5)
      Hovor({.ext = "104", .start = "2026-02-27T10:00:00+01:00", .cost = 30}),     // last period
  });
  Config cfg = Nastavenie(server.port());
  // The report of February is already out, so only alerts are mailed.
  ASSERT_TRUE(store->SetState("posledna_zostava", "m:2026-02-01"));
  teraz = Kedy("2026-03-20T10:00:00+01:00");

  // Alerts off: nothing.
  PlanovacZostav(Zdroje(cfg)).Priechod();
  EXPECT_TRUE(Spravy(server).empty());

  cfg.Zostavy.LimityMailom = true;
  PlanovacZostav planovac(Zdroje(cfg));
  planovac.Priechod();
  auto spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 2u);
  // Highest use first; 104 is past 100 % at once and gets only that alert.
  EXPECT_EQ(spravy[0].predmet, "Brevlin – klapka 104 – Mráz dosiahla 100 % mesačného limitu");
  EXPECT_EQ(spravy[0].text,
            "Klapka 104 – Mráz má v tomto zúčtovacom období náklady 49,75 EUR pri mesačnom limite 50,00 EUR, teda "
            "100 % limitu.\r\n\r\nTúto správu poslal automaticky program Brevlin.");
  EXPECT_EQ(spravy[0].hlavicky["Content-Type"], "text/plain; charset=utf-8");
  EXPECT_TRUE(spravy[0].prilohy.empty());
  EXPECT_EQ(spravy[0].komu, (std::vector<std::string>{"uctovnik@firma.sk", "sef@firma.sk"}));
  EXPECT_EQ(spravy[1].predmet, "Brevlin – klapka 103 – Tajná dosiahla 80 % mesačného limitu");
  EXPECT_EQ(store->GetState("limit:2026-03-01:104:100"), "2026-03-20T10:00:00+01:00");
  EXPECT_EQ(store->GetState("limit:2026-03-01:104:80"), "");
  EXPECT_EQ(store->GetState("limit:2026-03-01:103:80"), "2026-03-20T10:00:00+01:00");
  EXPECT_EQ(store->GetState("limit:2026-03-01:102:80"), "");
  EXPECT_TRUE(log.log->Obsahuje("Odoslane upozornenie: klapka 104 prekrocila 100 % limitu"));
  EXPECT_TRUE(log.log->Obsahuje("Odoslane upozornenie: klapka 103 prekrocila 80 % limitu"));

  // An hour later nothing is repeated.
  teraz = Kedy("2026-03-20T11:00:00+01:00");
  planovac.Priechod();
  EXPECT_EQ(Spravy(server).size(), 2u);

  // 103 reaches 100 % in the same period: the second level goes out too;
  // 102 reaches 80 % with a call of a cent.
  Vloz({Hovor({.ext = "103", .start = "2026-03-21T10:00:00+01:00", .cost = 10.25}),
        Hovor({.ext = "102", .start = "2026-03-21T10:00:00+01:00", .cost = 0.01})});
  teraz = Kedy("2026-03-21T12:00:00+01:00");
  planovac.Priechod();
  spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 4u);
  EXPECT_EQ(spravy[2].predmet, "Brevlin – klapka 103 – Tajná dosiahla 100 % mesačného limitu");
  EXPECT_EQ(spravy[3].predmet, "Brevlin – klapka 102 – Hrubá dosiahla 80 % mesačného limitu");

  // In the next period both levels can come again.
  Vloz({Hovor({.ext = "103", .start = "2026-04-01T00:00:00+02:00", .cost = 45})});
  teraz = Kedy("2026-04-01T09:00:00+02:00");
  ASSERT_TRUE(store->SetState("posledna_zostava", "m:2026-03-01"));
  planovac.Priechod();
  spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 5u);
  EXPECT_EQ(spravy[4].predmet, "Brevlin – klapka 103 – Tajná dosiahla 80 % mesačného limitu");
  EXPECT_EQ(store->GetState("limit:2026-04-01:103:80"), "2026-04-01T09:00:00+02:00");
}

TEST_F(Zostavy, FailedAlertsStayDueAndTheirErrorOutlivesTheReportCheck) {
  Vloz({Hovor({.ext = "102", .start = "2026-03-02T10:00:00+01:00", .cost = 45}),
        Hovor({.ext = "104", .start = "2026-03-02T10:00:00+01:00", .cost = 60})});
  const int port = VolnyPort();
  ASSERT_GT(port, 0);
  Config cfg = Nastavenie(port);
  cfg.Zostavy.LimityMailom = true;
  ASSERT_TRUE(store->SetState("posledna_zostava", "m:2026-02-01"));
  PlanovacZostav planovac(Zdroje(cfg));
  teraz = Kedy("2026-03-20T10:00:00+01:00");
  planovac.Priechod();

  // Both sends failed: their texts joined, nothing remembered. The report
  // check of the same pass succeeded (nothing was due) and set the time.
  const std::string chyba = stav->Info()["chyba"];
  const std::string jedna = fmt::format("pripojenie na SMTP 127.0.0.1:{} zlyhalo: ", port);
  auto casti = Rozdel(chyba, ';');
  ASSERT_EQ(casti.size(), 2u) << chyba;
  EXPECT_TRUE(ZacinaNa(casti[0], jedna)) << chyba;
  EXPECT_TRUE(ZacinaNa(casti[1], " " + jedna)) << chyba;
  EXPECT_EQ(stav->Info()["posledne_odoslanie"], "2026-03-20T10:00:00+01:00");
  EXPECT_EQ(store->GetState("limit:2026-03-01:104:100"), "");
  EXPECT_EQ(store->GetState("limit:2026-03-01:102:80"), "");
  EXPECT_TRUE(log.log->Obsahuje("Upozornenie na limit sa nepodarilo odoslat: " + chyba));

  TestovaciSMTPServer server(Server(port), cert);
  ASSERT_EQ(server.port(), port);
  teraz = Kedy("2026-03-20T11:00:00+01:00");
  planovac.Priechod();
  EXPECT_EQ(Spravy(server).size(), 2u);
  EXPECT_EQ(stav->Info()["chyba"], "");
  EXPECT_EQ(store->GetState("limit:2026-03-01:104:100"), "2026-03-20T11:00:00+01:00");
}

// A second connection to the database that refuses writes of state keys
// (reads still work) or hides the state table altogether.
class Zamietac {
public:
  explicit Zamietac(const std::string& db) { sqlite3_open(db.c_str(), &db_); }
  ~Zamietac() { sqlite3_close(db_); }
  bool Vykonaj(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
  sqlite3* db_ = nullptr;
};

// At 1 March 00:30 the February report and the 100 % alert of 104 are due.
class ZnackyOdoslania : public Zostavy {
protected:
  Config ZostavaAUpozornenieNaRade(int port) {
    Vloz({Hovor({.ext = "101", .start = "2026-02-10T10:00:00+01:00", .billsec = 60, .cost = 0.5}),
          Hovor({.ext = "104", .start = "2026-03-01T00:10:00+01:00", .cost = 60})});
    Config cfg = Nastavenie(port);
    cfg.Zostavy.LimityMailom = true;
    return cfg;
  }
};

TEST_F(ZnackyOdoslania, ASentReportOrAlertWhoseMarkTheStoreRefusesIsNotMailedAgain) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  PlanovacZostav planovac(Zdroje(ZostavaAUpozornenieNaRade(server.port())));
  Zamietac z(dir / "brevlin.db");
  ASSERT_TRUE(
      z.Vykonaj("CREATE TRIGGER bez_vlozenia BEFORE INSERT ON state BEGIN SELECT RAISE(ABORT, 'zapis odmietnuty'); END;"
                "CREATE TRIGGER bez_zmeny BEFORE UPDATE ON state BEGIN SELECT RAISE(ABORT, 'zapis odmietnuty'); END;"));

  teraz = Kedy("2026-03-01T00:30:00+01:00");
  planovac.Priechod();
  ASSERT_EQ(Spravy(server).size(), 2u);  // the February report and the alert of 104
  const std::string chyba = stav->Info()["chyba"];
  EXPECT_NE(chyba.find("upozornenie na 100 % limitu klapky 104 je odoslane, ale zaznam o odoslani sa nepodarilo ulozit "
                       "do databazy (po restarte sa posle znova): "),
            std::string::npos)
      << chyba;
  EXPECT_TRUE(
      log.log->Obsahuje("UPOZORNENIE: zostava za obdobie 01.02.2026 - 28.02.2026 je odoslane, ale zaznam o "
                        "odoslani sa nepodarilo ulozit do databazy"));
  EXPECT_TRUE(log.log->Obsahuje("zapis odmietnuty"));
  EXPECT_FALSE(log.log->Obsahuje("Odoslanie zostavy zlyhalo"));
  EXPECT_FALSE(log.log->Obsahuje("Upozornenie na limit sa nepodarilo odoslat"));

  // Every hour while the store refuses: nothing is mailed again, the
  // status still tells.
  for (const char* kedy : {"2026-03-01T01:30:00+01:00", "2026-03-01T02:30:00+01:00"}) {
    teraz = Kedy(kedy);
    planovac.Priechod();
    EXPECT_EQ(Spravy(server).size(), 2u) << kedy;
    EXPECT_NE(std::string(stav->Info()["chyba"]).find("je odoslane, ale"), std::string::npos) << kedy;
  }

  // The store takes writes again: the marks are stored and the status clears.
  ASSERT_TRUE(z.Vykonaj("DROP TRIGGER bez_vlozenia; DROP TRIGGER bez_zmeny;"));
  teraz = Kedy("2026-03-01T03:30:00+01:00");
  planovac.Priechod();
  EXPECT_EQ(Spravy(server).size(), 2u);
  EXPECT_EQ(stav->Info()["chyba"], "");
  EXPECT_EQ(store->GetState("posledna_zostava"), "m:2026-02-01");
  EXPECT_EQ(store->GetState("limit:2026-03-01:104:100"), "2026-03-01T00:30:00+01:00");
}

TEST_F(ZnackyOdoslania, AMarkThatCannotBeReadSendsNothingThatPass) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  PlanovacZostav planovac(Zdroje(ZostavaAUpozornenieNaRade(server.port())));
  Zamietac z(dir / "brevlin.db");
  ASSERT_TRUE(z.Vykonaj("ALTER TABLE state RENAME TO state_skryty"));

  teraz = Kedy("2026-03-01T00:30:00+01:00");
  planovac.Priechod();
  EXPECT_TRUE(Spravy(server).empty());
  const std::string chyba = stav->Info()["chyba"];
  EXPECT_TRUE(ZacinaNa(chyba, "zaznam o odoslanych upozorneniach sa nepodarilo precitat: ")) << chyba;
  EXPECT_TRUE(log.log->Obsahuje("Odoslanie zostavy zlyhalo: zaznam o odoslanych zostavach sa nepodarilo precitat: "));
  EXPECT_TRUE(log.log->Obsahuje("Upozornenie na limit sa nepodarilo odoslat: zaznam o odoslanych upozorneniach"));

  ASSERT_TRUE(z.Vykonaj("ALTER TABLE state_skryty RENAME TO state"));
  teraz = Kedy("2026-03-01T01:30:00+01:00");
  planovac.Priechod();
  EXPECT_EQ(Spravy(server).size(), 2u);
  EXPECT_EQ(stav->Info()["chyba"], "");
}
