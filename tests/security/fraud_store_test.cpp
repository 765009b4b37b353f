// The fraud tables in the real store: schema and migration, rules with their
// defaults, incidents, exceptions, block records and the night-call count.
#include "security/fraud_store.h"

#include <gtest/gtest.h>

#include "fraud_pomocky.h"

using namespace brevlin;
using brevlin::test::FraudStore;
using brevlin::test::L;
using brevlin::test::Odchadzajuci;

namespace {

// Builds an incident opened at the given time, its calls spanning from ten minutes to one minute
// before it, the reminder at the opening, and a sum of 12.5 over 3 calls.
FraudIncident Incident(const std::string& pravidlo, const std::string& klapky, const Cas& vznik) {
  FraudIncident i;
  i.Pravidlo = pravidlo;
  i.Vznik = vznik;
  i.Zaciatok = vznik.PridajSekundy(-600);
  i.Posledny = vznik.PridajSekundy(-60);
  i.Pripomienka = vznik;
  i.Suma = 12.5;
  i.Hovorov = 3;
  i.Klapky = klapky;
  i.Popis = "Inmarsat";
  return i;
}

// A failed insert becomes a non-fatal failure and yields 0, so the test carries on.
std::int64_t Zaloz(Store& s, const FraudIncident& i) {
  auto id = ZalozIncident(s, i);
  EXPECT_TRUE(id) << id.error().text();
  return id ? *id : 0;
}

}  // namespace

// A new store gets the four tables with blokovat; a file from before that column must keep its
// stored rule through the migration, and opening it twice checks that a run over an already
// migrated file also succeeds.
TEST(FraudStore, ANewDatabaseGetsTheFourTablesAndAnOldOneGainsBlokovat) {
  FraudStore nova;
  for (const char* t : {"fraud_pravidla", "fraud_incidenty", "fraud_vynimky", "fraud_blokovania"}) {
    EXPECT_EQ(nova.Hodnota(std::string("SELECT name FROM sqlite_master WHERE type='table' AND name='") + t + "'"), t);
  }
  EXPECT_EQ(nova.Hodnota("SELECT COUNT(*) FROM pragma_table_info('fraud_pravidla') WHERE name='blokovat'"), "1");

  // A file from before the column existed, with a stored rule.
  test::DocasnyPriecinok dir;
  {
    // Opened without pripravFraudSchemu, so the old table stays exactly as the script writes it.
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s);
    auto r = (*s)->Pouzi([](Spojenie& db) {
      return db.Skript(
          "CREATE TABLE fraud_pravidla (kod TEXT PRIMARY KEY, zapnute INTEGER NOT NULL DEFAULT 1, prah_cena REAL NOT "
          "NULL DEFAULT 0, prah_poctu INTEGER NOT NULL DEFAULT 0, od_hod INTEGER NOT NULL DEFAULT 0, do_hod INTEGER "
          "NOT NULL DEFAULT 0, sekundy INTEGER NOT NULL DEFAULT 0);"
          "INSERT INTO fraud_pravidla VALUES ('P1', 1, 55, 0, 0, 0, 0);");
    });
    ASSERT_TRUE(r) << r.error().text();
  }
  for (int beh = 0; beh < 2; ++beh) {
    auto s = OpenStore(dir / "brevlin.db", pripravFraudSchemu);
    ASSERT_TRUE(s) << s.error().text();
    auto p = FraudPravidla(**s);
    EXPECT_EQ(p[0].PrahCena, 55);
    // The added column reads as false for a row stored before it existed.
    EXPECT_FALSE(p[0].Blokovat);
  }
}

