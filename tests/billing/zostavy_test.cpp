// The report scheduler against the real SMTP server (aiosmtpd) with a fixed
// clock: which period is due, the report with its attachments and the
// markers that keep it from going out twice, a failed send retried at the
// next pass, weekly reports, the wait for the first import cycle, and a
// report of a realistic month whose attachments agree with the allocation to
// the cent. The limit alerts are in zostavy_upozornenia_test.cpp.
#include "zostavy_pomocky.h"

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

TEST_F(Zostavy, ClosedMonthIsMailedOnceWithTheChosenAttachments) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  Vloz({
      Hovor({.ext = "101", .start = "2026-01-31T23:59:59+01:00", .billsec = 60, .cost = 9.0}),
      Hovor({.ext = "101",
             .start = "2026-02-01T00:00:00+01:00",
             .billsec = 125,
             .cost = 1.2345,
             .trunk = "O2",
             .dst = "0903123456"}),
      Hovor({.ext = "101",
             .start = "2026-02-14T10:00:00+01:00",
             .billsec = 30,
             .cost = 0.5,
             .trunk = "O2",
             .dst = "0212345678"}),
      Hovor({.ext = "102",
             .start = "2026-02-28T23:59:59+01:00",
             .billsec = 600,
             .cost = 2.0,
             .trunk = "O2",
             .sukromny = true,
             .dst = "00431234567"}),
      Hovor({.ext = "103", .start = "2026-02-20T09:00:00+01:00", .billsec = 60, .cost = 0.25, .trunk = "O2"}),
      Hovor({.ext = "101", .start = "2026-03-01T00:00:00+01:00", .billsec = 60, .cost = 7.0}),
  });
  Config cfg = Nastavenie(server.port());
  cfg.VATRate = 20;
  // Exact names only: "Klapky" and "faktury" attach nothing.
  cfg.Zostavy.Zostavy = {"klapky", "Klapky", "hovory", "faktury"};
  PlanovacZostav planovac(Zdroje(cfg));

  teraz = Kedy("2026-03-01T00:30:00+01:00");
  planovac.Priechod();

  auto spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 1u);
  const PrijataSprava& m = spravy[0];
  EXPECT_EQ(m.komu, (std::vector<std::string>{"uctovnik@firma.sk", "sef@firma.sk"}));
  EXPECT_EQ(m.predmet, "Brevlin – rozúčtovanie hovorov za obdobie 01.02.2026 – 28.02.2026");
  // 3.9845 of charges is 3.98; with 20 % VAT 0.80 more.
  EXPECT_EQ(m.text,
            "V prílohe je rozúčtovanie telefónnych hovorov za obdobie 01.02.2026 – 28.02.2026.\r\n"
            "\r\n"
            "Hovorov: 4\r\n"
            "Hovorné: 3,98 EUR\r\n"
            "Spolu: 4,78 EUR\r\n"
            "Súkromné hovory spolu: 2,00 EUR\r\n"
            "\r\n"
            "Túto správu poslal automaticky program Brevlin.");
  ASSERT_EQ(m.prilohy.size(), 2u);
  EXPECT_EQ(m.prilohy[0].first, "klapky_20260201.csv");
  EXPECT_EQ(m.prilohy[1].first, "hovory_20260201.csv");
  EXPECT_EQ(m.typyPriloh, (std::vector<std::string>{"text/csv; charset=utf-8", "text/csv; charset=utf-8"}));

  auto klapky = CSV(m.prilohy[0].second);
  ASSERT_EQ(klapky.size(), 4u);  // header, 102, 101, 103 by cost
  EXPECT_EQ(klapky[1], (ZaznamCSV{"102", "Hrubá", "Vedenie", "1", "1", "0:10:00", "2,00", "2,00", "50,00 (4 %)"}));
  EXPECT_EQ(klapky[2], (ZaznamCSV{"101", "Novák", "Sklad", "2", "2", "0:02:35", "1,73", "0,00", ""}));
  EXPECT_EQ(klapky[3][0], "103");

  // The call list: newest first, the hidden extension left out, numbers masked.
  auto hovory = CSV(m.prilohy[1].second);
  ASSERT_EQ(hovory.size(), 4u);
  EXPECT_EQ(hovory[1][0], "28.02.2026 23:59:59");
  EXPECT_EQ(hovory[1][4], "00431234xxx");
  EXPECT_EQ(hovory[2][0], "14.02.2026 10:00:00");
  EXPECT_EQ(hovory[3][0], "01.02.2026 00:00:00");
  EXPECT_EQ(hovory[3][12], "1,2345");

  EXPECT_EQ(store->GetState("posledna_zostava"), "m:2026-02-01");
  EXPECT_EQ(stav->Info().dump(), R"({"chyba":"","prijemcov":2,"posledne_odoslanie":"2026-03-01T00:30:00+01:00"})");
  EXPECT_TRUE(log.log->Obsahuje("Zostava za obdobie 01.02.2026 - 28.02.2026 odoslana (2 prijemcov)"));

  // The next passes of the month find the report sent; the status still
  // records each error-free check.
  teraz = Kedy("2026-03-01T01:30:00+01:00");
  planovac.Priechod();
  teraz = Kedy("2026-03-31T23:30:00+02:00");
  planovac.Priechod();
  EXPECT_EQ(Spravy(server).size(), 1u);
  EXPECT_EQ(stav->Info()["posledne_odoslanie"], "2026-03-31T23:30:00+02:00");

  // A restart does not repeat it either: the marker is in the store.
  PlanovacZostav poReStarte(Zdroje(cfg));
  poReStarte.Priechod();
  EXPECT_EQ(Spravy(server).size(), 1u);

  // The next month's report at the first pass after it closed.
  teraz = Kedy("2026-04-01T00:10:00+02:00");
  poReStarte.Priechod();
  spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 2u);
  EXPECT_EQ(spravy[1].predmet, "Brevlin – rozúčtovanie hovorov za obdobie 01.03.2026 – 31.03.2026");
  EXPECT_EQ(spravy[1].prilohy[0].first, "klapky_20260301.csv");
  EXPECT_EQ(store->GetState("posledna_zostava"), "m:2026-03-01");
}

