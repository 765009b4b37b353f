/*
 * Tests ImportCalls, which fetches calls from a collector over a window derived from the stored
 * "last_import" mark, prepares each call (private prefix, number form, price), inserts the new
 * ones and moves the mark forward. PripravHovor, oznacSukromnyPodlaPredvolby and DorovnajCisla are
 * also tested on their own. The Import fixture opens a fresh store in a temporary directory and
 * wires in the scripted collector, a fake rating and a fake help-line list. ScenarKolektor serves
 * its scripted answers in turn and records each requested start in od. Calls that fail to insert
 * wait in nevlozene and are retried before the next fetch.
 */
#include "core/import.h"

#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pomocky.h"
#include "zber_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

// The date is read as local wall-clock time, so the offset follows the local zone; the tests
// expect +01:00 in March and +02:00 in May.
Cas Lok(int r, int m, int d, int h, int mi, int s = 0) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, s}); }

class Import : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
    store = std::move(*s);
    cfg = defaultConfig();
  }
  // The same nevlozene vector and the same teraz are passed on every run, so retries and a moved
  // "now" carry over between calls within one test.
  VysledokImportu Spusti(ScenarKolektor& k) { return ImportCalls(*store, k, &rating, cfg, &linky, &nevlozene, teraz); }
  // Searches a wide span of stored calls for a UniqueID; if none is found it records a test
  // failure and returns an empty Call.
  Call Ulozeny(const std::string& id) {
    CallFilter f;
    f.From = Cas::ZUnix(0, 0);
    f.To = Cas::ZUnix(4102444800, 0);
    for (auto& c : store->QueryCalls(f).hodnota.hovory) {
      if (c.UniqueID == id) return c;
    }
    ADD_FAILURE() << "no stored call " << id;
    return {};
  }

  DocasnyPriecinok dir;
  std::unique_ptr<Store> store;
  Config cfg;
  SkusobnaTarifikacia rating;
  // Help-line prefixes; by default only "116".
  SkusobneLinky linky{{"116"}};
  std::vector<Call> nevlozene;
  // The fixed "now" is 10:00 local; tests may move it.
  Cas teraz = Lok(2026, 5, 20, 10, 0);
  // Captures log lines written during the test; tests read them with Riadky or Vezmi.
  ZachytenyLog log;
};

TEST_F(Import, FirstFetchGoesImportMonthsBackAndThreeWhenUnset) {
  struct Pripad {
    int mesiace;
    Cas od;
  };
  // With no mark, the window starts ImportMonths before now; zero or a negative value means three
  // months.
  for (Pripad p :
       {Pripad{0, Lok(2026, 2, 20, 10, 0)}, Pripad{-2, Lok(2026, 2, 20, 10, 0)}, Pripad{1, Lok(2026, 4, 20, 10, 0)}}) {
    cfg.ImportMonths = p.mesiace;
    ScenarKolektor k({});
    auto r = Spusti(k);
    ASSERT_FALSE(r.chyba);
    ASSERT_EQ(k.od.size(), 1u);
    EXPECT_EQ(FormatujRFC3339(k.od[0]), FormatujRFC3339(p.od)) << p.mesiace;
  }
  // An empty fetch writes nothing.
  EXPECT_EQ(store->GetState("last_import"), "");
}