// The six rules come in FraudKody order; a code absent from the table gets its default, P4 with
// 5.00 and 5 calls from 22 to 6 and P6 with 30 seconds, and that default is written, so the empty
// table holds six rows after one read.
TEST(FraudStore, RulesComeAsTheSixCodesWithDefaultsStoredForMissingOnes) {
  FraudStore s;
  auto p = FraudPravidla(*s);
  ASSERT_EQ(p.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p[i].Kod, FraudKody[i]);
  EXPECT_EQ(p[3].PrahCena, 5);
  EXPECT_EQ(p[3].PrahPoctu, 5);
  EXPECT_EQ(p[3].OdHod, 22);
  EXPECT_EQ(p[3].DoHod, 6);
  EXPECT_EQ(p[5].Sekundy, 30);
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_pravidla"), "6");

  // One changed rule kept, an unknown code ignored, only 1 is true.
  s.Sql(
      "DELETE FROM fraud_pravidla;"
      "INSERT INTO fraud_pravidla VALUES ('P4', 2, 7.5, 9, 23, 5, 0, 2);"
      "INSERT INTO fraud_pravidla VALUES ('P9', 1, 1, 1, 1, 1, 1, 1);");
  // The stored P4 row wins over its default, zapnute and blokovat both 2 read as false, P1 falls
  // back to 20, and P9 is neither returned nor removed: P4, P9 and the five defaults written back
  // make seven rows.
  p = FraudPravidla(*s);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[3].PrahCena, 7.5);
  EXPECT_EQ(p[3].PrahPoctu, 9);
  EXPECT_EQ(p[3].OdHod, 23);
  EXPECT_FALSE(p[3].Zapnute);
  EXPECT_FALSE(p[3].Blokovat);
  EXPECT_EQ(p[0].PrahCena, 20);
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_pravidla"), "7");

  // A rule saved with changed fields reads back with them.
  FraudPravidlo zmena = p[4];
  zmena.PrahPoctu = 45;
  zmena.Blokovat = true;
  ASSERT_TRUE(UlozFraudPravidlo(*s, zmena));
  p = FraudPravidla(*s);
  EXPECT_EQ(p[4].PrahPoctu, 45);
  EXPECT_TRUE(p[4].Blokovat);
}

// The replaced table lacks most columns, so the read fails; the defaults come back with P1 at 20,
// yet nothing is written: the stored 55 and the single row stay.
TEST(FraudStore, AFailedReadOfTheRulesGivesTheDefaultsAndOverwritesNothing) {
  FraudStore s;
  s.Sql(
      "DROP TABLE fraud_pravidla; CREATE TABLE fraud_pravidla (kod TEXT PRIMARY KEY, prah_cena REAL);"
      "INSERT INTO fraud_pravidla VALUES ('P1', 55);");
  auto p = FraudPravidla(*s);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0].PrahCena, 20);
  // SQLite renders the stored REAL as 55.0.
  EXPECT_EQ(s.Hodnota("SELECT prah_cena FROM fraud_pravidla WHERE kod='P1'"), "55.0");
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_pravidla"), "1");
}