TEST_F(Zostavy, FailedSendIsRetriedAtTheNextPassAndShownInTheStatus) {
  Vloz({Hovor({.ext = "101", .start = "2026-02-10T10:00:00+01:00", .billsec = 60, .cost = 0.5})});
  const int port = VolnyPort();
  ASSERT_GT(port, 0);
  PlanovacZostav planovac(Zdroje(Nastavenie(port)));

  // Nothing listens yet: the mail server is down.
  teraz = Kedy("2026-03-01T00:30:00+01:00");
  planovac.Priechod();
  const std::string chyba = stav->Info()["chyba"];
  EXPECT_TRUE(ZacinaNa(chyba, fmt::format("pripojenie na SMTP 127.0.0.1:{} zlyhalo: ", port))) << chyba;
  EXPECT_FALSE(stav->Info().contains("posledne_odoslanie"));
  EXPECT_EQ(store->GetState("posledna_zostava"), "");
  EXPECT_TRUE(log.log->Obsahuje("Odoslanie zostavy zlyhalo: " + chyba));

  // The server is back an hour later.
  TestovaciSMTPServer server(Server(port), cert);
  ASSERT_EQ(server.port(), port);
  teraz = Kedy("2026-03-01T01:30:00+01:00");
  planovac.Priechod();
  auto spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 1u);
  EXPECT_EQ(spravy[0].predmet, "Brevlin – rozúčtovanie hovorov za obdobie 01.02.2026 – 28.02.2026");
  EXPECT_EQ(store->GetState("posledna_zostava"), "m:2026-02-01");
  EXPECT_EQ(stav->Info().dump(), R"({"chyba":"","prijemcov":2,"posledne_odoslanie":"2026-03-01T01:30:00+01:00"})");
}