TEST_F(Import, FetchReachesSixHoursBackFromTheOlderOfLastImportAndNowAndUnreadableStateCountsAsMissing) {
  // Now is 2026-05-20 10:00 local.
  struct Pripad {
    const char* posledny;
    const char* od;
  };
  // The start is the earlier of the mark and now, minus six hours. For example, 09:30 gives 03:30
  // and 04:03 gives 22:03 the day before. A mark of 08:30+01:00 is 09:30 local, so it gives
  // 03:30+02:00. A mark of 11:30, later than now, is replaced by now, giving 04:00.
  for (Pripad p : {Pripad{"2026-05-20T09:30:00+02:00", "2026-05-20T03:30:00+02:00"},
                   Pripad{"2026-05-20T04:03:00+02:00", "2026-05-19T22:03:00+02:00"},
                   // Down for two days: a call written meanwhile that began
                   // shortly before the stop is still read.
                   Pripad{"2026-05-18T09:30:00+02:00", "2026-05-18T03:30:00+02:00"},
                   // Recorded in winter time, read in local time.
                   Pripad{"2026-05-20T08:30:00+01:00", "2026-05-20T03:30:00+02:00"},
                   // A PBX clock ahead of ours: from now.
                   Pripad{"2026-05-20T11:30:00+02:00", "2026-05-20T04:00:00+02:00"}}) {
    EXPECT_TRUE(store->SetState("last_import", p.posledny));
    ScenarKolektor k({});
    EXPECT_FALSE(Spusti(k).chyba);
    ASSERT_EQ(k.od.size(), 1u);
    EXPECT_EQ(FormatujRFC3339(k.od[0]), p.od) << p.posledny;
  }

  // An unparsable mark is treated as missing, so the three-month default applies.
  EXPECT_TRUE(store->SetState("last_import", "vcera"));
  ScenarKolektor k2({});
  EXPECT_FALSE(Spusti(k2).chyba);
  EXPECT_EQ(FormatujRFC3339(k2.od.at(0)), FormatujRFC3339(Lok(2026, 2, 20, 10, 0)));
}

TEST_F(Import, ACallThatStartedBeforeTheLastImportButArrivedLaterIsStoredOnce) {
  // The PBX writes a record at hang-up: the 20-minute call of 09:00 comes
  // after a short one of 09:15 has moved the mark.
  Call kratky = Hovor({.uid = "t:1", .ext = "201", .start = Lok(2026, 5, 20, 9, 15), .dst = "0903111111"});
  Call dlhy = Hovor({.uid = "t:2", .ext = "202", .start = Lok(2026, 5, 20, 9, 0), .dst = "0903222222"});
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T09:10:00+02:00"));
  // Run 1 sees only the short call and moves the mark to 09:15. Run 2 starts at 03:15 and finds
  // the long 09:00 call; it is stored even though it began before the mark. Run 3 finds both calls
  // already stored.
  ScenarKolektor k({{{kratky}, {}}, {{kratky, dlhy}, {}}, {{kratky, dlhy}, {}}});
  EXPECT_EQ(Spusti(k).hodnota.vlozenych, 1);
  teraz = Lok(2026, 5, 20, 9, 21);
  EXPECT_EQ(Spusti(k).hodnota.vlozenych, 1);
  EXPECT_EQ(Spusti(k).hodnota.vlozenych, 0);
  EXPECT_EQ(FormatujRFC3339(k.od.at(1)), "2026-05-20T03:15:00+02:00");
  EXPECT_EQ(PocetHovorov(*store), 2);
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:15:00+02:00");
}

TEST_F(Import, ACappedFetchIsFollowedFromItsNewestCallUntilOneDeliversEverything) {
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T09:30:00+02:00"));
  auto hovory = [](int od, int pocet) {
    std::vector<Call> v;
    for (int i = od; i < od + pocet; ++i) {
      v.push_back(Hovor({.uid = "t:" + std::to_string(i), .ext = "201", .start = Lok(2026, 5, 20, 5, i)}));
    }
    return v;
  };
  // Every capped answer lies inside the window before now, which alone
  // would fetch the same rows again for ever; the last one holds a single
  // second.
  std::vector<Call> jednaSekunda(3, Hovor({.ext = "201", .start = Lok(2026, 5, 20, 5, 40)}));
  for (int i = 0; i < 3; ++i) jednaSekunda[i].UniqueID = "s:" + std::to_string(i);
  // Each entry is calls, error and capped. After a capped answer, the next fetch starts one second
  // before its newest start: 05:04 gives 05:03:59 and 05:08 gives 05:07:59. When every call in a
  // capped answer shares one second, the next fetch starts at that second itself. After an
  // uncapped answer the normal window returns. Stored calls: 5 + 4 new + 3 + 3 + 2 = 17.
  ScenarKolektor k({{hovory(0, 5), {}, true},
                    {hovory(4, 5), {}, true},
                    {hovory(38, 3), {}, true},
                    {jednaSekunda, {}, true},
                    {hovory(41, 2), {}, false},
                    {{}, {}, false}});
  std::vector<bool> orezane;
  for (int i = 0; i < 6; ++i) {
    auto r = Spusti(k);
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    orezane.push_back(r.hodnota.orezany);
  }
  EXPECT_EQ(orezane, (std::vector<bool>{true, true, true, true, false, false}));
  std::vector<std::string> od;
  for (const Cas& c : k.od) od.push_back(FormatujRFC3339(c));
  EXPECT_EQ(od, (std::vector<std::string>{"2026-05-20T03:30:00+02:00", "2026-05-20T05:03:59+02:00",
                                          "2026-05-20T05:07:59+02:00", "2026-05-20T05:39:59+02:00",
                                          "2026-05-20T05:40:00+02:00", "2026-05-20T03:30:00+02:00"}));
  EXPECT_EQ(PocetHovorov(*store), 17);
  // Every fetched call is older than 09:30, so the mark stays.
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:30:00+02:00");
}