// Two P1 incidents are opened a minute apart and one P3; a rule's open incident is its latest
// opened, here b. A rule with none gives success holding no incident.
TEST(FraudStore, IncidentsOpenUpdateEndAndConfirm) {
  FraudStore s;
  const Cas t = L(2026, 3, 10, 14);
  std::int64_t a = Zaloz(*s, Incident("P1", "101", t));
  std::int64_t b = Zaloz(*s, Incident("P1", "102", t.PridajSekundy(60)));
  Zaloz(*s, Incident("P3", "103", t));

  auto otvoreny = OtvorenyIncident(*s, "P1");
  ASSERT_TRUE(otvoreny && *otvoreny);
  EXPECT_EQ((*otvoreny)->ID, b);
  EXPECT_EQ((*otvoreny)->Stav(), "trva");
  EXPECT_EQ((*otvoreny)->Potvrdil, "");
  EXPECT_TRUE((*otvoreny)->Potvrdene.JeNula());
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty WHERE potvrdene IS NULL AND ukoncene IS NULL"), "3");
  EXPECT_EQ((*otvoreny)->Vznik, t.PridajSekundy(60));
  EXPECT_EQ((*otvoreny)->Pripomienka, t.PridajSekundy(60));
  EXPECT_EQ((*otvoreny)->Klapky, "102");
  auto ziadny = OtvorenyIncident(*s, "P6");
  ASSERT_TRUE(ziadny);
  EXPECT_FALSE(*ziadny);

  // An update moves the latest call and figures, never the opening.
  FraudIncident u = **otvoreny;
  // The update carries a new Vznik, which the store ignores; the other fields are written.
  u.Vznik = t.PridajSekundy(9999);
  u.Posledny = t.PridajSekundy(300);
  u.Suma = 40.25;
  u.Hovorov = 9;
  u.Klapky = "102,104";
  u.Popis = "";
  u.Pripomienka = t.PridajSekundy(1800);
  ASSERT_TRUE(AktualizujIncident(*s, u));
  auto po = FraudIncidentPodlaID(*s, b);
  ASSERT_TRUE(po && *po);
  EXPECT_EQ((*po)->Vznik, t.PridajSekundy(60));
  EXPECT_EQ((*po)->Posledny, t.PridajSekundy(300));
  EXPECT_EQ((*po)->Suma, 40.25);
  EXPECT_EQ((*po)->Hovorov, 9);
  EXPECT_EQ((*po)->KlapkyZoznam(), (std::vector<std::string>{"102", "104"}));
  EXPECT_EQ((*po)->Pripomienka, t.PridajSekundy(1800));

  // Confirming records who confirmed and moves the state to potvrdeny.
  ASSERT_TRUE(PotvrdIncident(*s, b, "admin", t.PridajSekundy(400)));
  po = FraudIncidentPodlaID(*s, b);
  EXPECT_EQ((*po)->Stav(), "potvrdeny");
  EXPECT_EQ((*po)->Potvrdil, "admin");

  // A second end leaves the first time, 500 seconds, in place; an ended incident reads as skoncil
  // though it was confirmed, and P1's open incident falls back to the older a.
  ASSERT_TRUE(UkonciIncident(*s, b, t.PridajSekundy(500)));
  ASSERT_TRUE(UkonciIncident(*s, b, t.PridajSekundy(900)));
  po = FraudIncidentPodlaID(*s, b);
  EXPECT_EQ((*po)->Ukoncene, t.PridajSekundy(500));
  EXPECT_EQ((*po)->Stav(), "skoncil");
  otvoreny = OtvorenyIncident(*s, "P1");
  ASSERT_TRUE(otvoreny && *otvoreny);
  EXPECT_EQ((*otvoreny)->ID, a);

  // An unknown ID is success with no incident, not an error.
  auto chyba = FraudIncidentPodlaID(*s, 999);
  ASSERT_TRUE(chyba);
  EXPECT_FALSE(*chyba);
}

// With limit 0 the list holds at most 100: open ones first, newest first, then ended ones newest
// first. With 105 incidents and the first two open, places 2 to 99 take 98 ended ones from
// ids[104] down to ids[7], which is ids[105 - 98].
TEST(FraudStore, TheIncidentListIsCappedWithOpenOnesFirst) {
  FraudStore s;
  const Cas t = L(2026, 3, 10, 14);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 105; ++i) ids.push_back(Zaloz(*s, Incident("P2", "101", t)));
  // The two oldest stay open, everything else ends.
  for (std::size_t i = 2; i < ids.size(); ++i) ASSERT_TRUE(UkonciIncident(*s, ids[i], t));
  auto v = FraudIncidenty(*s, 0);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 100u);
  EXPECT_EQ((*v)[0].ID, ids[1]);
  EXPECT_EQ((*v)[1].ID, ids[0]);
  EXPECT_EQ((*v)[2].ID, ids.back());
  EXPECT_EQ((*v)[99].ID, ids[ids.size() - 98]);
  // A positive limit caps the list at that count.
  auto tri = FraudIncidenty(*s, 3);
  ASSERT_TRUE(tri);
  EXPECT_EQ(tri->size(), 3u);
}