TEST_F(Zostavy, AStopAbandonsTheReportToASilentServerAndLeavesItUnsent) {
  Vloz({Hovor({.ext = "101", .start = "2026-02-10T10:00:00+01:00", .billsec = 60, .cost = 0.5})});
  TichySMTPServer tichy;
  ASSERT_GT(tichy.port(), 0);
  teraz = Kedy("2026-03-01T00:30:00+01:00");
  PlanovacZostav planovac(Zdroje(Nastavenie(tichy.port())));
  std::jthread uloha([&](std::stop_token stop) { planovac.Bez(stop); });
  // The report's dialogue waits for a greeting that never comes; only the
  // abandonment lets the join return before its limits.
  ASSERT_TRUE(tichy.CakajNaSpojenia(1));
  uloha.request_stop();
  uloha.join();
  EXPECT_TRUE(tichy.CakajNaZatvorenia(1));
  EXPECT_EQ(store->GetState("posledna_zostava"), "");
  EXPECT_EQ(stav->Info()["chyba"], "");
  EXPECT_FALSE(log.log->Obsahuje("Odoslanie zostavy zlyhalo"));
}

TEST_F(Zostavy, WeeklyReportsGoOutOnMondaysForThePreviousWeek) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  Vloz({
      Hovor({.ext = "101", .start = "2026-03-01T23:59:59+01:00", .cost = 1}),  // Sunday before
      Hovor({.ext = "101", .start = "2026-03-02T00:00:00+01:00", .cost = 2}),  // Monday
      Hovor({.ext = "102", .start = "2026-03-08T23:59:59+01:00", .cost = 3}),  // Sunday
      Hovor({.ext = "101", .start = "2026-03-09T00:00:00+01:00", .cost = 4}),  // the Monday of the pass
  });
  Config cfg = Nastavenie(server.port());
  cfg.Zostavy.Kedy = "Tyzdenne";
  cfg.Zostavy.Zostavy = {"hovory", "klapky"};
  PlanovacZostav planovac(Zdroje(cfg));

  for (const char* den : {"2026-03-03T08:00:00+01:00", "2026-03-07T12:00:00+01:00", "2026-03-08T23:59:00+01:00"}) {
    teraz = Kedy(den);
    planovac.Priechod();
  }
  EXPECT_TRUE(Spravy(server).empty());
  EXPECT_EQ(store->GetState("posledna_zostava"), "");

  teraz = Kedy("2026-03-09T08:00:00+01:00");
  planovac.Priechod();
  teraz = Kedy("2026-03-09T09:00:00+01:00");
  planovac.Priechod();
  auto spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 1u);
  EXPECT_EQ(spravy[0].predmet, "Brevlin – rozúčtovanie hovorov za obdobie 02.03.2026 – 08.03.2026");
  ASSERT_EQ(spravy[0].prilohy.size(), 2u);
  EXPECT_EQ(spravy[0].prilohy[0].first, "hovory_20260302.csv");
  EXPECT_EQ(spravy[0].prilohy[1].first, "klapky_20260302.csv");
  auto hovory = CSV(spravy[0].prilohy[0].second);
  ASSERT_EQ(hovory.size(), 3u);
  EXPECT_EQ(hovory[1][0], "08.03.2026 23:59:59");
  EXPECT_EQ(hovory[2][0], "02.03.2026 00:00:00");
  EXPECT_NE(spravy[0].text.find("Hovorné: 5,00 EUR"), std::string::npos) << spravy[0].text;
  EXPECT_EQ(store->GetState("posledna_zostava"), "t:2026-03-02");

  // Changing to monthly reports sends the last closed month at once.
  cfg.Zostavy.Kedy = "";
  PlanovacZostav mesacne(Zdroje(cfg));
  mesacne.Priechod();
  spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 2u);
  EXPECT_EQ(spravy[1].predmet, "Brevlin – rozúčtovanie hovorov za obdobie 01.02.2026 – 28.02.2026");
  EXPECT_EQ(store->GetState("posledna_zostava"), "m:2026-02-01");
}