TEST_F(Import, StoresPricesAndMovesLastImportToTheNewestStartInItsOwnZone) {
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T08:00:00+02:00"));
  Call von =
      Hovor({.uid = "t:1", .ext = "201", .start = Cas::ZDatumu({2026, 5, 20, 9, 0, 0}, 3600), .dst = "+421903123456"});
  Call dnu =
      Hovor({.uid = "t:2", .start = Lok(2026, 5, 20, 8, 30), .direction = "in", .src = "+421250101010", .dst = "202"});
  Call neprijaty =
      Hovor({.uid = "t:3", .ext = "201", .start = Lok(2026, 5, 20, 7, 0), .status = "NO ANSWER", .dst = "0903999999"});
  Call male =
      Hovor({.uid = "t:4", .ext = "201", .start = Lok(2026, 5, 20, 7, 10), .status = "answered", .dst = "0903888888"});
  // The outgoing call has its Dst changed from +421 form to the national 0 form; the incoming call
  // has its Src changed instead.
  ScenarKolektor k({{{von, dnu, neprijaty, male}, {}}});
  auto r = Spusti(k);
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  EXPECT_EQ(r.hodnota.vlozenych, 4);
  // 09:00+01:00 is 10:00 local, the newest; its own offset is kept.
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:00:00+01:00");

  Call v = Ulozeny("t:1");
  EXPECT_EQ(v.Dst, "0903123456");
  EXPECT_EQ(v.DstName, "Mobil 0903");
  EXPECT_EQ(v.Operator, "Skusobny operator");
  EXPECT_DOUBLE_EQ(v.Cost, 0.10);
  EXPECT_EQ(Ulozeny("t:2").Src, "0250101010");
  EXPECT_EQ(Ulozeny("t:2").DstName, "");
  // Only "ANSWERED" exactly is priced.
  EXPECT_EQ(Ulozeny("t:3").DstName, "");
  EXPECT_EQ(Ulozeny("t:4").DstName, "");
  // Only the outgoing call with status exactly "ANSWERED" reaches the rating; "NO ANSWER",
  // lower-case "answered" and the incoming call are not priced.
  EXPECT_EQ(rating.ocenenych, 1);
}

TEST_F(Import, KnownCallsChangeNothingAndOlderCallsNeverMoveLastImportBack) {
  Call c = Hovor({.uid = "t:1", .ext = "201", .start = Lok(2026, 5, 20, 9, 0)});
  ASSERT_TRUE(store->InsertCall(c));
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T09:30:00+02:00"));
  ScenarKolektor k({{{c}, {}}});
  auto r = Spusti(k);
  EXPECT_EQ(r.hodnota.vlozenych, 0);
  // A call already stored counts as nothing and leaves the mark alone.
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:30:00+02:00");

  // A new call older than the mark is stored and leaves the mark alone.
  ScenarKolektor k2(
      {{{Hovor({.uid = "t:2", .start = Lok(2026, 5, 20, 6, 0), .direction = "in", .src = "0250101010", .dst = "202"})},
        {}}});
  r = Spusti(k2);
  EXPECT_EQ(r.hodnota.vlozenych, 1);
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:30:00+02:00");
}