TEST(FraudStore, AnIncidentListsAnExtensionOnlyAsAWholeItem) {
  struct Pripad {
    std::string klapky, ext;
    bool ocakavane;
  };
  // An extension matches only a whole comma-separated item: 12 is not in 112 or 120, 1 not in
  // 10,12,14, and _ and % match only themselves, so 1% finds the item 1% but a_b does not find
  // axb. An empty extension never matches, even an empty list.
  const Pripad pripady[] = {
      {"12", "12", true},       {"10,12,14", "12", true}, {"112", "12", false}, {"120", "12", false},
      {"10,12,14", "1", false}, {"12", "1_", false},      {"12", "%", false},   {"1%,7", "1%", true},
      {"a_b", "a_b", true},     {"axb", "a_b", false},    {"12", "", false},    {"", "", false},
  };
  const Cas t = L(2026, 3, 10, 14);
  for (const Pripad& p : pripady) {
    FraudStore s;
    Zaloz(*s, Incident("P5", p.klapky, t));
    EXPECT_EQ(IncidentSKlapkou(*s, p.ext, t.PridajDni(-30)), p.ocakavane) << p.klapky << " / " << p.ext;
  }
  FraudStore s;
  Zaloz(*s, Incident("P5", "12", t));
  // An incident opened exactly at the limit counts, one second later it does not.
  EXPECT_TRUE(IncidentSKlapkou(*s, "12", t));
  EXPECT_FALSE(IncidentSKlapkou(*s, "12", t.PridajSekundy(1)));  // opened before the limit
}

TEST(FraudStore, ExceptionsApplyByRuleExtensionAndPrefix) {
  Call c = Odchadzajuci("12", "00881234567", L(2026, 3, 10, 14));
  struct Pripad {
    FraudVynimka v;
    std::string kod;
    bool plati;
  };
  // An empty rule applies to every rule; an extension must equal the call's, so 1 misses 12; a
  // prefix must begin the destination; when both are given both must hold; with neither given the
  // exception applies to nothing, whatever its rule.
  const Pripad pripady[] = {
      {{0, "P5", "12", "", "", {}, ""}, "P5", true},
      {{0, "P5", "12", "", "", {}, ""}, "P1", false},
      {{0, "", "12", "", "", {}, ""}, "P1", true},
      {{0, "", "", "00881", "", {}, ""}, "P3", true},
      {{0, "", "", "00882", "", {}, ""}, "P3", false},
      {{0, "", "13", "00881", "", {}, ""}, "P3", false},
      {{0, "", "1", "", "", {}, ""}, "P3", false},
      {{0, "P3", "", "", "", {}, ""}, "P3", false},  // neither extension nor prefix: nothing
      {{0, "", "", "", "", {}, ""}, "P3", false},
  };
  for (const Pripad& p : pripady) {
    EXPECT_EQ(p.v.Plati(p.kod, c), p.plati) << p.v.Pravidlo << "/" << p.v.Ext << "/" << p.v.Prefix << " " << p.kod;
  }

  FraudStore s;
  const Cas t = L(2026, 3, 10, 14);
  // The second exception, created five seconds later, is listed first.
  auto a = PridajVynimku(*s, {0, "P5", "12", "", "klapka 12", t, "admin"});
  auto b = PridajVynimku(*s, {0, "", "", "00881", "Inmarsat", t.PridajSekundy(5), "spravca"});
  ASSERT_TRUE(a && b);
  auto v = FraudVynimky(*s);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 2u);
  EXPECT_EQ((*v)[0].ID, *b);
  EXPECT_EQ((*v)[0].Prefix, "00881");
  EXPECT_EQ((*v)[0].Vytvorene, t.PridajSekundy(5));
  EXPECT_EQ((*v)[1].Kto, "admin");
  ASSERT_TRUE(ZmazVynimku(*s, *a));
  // Deleting an ID that no row has is still success.
  ASSERT_TRUE(ZmazVynimku(*s, 999));
  v = FraudVynimky(*s);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->size(), 1u);
}