TEST_F(Zostavy, FirstPassWaitsForTheFirstImportCycle) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  Vloz({Hovor({.ext = "101", .start = "2026-02-10T10:00:00+01:00", .cost = 1})});
  teraz = Kedy("2026-03-01T00:30:00+01:00");
  auto prvyCyklus = std::make_shared<Udalost>();
  ZdrojeZostav z = Zdroje(Nastavenie(server.port()));
  z.prvyCyklus = prvyCyklus;
  auto planovac = std::make_shared<PlanovacZostav>(std::move(z));
  std::jthread vlakno([planovac](std::stop_token stop) { planovac->Bez(stop); });

  // Once the scheduler waits for the cycle, it has done all it does before
  // it: a pass that had not waited would have mailed by then.
  test::CakajNa([&] { return prvyCyklus->Cakajucich() != 0; }, "the scheduler waiting for the first cycle");
  ASSERT_EQ(prvyCyklus->Cakajucich(), 1);
  EXPECT_TRUE(Spravy(server).empty());
  EXPECT_EQ(store->GetState("posledna_zostava"), "");

  prvyCyklus->Oznam();
  test::CakajNa([&] { return !store->GetState("posledna_zostava").value_or("").empty(); }, "the first report");
  EXPECT_EQ(store->GetState("posledna_zostava"), "m:2026-02-01");
  EXPECT_EQ(Spravy(server).size(), 1u);

  // A stop ends the hour's wait at once.
  auto pred = std::chrono::steady_clock::now();
  vlakno.request_stop();
  vlakno.join();
  EXPECT_LT(std::chrono::steady_clock::now() - pred, 5s);

  // And the wait for a first cycle that never comes.
  ZdrojeZostav cakajuci = Zdroje(Nastavenie(server.port()));
  cakajuci.prvyCyklus = std::make_shared<Udalost>();
  PlanovacZostav nikdy(std::move(cakajuci));
  std::jthread druhe([&](std::stop_token stop) { nikdy.Bez(stop); });
  druhe.request_stop();
  druhe.join();
  EXPECT_EQ(Spravy(server).size(), 1u);
}

TEST_F(Zostavy, StartUpLogsTheSetUpAndStartsOnlyWithAMailServer) {
  struct Pripad {
    bool zapnute;
    std::string host;
    std::vector<std::string> riadky;  // expected log lines, in order
    bool bezi;
  };
  const Pripad pripady[] = {
      {false, "127.0.0.1", {}, false},
      {true,
       "  ",
       {"UPOZORNENIE: automaticke zostavy su zapnute, ale SMTP nie je nastavene - nic sa neposiela."},
       false},
      {true,
       "127.0.0.1",
       {"Automaticke zostavy: tyzdenne, prijemcov 3",
        "UPOZORNENIE: neznama zostava v nastaveni: faktury, xls - posielaju sa len klapky, skupiny, sukromne, hovory"},
       true},
  };
  for (const auto& p : pripady) {
    LogTestu zachyt;
    Config cfg;
    cfg.Zostavy.Zapnute = p.zapnute;
    cfg.Zostavy.Kedy = "tyzdenne";
    cfg.Zostavy.Prijemcovia = {"a@firma.sk, b@firma.sk", " ", "c@firma.sk"};
    cfg.Zostavy.Zostavy = {"klapky", " Hovory ", "faktury", "", "xls"};
    cfg.SMTP.Host = p.host;
    ZdrojeZostav z = Zdroje(cfg);
    z.prvyCyklus = std::make_shared<Udalost>();  // never given: no pass runs
    std::jthread t = SpustiPlanovacZostav(std::move(z));
    EXPECT_EQ(t.joinable(), p.bezi) << p.host;
    auto riadky = zachyt.log->Riadky();
    ASSERT_EQ(riadky.size(), p.riadky.size()) << p.host;
    for (std::size_t i = 0; i < riadky.size(); ++i) {
      EXPECT_TRUE(KonciNa(riadky[i], p.riadky[i] + "\n") || KonciNa(riadky[i], p.riadky[i])) << riadky[i];
    }
  }
}