TEST_F(Import, AFetchOfOnlyStoredCallsMovesLastImportForwardButNeverBack) {
  // A capped source hands over only calls stored already (after a re-import
  // into a new database, say): the next fetch must start after them.
  std::vector<Call> stare;
  for (int i = 0; i < 5; ++i)
    stare.push_back(Hovor({.uid = "t:" + std::to_string(i), .ext = "201", .start = Lok(2026, 3, 1 + i, 9, 0)}));
  for (const Call& c : stare) ASSERT_TRUE(store->InsertCall(c));
  ScenarKolektor k({{stare, {}}});
  auto r = Spusti(k);
  EXPECT_EQ(r.hodnota.vlozenych, 0);
  // With no mark, fetched calls move it even if all of them are stored already; the newest start,
  // 09:00, becomes the mark.
  EXPECT_EQ(store->GetState("last_import"), "2026-03-05T09:00:00+01:00");
  ScenarKolektor k2({});
  EXPECT_FALSE(Spusti(k2).chyba);
  ASSERT_EQ(k2.od.size(), 1u);
  // The next window is that mark minus six hours.
  EXPECT_EQ(FormatujRFC3339(k2.od[0]), "2026-03-05T03:00:00+01:00");

  // Stored calls older than the mark leave it where it is.
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T09:30:00+02:00"));
  ScenarKolektor k3({{{stare[1]}, {}}});
  EXPECT_FALSE(Spusti(k3).chyba);
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:30:00+02:00");
}

TEST_F(Import, ACallFarInTheFutureIsStoredButDoesNotMoveLastImport) {
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T09:30:00+02:00"));
  Call buduci = Hovor({.uid = "t:1", .ext = "201", .start = Lok(2026, 5, 21, 10, 1)});
  Call zajtra = Hovor({.uid = "t:2", .ext = "201", .start = Lok(2026, 5, 21, 9, 59), .dst = "0903123457"});
  ScenarKolektor k({{{buduci}, {}}, {{zajtra}, {}}});
  // A call more than a day after now is stored but ignored for the mark.
  EXPECT_EQ(Spusti(k).hodnota.vlozenych, 1);
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:30:00+02:00");
  // Less than a day ahead still counts.
  EXPECT_EQ(Spusti(k).hodnota.vlozenych, 1);
  // 09:59 the next day is under 24 hours ahead of now, so it moves the mark.
  EXPECT_EQ(store->GetState("last_import"), "2026-05-21T09:59:00+02:00");
}

TEST_F(Import, HelpLineCallsAreNeverStoredButMoveLastImport) {
  // The test sees the outside number in its national form.
  linky = SkusobneLinky({"116", "0800"});
  Call dnu = Hovor({.uid = "t:1", .start = Lok(2026, 5, 20, 9, 0), .direction = "in", .src = "116111", .dst = "201"});
  Call von = Hovor({.uid = "t:2", .ext = "202", .start = Lok(2026, 5, 20, 9, 10), .dst = "+421800123456"});
  ScenarKolektor k({{{dnu, von}, {}}});
  auto r = Spusti(k);
  ASSERT_FALSE(r.chyba);
  EXPECT_EQ(r.hodnota.vlozenych, 0);
  EXPECT_EQ(PocetHovorov(*store), 0);
  EXPECT_EQ(rating.ocenenych, 0);
  // Help-line calls are skipped, neither stored nor rated, but still move the mark, here to the
  // 09:10 call.
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:10:00+02:00");
  EXPECT_EQ(log.Riadky(),
            std::vector<std::string>{"Linky pomoci: 2 hovorov sa nezapisalo (nastavenie sukromie.linky_pomoci)"});
}

// Rates per started minute, so a negative time would give a negative price
// and an absurd one an absurd price.
class ZaMinutu : public Tarifikacia {
public:
  void Normalizuj(std::string_view, std::string_view, std::string&, std::string&) const override {}
  Ocenenie Rate(std::string_view, std::string_view, std::int64_t billsec) const override {
    // Integer division rounds up to started minutes: 61 s gives (61 + 59) / 60 = 2 minutes, so
    // 0.20.
    return {"Mobil", "", 0.10 * static_cast<double>((billsec + 59) / 60)};
  }
};