// A brevlin record is active until unblocked, while the uz_vypnuta one is inactive from the start;
// the active list keeps insertion order, 101 then 103, and an incident lists all its records of
// either kind.
TEST(FraudStore, BlockRecordsKeepTheirKindAndFirstUnblocking) {
  FraudStore s;
  const Cas t = L(2026, 3, 10, 14);
  auto a = ZapisBlokovanie(*s, {0, "101", 7, "P5", 3, "brevlin", t, {}, ""});
  auto b = ZapisBlokovanie(*s, {0, "102", 8, "P5", 3, "uz_vypnuta", t, {}, ""});
  auto c = ZapisBlokovanie(*s, {0, "103", 9, "P1", 4, "brevlin", t, {}, ""});
  ASSERT_TRUE(a && b && c);

  auto aktivne = AktivneBlokovania(*s);
  ASSERT_TRUE(aktivne);
  ASSERT_EQ(aktivne->size(), 2u);
  EXPECT_EQ((*aktivne)[0].Ext, "101");
  EXPECT_EQ((*aktivne)[0].ExtID, 7);
  EXPECT_TRUE((*aktivne)[0].Aktivne());
  EXPECT_EQ((*aktivne)[1].Ext, "103");

  auto incidentu = BlokovaniaIncidentu(*s, 3);
  ASSERT_TRUE(incidentu);
  ASSERT_EQ(incidentu->size(), 2u);
  EXPECT_EQ((*incidentu)[1].Druh, "uz_vypnuta");
  EXPECT_FALSE((*incidentu)[1].Aktivne());

  // The second unblocking changes nothing: the first user and time stay.
  ASSERT_TRUE(OdblokujBlokovanie(*s, *a, "admin", t.PridajSekundy(60)));
  ASSERT_TRUE(OdblokujBlokovanie(*s, *a, "iny", t.PridajSekundy(120)));
  auto po = BlokovaniePodlaID(*s, *a);
  ASSERT_TRUE(po && *po);
  EXPECT_EQ((*po)->Odblokoval, "admin");
  EXPECT_EQ((*po)->Odblokovane, t.PridajSekundy(60));
  EXPECT_FALSE((*po)->Aktivne());
  aktivne = AktivneBlokovania(*s);
  ASSERT_TRUE(aktivne);
  ASSERT_EQ(aktivne->size(), 1u);
  auto ziadne = BlokovaniePodlaID(*s, 999);
  ASSERT_TRUE(ziadne);
  EXPECT_FALSE(*ziadne);
}

// Unlike the rules, which fall back to defaults, these reads and the insert return the store's
// error when their table is gone.
TEST(FraudStore, ReadErrorsComeBackAsTheyAre) {
  FraudStore s;
  s.Sql("DROP TABLE fraud_incidenty; DROP TABLE fraud_vynimky; DROP TABLE fraud_blokovania;");
  EXPECT_FALSE(OtvorenyIncident(*s, "P1"));
  EXPECT_FALSE(FraudIncidenty(*s, 0));
  EXPECT_FALSE(ZalozIncident(*s, Incident("P1", "1", L(2026, 3, 10, 14))));
  EXPECT_FALSE(FraudVynimky(*s));
  EXPECT_FALSE(AktivneBlokovania(*s));
  EXPECT_FALSE(IncidentSKlapkou(*s, "1", L(2026, 1, 1, 0)));
}