// A month of a firm of 40 extensions as the collection loop stores it:
// priced by the shipped Slovak price list, incoming calls ringing on two
// extensions at once, private calls, deleted calls, calls just outside the
// period. The mailed attachments must agree with the allocation of the same
// calls to the cent, and the call list with the store's own sums.
TEST_F(Zostavy, RealisticMonthAgreesWithTheAllocationToTheCent) {
  TestovaciSMTPServer server(Server(), cert);
  ASSERT_GT(server.port(), 0);
  auto cennik = LoadPricelist(test::PriecinokZdrojov() + "/pricelists/sk_vzor.csv");
  ASSERT_TRUE(cennik.has_value()) << cennik.error().text();

  const char* oddelenia[] = {"Obchod", "Sklad", "Vedenie", "Servis", "Účtáreň"};
  std::vector<ExtNameRow> riadky;
  for (int i = 0; i < 40; ++i) {
    riadky.push_back({.Ext = std::to_string(100 + i),
                      .Name = "Zamestnanec " + std::to_string(i),
                      .Skupina = i % 7 == 6 ? "" : oddelenia[i % 5],
                      .Limit = i % 4 == 0 ? 15.0 : 0.0,
                      .Sukromie = i == 3 ? "skryta" : ""});
  }
  ASSERT_TRUE(names->Replace(riadky));

  std::mt19937 g(20260201);
  auto nahodne = [&](int n) { return static_cast<int>(g() % static_cast<unsigned>(n)); };
  const char* predvolby[] = {"0903", "0905", "0911", "0944", "0948", "02", "032", "041", "00420", "0043"};
  const char* linky[] = {"SIP-O2", "SIP-O2", "GSM"};
  const Cas od = Cas::ZLokalnehoDatumu(Datum{2026, 2, 1, 0, 0, 0});
  const Cas po = Cas::ZLokalnehoDatumu(Datum{2026, 3, 1, 0, 0, 0});
  std::vector<Call> hovory;
  auto novy = [&](std::int64_t sekunda) {
    Call c;
    c.Ext = std::to_string(100 + nahodne(40));
    c.Start = Cas::Lokalny(sekunda);
    c.Trunk = linky[nahodne(3)];
    return c;
  };
  for (int i = 0; i < 2400; ++i) {
    // A working day's spread, with the first and last second of the month.
    std::int64_t t = od.Unix() + nahodne(static_cast<int>(po.Unix() - od.Unix()));
    if (i == 0) t = od.Unix();
    if (i == 1) t = po.Unix() - 1;
    Call c = novy(t);
    const int druh = nahodne(10);
    if (druh < 6) {
      c.Direction = "out";
      c.Src = c.Ext;
      c.Dst = std::string(predvolby[nahodne(10)]) + std::to_string(1000000 + nahodne(8999999));
      c.BillSec = nahodne(5) == 0 ? 0 : 1 + nahodne(900);
      c.Status = c.BillSec > 0 ? "ANSWERED" : "NO ANSWER";
      if (c.BillSec > 0) {
        Ocenenie o = cennik->Rate(c.Dst, c.BillSec);
        c.Cost = o.Cost;
        c.DstName = o.Name;
      }
      c.Sukromny = nahodne(15) == 0;
    } else if (druh < 9) {
      // Rings on two extensions; one answers.
      c.Direction = "in";
      c.Src = "09" + std::to_string(10000000 + nahodne(89999999));
      c.LinkedID = "in-" + std::to_string(i);
      c.BillSec = 1 + nahodne(400);
      c.Status = "ANSWERED";
      c.Dst = c.Ext;
      Call druha = c;
      druha.Ext = std::to_string(100 + (std::stoi(c.Ext) - 100 + 1) % 40);
      druha.Dst = druha.Ext;
      druha.BillSec = 0;
      druha.Status = "NO ANSWER";
      hovory.push_back(druha);
    } else {
      c.Direction = "internal";
      c.Src = c.Ext;
      c.Dst = std::to_string(100 + nahodne(40));
      c.BillSec = nahodne(200);
      c.Status = c.BillSec > 0 ? "ANSWERED" : "NO ANSWER";
    }
    c.Duration = c.BillSec + nahodne(25);
    hovory.push_back(c);
  }
  // Just outside the period, and a deleted day of extension 105.
  Call pred = novy(od.Unix() - 1);
  pred.Direction = "out";
  pred.Dst = "0903111222";
  pred.BillSec = 60;
  pred.Status = "ANSWERED";
  pred.Cost = 99;
  Call poObdobi = pred;
  poObdobi.Start = Cas::Lokalny(po.Unix());
  hovory.push_back(pred);
  hovory.push_back(poObdobi);
  Vloz(hovory);
  CallFilter zmaz;
  zmaz.From = Kedy("2026-02-10T00:00:00+01:00");
  zmaz.To = Kedy("2026-02-11T00:00:00+01:00");
  zmaz.Ext = "105";
  ASSERT_TRUE(store->ZmazHovory(zmaz, "test").has_value());

  Config cfg = Nastavenie(server.port());
  cfg.VATRate = 23;
  cfg.Trunks["SIP-O2"] = {.Operator = "O2", .Pricelist = "", .MonthlyFee = 19.90, .FreeMinutes = 300};
  cfg.Trunks["GSM"] = {.Operator = "Orange", .Pricelist = "", .MonthlyFee = 9.90, .FreeMinutes = 0};
  cfg.Zostavy.Zostavy = {"klapky", "skupiny", "sukromne", "hovory"};
  // Resale is off in the start-up copy and switched on live before the pass.
  PredajConfig predaj;
  predaj.Zapnute = true;
  predaj.Predvolene = {.Sposob = "prirazka", .Percent = 15, .ZaMinutu = 0.01, .Cennik = "", .Minimum = 0};
  predaj.Skupiny["Vedenie"] = {.Sposob = "ziadny", .Percent = 0, .ZaMinutu = 0, .Cennik = "", .Minimum = 0};
  auto live = NovePredajNastavenie(PredajConfig{});
  ZdrojeZostav zdroje = Zdroje(cfg);
  zdroje.predaj = live;
  PlanovacZostav planovac(std::move(zdroje));
  live->Nastav(predaj);
  teraz = Kedy("2026-03-01T06:00:00+01:00");
  planovac.Priechod();

  auto spravy = Spravy(server);
  ASSERT_EQ(spravy.size(), 1u);
  const PrijataSprava& m = spravy[0];
  ASSERT_EQ(m.prilohy.size(), 4u);

  // The allocation of the period as the web summary computes it.
  Config sPredajom = cfg;
  sPredajom.Predaj = predaj;
  CallFilter f;
  f.From = od;
  f.To = po;
  f.Limit = 1'000'000;
  f.Zoskupit = true;
  StranaHovorov s = store->QueryCalls(f);
  ASSERT_FALSE(s.chyba);
  const Rozuctovanie r = ZostavRozuctovanie(s.hodnota.hovory, sPredajom, *names);
  ASSERT_GT(r.Hovorov, 2000);
  ASSERT_GT(r.Hovorne, 100.0);
  ASSERT_TRUE(r.PredajZapnuty);

  const Prekladac sk = NovyPrekladac("sk");
  auto eur = [&](double v) { return sk.Cislo(v, 2); };
  for (const std::string& riadok :
       {"Hovorov: " + std::to_string(r.Hovorov), "Hovorné: " + eur(r.Hovorne) + " EUR",
        "Spolu: " + eur(r.SpoluSDPH) + " EUR", "Súkromné hovory spolu: " + eur(r.Sukromne) + " EUR",
        "Účtované spolu s DPH: " + eur(r.PredajSpoluSDPH) + " EUR"}) {
    EXPECT_NE(m.text.find(riadok + "\r\n"), std::string::npos) << riadok << "\n" << m.text;
  }

  // Extensions: every row to the cent, the sums of the columns with them.
  auto klapky = CSV(m.prilohy[0].second);
  ASSERT_EQ(klapky.size(), r.Klapky.size() + 1);
  EXPECT_EQ(klapky[0].size(), 11u);  // with the two resale columns
  std::map<std::string, double> klapkaSkupiny;
  double cena = 0, sukromne = 0, predajSpolu = 0;
  std::int64_t pocet = 0;
  for (std::size_t i = 0; i < r.Klapky.size(); ++i) {
    const ExtSummary& e = r.Klapky[i];
    const ZaznamCSV& z = klapky[i + 1];
    ASSERT_EQ(z.size(), 11u);
    EXPECT_EQ(z[0], e.Ext);
    EXPECT_EQ(z[2], e.Skupina);
    EXPECT_EQ(z[3], std::to_string(e.Calls));
    EXPECT_EQ(z[6], eur(e.Cost)) << e.Ext;
    EXPECT_EQ(z[7], eur(e.Sukromne)) << e.Ext;
    EXPECT_EQ(z[9], eur(e.Predaj)) << e.Ext;
    pocet += std::stoll(z[3]);
    cena += Suma(z[6]);
    sukromne += Suma(z[7]);
    predajSpolu += Suma(z[9]);
    if (!z[2].empty()) klapkaSkupiny[z[2]] += Suma(z[6]);
  }
  EXPECT_EQ(pocet, r.Hovorov);
  // Rows are rounded one by one: their sum stays within half a cent a row
  // of the total charges.
  EXPECT_LE(std::abs(cena - r.Hovorne), 0.005 * static_cast<double>(r.Klapky.size()) + 1e-9);
  EXPECT_LE(std::abs(sukromne - r.Sukromne), 0.005 * static_cast<double>(r.Klapky.size()) + 1e-9);
  EXPECT_LE(std::abs(predajSpolu - r.PredajHovorne), 0.005 * static_cast<double>(r.Klapky.size()) + 1e-9);

  // Departments: each the sum of its extensions' rows, to the cent.
  auto skupiny = CSV(m.prilohy[1].second);
  ASSERT_EQ(skupiny.size(), r.Skupiny.size() + 1);
  ASSERT_EQ(r.Skupiny.size(), 5u);
  for (std::size_t i = 0; i < r.Skupiny.size(); ++i) {
    const ZaznamCSV& z = skupiny[i + 1];
    EXPECT_EQ(z[0], r.Skupiny[i].Skupina);
    EXPECT_EQ(z[4], eur(r.Skupiny[i].Cost));
    EXPECT_EQ(z[4], eur(ZaokruhliNa(klapkaSkupiny[z[0]], 2))) << z[0];
  }

  // Private calls: the extensions' private columns, row by row.
  auto sukr = CSV(m.prilohy[2].second);
  std::size_t sPrivatnymi = 0;
  for (const auto& e : r.Klapky) {
    if (e.SukromnychHovor == 0) continue;
    ASSERT_LT(sPrivatnymi + 1, sukr.size());
    const ZaznamCSV& z = sukr[++sPrivatnymi];
    EXPECT_EQ(z[0], e.Ext);
    EXPECT_EQ(z[3], std::to_string(e.SukromnychHovor));
    EXPECT_EQ(z[4], eur(e.Sukromne));
  }
  EXPECT_EQ(sukr.size(), sPrivatnymi + 1);
  EXPECT_GT(sPrivatnymi, 10u);

  // The call list: one row per call but the hidden extension's, and its
  // prices add up, with the hidden ones, to the store's own sum of the
  // period's not deleted legs.
  auto zoznam = CSV(m.prilohy[3].second);
  std::int64_t skrytych = 0;
  double skrytaCena = 0;
  for (const auto& e : r.Klapky) {
    if (e.Ext == "103") skrytych = e.Calls;
  }
  for (const auto& c : s.hodnota.hovory) {
    if (c.Ext == "103") skrytaCena += c.Cost;
  }
  ASSERT_GT(skrytych, 0);
  ASSERT_EQ(static_cast<std::int64_t>(zoznam.size()), r.Hovorov - skrytych + 1);
  double zoznamCena = 0;
  for (std::size_t i = 1; i < zoznam.size(); ++i) {
    EXPECT_NE(zoznam[i][1], "103");
    zoznamCena += Suma(zoznam[i][12]);
  }
  const std::string sql = store->Pouzi([&](Spojenie& db) -> std::string {
    auto p = db.Priprav(
        "SELECT printf('%.4f', SUM(cost)) FROM calls WHERE deleted_at IS NULL AND start_time >= ? AND "
        "start_time < ?");
    if (!p) return p.error().text();
    const std::string a = CasDB(od), b = CasDB(po);
    if (!p->NaviazOdkaz(1, a) || !p->NaviazOdkaz(2, b)) return "naviazanie zlyhalo";
    auto k = p->Krok();
    return k && *k ? p->Text(0) : "ziadny riadok";
  });
  EXPECT_EQ(fmt::format("{:.4f}", zoznamCena + skrytaCena), sql);
}