TEST(PripravHovor, ANegativeDurationOrBilledTimeBecomesZeroBeforeThePrice) {
  ZaMinutu rating;
  struct Pripad {
    std::int64_t duration, billsec;
    std::int64_t duration2, billsec2;
    double cena;
  };
  // Each field is clamped to zero on its own before rating: a Duration of -1 with 61 billed
  // seconds keeps the 61 and is priced 0.20.
  const Pripad pripady[] = {
      {-7, -3, 0, 0, 0.0}, {-1, 61, 0, 61, 0.20}, {70, -120, 70, 0, 0.0}, {0, 0, 0, 0, 0.0}, {70, 60, 70, 60, 0.10},
  };
  Config cfg = defaultConfig();
  for (const auto& p : pripady) {
    Call c = Hovor({.uid = "t:1", .ext = "201", .start = Lok(2026, 5, 20, 9, 0)});
    c.Duration = p.duration;
    c.BillSec = p.billsec;
    ASSERT_TRUE(PripravHovor(c, &rating, cfg, nullptr));
    EXPECT_EQ(c.Duration, p.duration2) << p.duration;
    EXPECT_EQ(c.BillSec, p.billsec2) << p.billsec;
    EXPECT_DOUBLE_EQ(c.Cost, p.cena) << p.billsec;
  }
}