// Items are split at commas and not trimmed, so the blank after a comma stays; text of only blanks
// gives no items.
TEST(FraudStore, KlapkyZoznamSplitsAtCommasAndIsEmptyForBlanks) {
  FraudIncident i;
  i.Klapky = "  ";
  EXPECT_TRUE(i.KlapkyZoznam().empty());
  i.Klapky = "11,12";
  EXPECT_EQ(i.KlapkyZoznam(), (std::vector<std::string>{"11", "12"}));
  i.Klapky = "11, 12";
  EXPECT_EQ(i.KlapkyZoznam(), (std::vector<std::string>{"11", " 12"}));
}

// Only outgoing, undeleted calls of the extension count, inside the window and in the hours from
// the start hour up to, not including, the end hour.
TEST(FraudStore, NightCallsOfAnExtensionAreCountedInTheirLocalHours) {
  FraudStore s;
  auto hlbokaNoc = Odchadzajuci("101", "0903123456", L(2026, 3, 5, 23, 30));
  auto rano = Odchadzajuci("101", "0903123456", L(2026, 3, 6, 5, 59));
  auto den = Odchadzajuci("101", "0903123456", L(2026, 3, 6, 6, 0));
  auto inaKlapka = Odchadzajuci("102", "0903123456", L(2026, 3, 6, 1, 0));
  auto prichadzajuci = Odchadzajuci("101", "0903123456", L(2026, 3, 6, 2, 0));
  prichadzajuci.Direction = "in";
  auto zmazany = Odchadzajuci("101", "0903123456", L(2026, 3, 6, 3, 0));
  auto mimo = Odchadzajuci("101", "0903123456", L(2026, 3, 1, 23, 0));
  s.Vloz({hlbokaNoc, rano, den, inaKlapka, prichadzajuci, zmazany, mimo});
  s.Sql("UPDATE calls SET deleted_at='2026-03-07T00:00:00Z' WHERE unique_id='" + zmazany.UniqueID + "'");

  // 22 to 6 takes the 23:30 and 05:59 calls: 2. 1 to 5 misses both, 5 being excluded; 6 to 7 takes
  // only the 06:00 call; equal hours take nothing; a window starting a day earlier also takes the
  // 23:00 call: 3.
  EXPECT_EQ(PocetNocnychHovorov(*s, "101", L(2026, 3, 2, 0), L(2026, 3, 7, 0), 22, 6), 2);
  EXPECT_EQ(PocetNocnychHovorov(*s, "101", L(2026, 3, 2, 0), L(2026, 3, 7, 0), 1, 5), 0);
  EXPECT_EQ(PocetNocnychHovorov(*s, "101", L(2026, 3, 2, 0), L(2026, 3, 7, 0), 6, 7), 1);
  EXPECT_EQ(PocetNocnychHovorov(*s, "101", L(2026, 3, 2, 0), L(2026, 3, 7, 0), 22, 22), 0);
  EXPECT_EQ(PocetNocnychHovorov(*s, "101", L(2026, 3, 1, 0), L(2026, 3, 7, 0), 22, 6), 3);
}

TEST(FraudStore, RulesAndExceptionsAsJson) {
  // The JSON keeps the field order, writes prah_cena as a floating value and times as RFC 3339
  // with the local offset.
  nlohmann::ordered_json p = PredvolenePravidla()[3];
  EXPECT_EQ(p.dump(), R"({"kod":"P4","zapnute":true,"prah_cena":5.0,"prah_poctu":5,"od_hod":22,"do_hod":6,"sekundy":0,)"
                      R"("blokovat":false})");
  nlohmann::ordered_json v = FraudVynimka{7, "P3", "", "00881", "Inmarsat", L(2026, 3, 10, 14), "admin"};
  EXPECT_EQ(v.dump(), R"({"id":7,"pravidlo":"P3","ext":"","prefix":"00881","popis":"Inmarsat",)"
                      R"("vytvorene":"2026-03-10T14:00:00+01:00","kto":"admin"})");
}