TEST(PripravHovor, ALengthBeyondAWeekIsStoredAsZeroSecondsWithAWarningNamingTheCall) {
  ZaMinutu rating;
  struct Pripad {
    std::int64_t duration, billsec;
    bool prilis;
  };
  // The limit is 604800 s (seven days). Exactly that is kept and priced 10080 minutes × 0.10 =
  // 1008. If either field is above it, both become zero, the cost is zero and one warning names
  // the call and its start.
  const Pripad pripady[] = {
      {604800, 604800, false},
      {604801, 60, true},
      {70, 10'000'000'000'000, true},
      {kPrilisDlheTrvanie, kPrilisDlheTrvanie, true},
      {std::numeric_limits<std::int64_t>::max(), 0, true},
  };
  Config cfg = defaultConfig();
  for (const auto& p : pripady) {
    ZachytenyLog log;
    Call c = Hovor({.uid = "yeastar:77:1779260400:1", .ext = "201", .start = Lok(2026, 5, 20, 9, 0)});
    c.Duration = p.duration;
    c.BillSec = p.billsec;
    ASSERT_TRUE(PripravHovor(c, &rating, cfg, nullptr));
    if (!p.prilis) {
      EXPECT_EQ(c.Duration, p.duration);
      EXPECT_DOUBLE_EQ(c.Cost, 1008.0);  // a week by the minute
      EXPECT_EQ(log.Riadky(), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(c.Duration, 0) << p.duration;
    EXPECT_EQ(c.BillSec, 0) << p.billsec;
    EXPECT_EQ(c.Cost, 0.0) << p.billsec;
    EXPECT_EQ(log.Riadky(), std::vector<std::string>{fmt::format(
                                "Hovor yeastar:77:1779260400:1 (2026/05/20 09:00:00): trvanie {} s (hovor {} s) je "
                                "dlhsie ako 7 dni - zapisuje sa s 0 s",
                                p.duration, p.billsec)});
  }
}

TEST(PrivatePrefix, Cases) {
  struct Pripad {
    std::string predvolba, smer, dst, novy;
    bool sukromny;
  };
  // The prefix is removed and the call marked private only for outgoing calls whose Dst starts
  // with the prefix exactly as written and whose remainder has at least six characters, all
  // digits. Everything else is left unchanged.
  const Pripad pripady[] = {
      {"0", "out", "0903123456", "903123456", true},
      {"0", "out", "012345", "012345", false},          // five digits after it: too short
      {"0", "out", "0123456", "123456", true},          // six is enough
      {"0", "in", "0903123456", "0903123456", false},   // only outgoing calls
      {"0", "out", "09031234x6", "09031234x6", false},  // a non-digit in the rest
      {"", "out", "0903123456", "0903123456", false},   // no prefix
      {"*9", "out", "*9+421903123", "*9+421903123", false},
      {"*9", "out", "*90903123456", "0903123456", true},
      {" 0", "out", "0903123456", "0903123456", false},  // compared as written
  };
  for (const auto& p : pripady) {
    Call c;
    c.Direction = p.smer;
    c.Dst = p.dst;
    oznacSukromnyPodlaPredvolby(c, p.predvolba);
    EXPECT_EQ(c.Dst, p.novy) << p.predvolba << " " << p.dst;
    EXPECT_EQ(c.Sukromny, p.sukromny) << p.predvolba << " " << p.dst;
  }
  Call uz;
  uz.Direction = "out";
  uz.Dst = "12";
  uz.Sukromny = true;  // a mark the collector gave stays
  // Here the rule does not apply, but an existing private mark is never cleared.
  oznacSukromnyPodlaPredvolby(uz, "0");
  EXPECT_TRUE(uz.Sukromny);
}

TEST_F(Import, PrivatePrefixComesOffBeforeTheNumberIsNormalised) {
  cfg.PrivatePrefix = "0";
  ScenarKolektor k(
      {{{Hovor({.uid = "t:1", .ext = "201", .start = Lok(2026, 5, 20, 9, 0), .dst = "0+421903123456"})}, {}}});
  // "+421903123456" holds a "+": not all digits, so the prefix rule does not apply.
  ScenarKolektor k2(
      {{{Hovor({.uid = "t:2", .ext = "201", .start = Lok(2026, 5, 20, 9, 0), .dst = "00903123456"})}, {}}});
  EXPECT_FALSE(Spusti(k).chyba);
  EXPECT_FALSE(Spusti(k2).chyba);
  EXPECT_FALSE(Ulozeny("t:1").Sukromny);
  // "+421..." after the prefix is not all digits, so the prefix stays, and the number is not
  // rewritten to the national form either.
  EXPECT_EQ(Ulozeny("t:1").Dst, "0+421903123456");
  EXPECT_TRUE(Ulozeny("t:2").Sukromny);
  // "00903123456" loses its leading "0" and the call is marked private.
  EXPECT_EQ(Ulozeny("t:2").Dst, "0903123456");
}

TEST_F(Import, InsertErrorAtTheThirdOfFiveKeepsTheRestForTheNextPassBeforeAnyFetch) {
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T08:00:00+02:00"));
  std::vector<Call> pat;
  for (int i = 1; i <= 5; ++i) {
    pat.push_back(Hovor({.uid = "t:" + std::to_string(i),
                         .ext = "201",
                         .start = Lok(2026, 5, 20, 9, i),
                         .dst = "+42190312345" + std::to_string(i)}));
  }
  pat.push_back(Hovor({.uid = "t:6",
                       .start = Lok(2026, 5, 20, 9, 30),
                       .direction = "in",
                       .src = "116000",
                       .dst = "201"}));  // a help line
  // The store is set to refuse t:3 with an error containing "disk je plny". t:1 and t:2 go in; t:3
  // to t:5 are kept in nevlozene; the help-line call t:6 is neither counted nor logged.
  OdmietniHovor(*store, "t:3");
  ScenarKolektor k({{pat, {}}});
  auto r = Spusti(k);
  ASSERT_TRUE(r.chyba);
  EXPECT_NE(r.chyba->text().find("disk je plny"), std::string::npos) << r.chyba->text();
  EXPECT_EQ(r.hodnota.vlozenych, 2);
  EXPECT_EQ(PocetHovorov(*store), 2);
  // The mark does not move after an insert error.
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T08:00:00+02:00");
  EXPECT_TRUE(log.Riadky().empty());  // no help-line line after an error
  ASSERT_EQ(nevlozene.size(), 3u);
  EXPECT_EQ(nevlozene[0].UniqueID, "t:3");
  EXPECT_EQ(nevlozene[0].Dst, "0903123453");  // kept ready: normalised and priced
  EXPECT_EQ(nevlozene[0].Operator, "Skusobny operator");

  // While the store still refuses, nothing more is fetched.
  k.Pridaj({{Hovor({.uid = "t:7", .ext = "201", .start = Lok(2026, 5, 20, 9, 40), .dst = "0903000007"})}, {}});
  r = Spusti(k);
  ASSERT_TRUE(r.chyba);
  // While the kept calls still fail to go in, the collector is not called again.
  EXPECT_EQ(k.Volani(), 1u);
  EXPECT_EQ(nevlozene.size(), 3u);

  // Once it accepts, the kept calls go in first, then the fetch.
  PrijmiVsetko(*store);
  r = Spusti(k);
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  // Three kept calls plus t:7 go in; the collector's second answer holds t:7, whose 09:40 start
  // becomes the mark.
  EXPECT_EQ(r.hodnota.vlozenych, 4);
  EXPECT_EQ(k.Volani(), 2u);
  EXPECT_TRUE(nevlozene.empty());
  EXPECT_EQ(PocetHovorov(*store), 6);
  EXPECT_EQ(Ulozeny("t:5").Dst, "0903123455");
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T09:40:00+02:00");
}

TEST_F(Import, AFetchErrorStoresNothingAndIsReturnedUnchanged) {
  EXPECT_TRUE(store->SetState("last_import", "2026-05-20T08:00:00+02:00"));
  ScenarKolektor k({{{}, Chyba("connection refused")}});
  auto r = Spusti(k);
  ASSERT_TRUE(r.chyba);
  // A fetch error is returned with its text unchanged and nothing is stored.
  EXPECT_EQ(r.chyba->text(), "connection refused");
  EXPECT_EQ(r.hodnota.vlozenych, 0);
  EXPECT_EQ(store->GetState("last_import"), "2026-05-20T08:00:00+02:00");
}

TEST_F(Import, RenormalisationRunsOncePerDatabase) {
  ASSERT_TRUE(
      store->InsertCall(Hovor({.uid = "t:1", .ext = "201", .start = Lok(2026, 5, 1, 9, 0), .dst = "+421903123456"})));
  ASSERT_TRUE(store->InsertCall(
      Hovor({.uid = "t:2", .start = Lok(2026, 5, 1, 9, 0), .direction = "in", .src = "+421250101010", .dst = "201"})));
  ASSERT_TRUE(store->InsertCall(Hovor(
      {.uid = "t:3", .ext = "+421201", .start = Lok(2026, 5, 1, 9, 0), .direction = "internal", .dst = "+421202"})));
  ASSERT_TRUE(store->InsertCall(Hovor({.uid = "t:4", .ext = "201", .start = Lok(2026, 5, 1, 9, 0)})));

  // Without a rating nothing is done and the next start tries again.
  DorovnajCisla(*store, nullptr, teraz);
  // Without a rating nothing is changed and the "normalizacia_cisel" state stays empty, so a later
  // start tries again.
  EXPECT_EQ(store->GetState("normalizacia_cisel"), "");

  DorovnajCisla(*store, &rating, teraz);
  EXPECT_EQ(Ulozeny("t:1").Dst, "0903123456");
  EXPECT_EQ(Ulozeny("t:2").Src, "0250101010");
  // The internal call's numbers are left as they were.
  EXPECT_EQ(Ulozeny("t:3").Src, "+421201");
  // The state records now as the time of the pass, and the log counts the two calls that were
  // changed.
  EXPECT_EQ(store->GetState("normalizacia_cisel"), "2026-05-20T10:00:00+02:00");
  EXPECT_EQ(log.Vezmi(),
            std::vector<std::string>{"Zjednoteny tvar cisla u 2 starsich hovorov (napr. +421903... -> 0903...)"});

  // A second start leaves stored numbers alone.
  ASSERT_TRUE(
      store->InsertCall(Hovor({.uid = "t:5", .ext = "201", .start = Lok(2026, 5, 2, 9, 0), .dst = "+421903000000"})));
  // With the state set, the pass is skipped: new +421 numbers stay as stored and nothing is
  // logged.
  DorovnajCisla(*store, &rating, teraz);
  EXPECT_EQ(Ulozeny("t:5").Dst, "+421903000000");
  EXPECT_TRUE(log.Riadky().empty());
}

}  // namespace
