// The SMDR line readers on the lines each PBX model prints: the pattern
// reader (Panasonic, Alcatel, an own pattern), the column reader (Avaya) and
// the OpenScape reader with its call codes and segment joining.
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "cesty_testov.h"
#include "core/collector.h"
#include "pbx/prenos/riadky.h"
#include "pbx/smdr.h"
#include "pbx/vzor_casu.h"
#include "smdr_citace_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

TEST(VzorCasu, ReadsEveryElementAndRefusesWhatDoesNotFitExactly) {
  struct Pripad {
    const char *vzor, *text;
    bool ok;
    Datum d;
  };
  for (const Pripad& p : {
           Pripad{"02/01/06 15:04:05", "01/05/26 09:12:33", true, {2026, 5, 1, 9, 12, 33}},
           Pripad{"02/01/06 15:04:05", "01/05/68 09:12:33", true, {2068, 5, 1, 9, 12, 33}},
           Pripad{"02/01/06 15:04:05", "01/05/69 09:12:33", true, {1969, 5, 1, 9, 12, 33}},
           Pripad{"2006/01/02 15:04:05", "2008/06/28 09:28:41", true, {2008, 6, 28, 9, 28, 41}},
           Pripad{"02.01.06 15:04:05", "13.09.00 14:14:00", true, {2000, 9, 13, 14, 14, 0}},
           Pripad{"02/01/2006 15:04:05", "29/02/2024 23:59:59", true, {2024, 2, 29, 23, 59, 59}},
           Pripad{"02/01/2006 15:04:05", "29/02/2025 10:00:00", false, {}},
           Pripad{"02/01/2006 15:04:05", "1/05/2026 09:12:33", false, {}},
           Pripad{"02/01/2006 15:04:05", "01/05/2026 09:12:33 ", false, {}},
           Pripad{"02/01/2006 15:04:05", "01-05-2026 09:12:33", false, {}},
           Pripad{"02/01/2006 15:04:05", "01/13/2026 09:12:33", false, {}},
           Pripad{"02/01/2006 15:04:05", "01/05/2026 24:00:00", false, {}},
           Pripad{"02/01/2006 15:04:05", "", false, {}},
           // The twelve-hour clock and the half of the day.
           Pripad{"01/02/06 03:04PM", "10/23/26 01:05PM", true, {2026, 10, 23, 13, 5, 0}},
           Pripad{"01/02/06 03:04PM", "10/23/26 01:05am", true, {2026, 10, 23, 1, 5, 0}},
           Pripad{"01/02/06 03:04PM", "12/31/98 12:52PM", true, {1998, 12, 31, 12, 52, 0}},
           Pripad{"01/02/06 03:04PM", "12/31/98 12:52AM", true, {1998, 12, 31, 0, 52, 0}},
           Pripad{"01/02/06 03:04PM", "12/31/98 13:52PM", false, {}},
           Pripad{"01/02/06 03:04PM", "12/31/98 00:52AM", false, {}},
           Pripad{"01/02/06 03:04PM", "12/31/98 01:52XM", false, {}},
           Pripad{"01/02/06 03:04PM", "12/31/98 01:52P", false, {}},
           Pripad{"02.01.06 15:04 PM", "13.09.00 14:14 PM", true, {2000, 9, 13, 14, 14, 0}},
           Pripad{"02.01.06 15:04 PM", "13.09.00 14:14 AM", false, {}},
       }) {
    auto c = VzorCasu(p.vzor).Citaj(p.text);
    ASSERT_EQ(c.has_value(), p.ok) << p.vzor << " / " << p.text;
    if (p.ok) {
      EXPECT_EQ(*c, Cas::ZLokalnehoDatumu(p.d)) << p.text;
    }
  }
}

TEST(DelicRiadkov, CutsAtLineFeedsDropsTheCarriageReturnAndKeepsTheBound) {
  std::vector<std::string> riadky;
  auto zber = [&](std::string_view r) { riadky.emplace_back(r); };
  DelicRiadkov d(8);
  EXPECT_TRUE(d.Pridaj("ab\r\ncd", zber));
  EXPECT_TRUE(d.Pridaj("ef\n\nlast", zber));
  d.Koniec(zber);
  EXPECT_EQ(riadky, (std::vector<std::string>{"ab", "cdef", "", "last"}));

  // Eight bytes before the line feed are allowed, even across pieces; nine end the stream.
  riadky.clear();
  DelicRiadkov hranica(8);
  EXPECT_TRUE(hranica.Pridaj("1234", zber));
  EXPECT_TRUE(hranica.Pridaj("5678\n", zber));
  EXPECT_FALSE(hranica.Pridaj("123456789", zber));
  EXPECT_FALSE(hranica.Pridaj("\nok\n", zber));
  hranica.Koniec(zber);
  EXPECT_EQ(riadky, (std::vector<std::string>{"12345678"}));
}

TEST(SMDRPatternReader, ReadsThePanasonicAndAlcatelLayouts) {
  auto pan = Citac("panasonic-ns");
  auto c = pan.rozoberVzor("01/05/26 09:12:33 101 01 0123456789 00:02:15");
  ASSERT_TRUE(c);
  // Panasonic prints the end of the call: it began 135 s before.
  Cas start = Lok(2026, 5, 1, 9, 10, 18);
  EXPECT_EQ(c->Start, start);
  EXPECT_EQ(c->Src, "101");
  EXPECT_EQ(c->Dst, "0123456789");
  EXPECT_EQ(c->Trunk, "01");
  EXPECT_EQ(c->Duration, 135);
  EXPECT_EQ(c->BillSec, 135);
  EXPECT_EQ(c->Status, "ANSWERED");
  EXPECT_EQ(c->Direction, "out");
  EXPECT_EQ(c->Ext, "101");
  EXPECT_EQ(c->UniqueID, Uid("smdr", start, "101", "0123456789", 135));
  EXPECT_TRUE(c->LinkedID.empty());

  auto alc = Citac("alcatel-oxo");
  struct Pripad {
    const char* riadok;
    const char *trunk, *stav;
    int sekundy;
  };
  for (const Pripad& p : {Pripad{"01/05/2026 09:12:33 201 0903123456 00:01:05 L01", "L01", "ANSWERED", 65},
                          Pripad{"01/05/2026 09:12:33 201 0903123456 00:01:05", "", "ANSWERED", 65},
                          Pripad{"01/05/2026 09:12:33 201 0903123456 00:00:00", "", "NO ANSWER", 0}}) {
    auto a = alc.rozoberVzor(p.riadok);
    ASSERT_TRUE(a) << p.riadok;
    EXPECT_EQ(a->Trunk, p.trunk) << p.riadok;
    EXPECT_EQ(a->Status, p.stav) << p.riadok;
    EXPECT_EQ(a->BillSec, p.sekundy) << p.riadok;
    EXPECT_EQ(a->Direction, "out") << p.riadok;
  }
  for (const char* zly : {"", "01/05/2026 09:12:33", "32/05/2026 09:12:33 201 0903123456 00:01:05",
                          "Date Time Ext CO Dial Number Duration"}) {
    EXPECT_FALSE(alc.rozoberVzor(zly)) << zly;
  }
}

TEST(SMDRPatternReader, AlcatelStatementOfTheDefaultFieldsReadsItsArrows) {
  // Charged user, direction, line, date, time, duration, units, services and
  // facilities, the number dialled last.
  auto alc = Citac("alcatel-oxo");
  struct Pripad {
    const char* riadok;
    const char *smer, *ext, *src, *dst, *trunk;
    Cas start;
    int sekundy;
  };
  for (const Pripad& p : {
           Pripad{"A101  --> L01 12/05/2026 09:15:22 00:02:15     3                 0903123456", "out", "101", "101",
                  "0903123456", "L01", Lok(2026, 5, 12, 9, 15, 22), 135},
           Pripad{"101   <-- N01 12/05/26 09:15:22 00:01:05 0903123456", "in", "101", "0903123456", "101", "N01",
                  Lok(2026, 5, 12, 9, 15, 22), 65},
           // The last digits masked, the time without seconds, no units.
           Pripad{"2001  --> P01 12/05/2026 09:15 00:00:30 090312XXXX", "out", "2001", "2001", "090312XXXX", "P01",
                  Lok(2026, 5, 12, 9, 15, 0), 30},
           // An incoming call that printed no number.
           Pripad{"101   <-- L02 12/05/2026 09:15:22 00:00:00 0", "in", "101", "", "101", "L02",
                  Lok(2026, 5, 12, 9, 15, 22), 0},
       }) {
    auto a = alc.rozoberVzor(p.riadok);
    ASSERT_TRUE(a) << p.riadok;
    EXPECT_EQ(a->Direction, p.smer) << p.riadok;
    EXPECT_EQ(a->Ext, p.ext) << p.riadok;
    EXPECT_EQ(a->Src, p.src) << p.riadok;
    EXPECT_EQ(a->Dst, p.dst) << p.riadok;
    EXPECT_EQ(a->Trunk, p.trunk) << p.riadok;
    EXPECT_EQ(a->Start, p.start) << p.riadok;
    EXPECT_EQ(a->BillSec, p.sekundy) << p.riadok;
  }
  // A complementary-service line is no call.
  EXPECT_FALSE(alc.rozoberVzor("101   CS+ R   12/05/2026 09:15:22 00:00:00"));
  // An own pattern marks the direction with the arrows too.
  auto vlastny = Citac("custom", R"((?P<smer>\S+) (?P<datum>\S+) (?P<cas>\S+) (?P<klapka>\d+) (?P<cislo>\d+))");
  auto h = vlastny.rozoberVzor("<-- 12/05/2026 09:15:22 101 0903123456");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Direction, "in");
  EXPECT_EQ(h->Src, "0903123456");
  h = vlastny.rozoberVzor("--> 12/05/2026 09:15:22 101 102");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Direction, "out");
}

TEST(SMDRPatternReader, AnOwnPatternWithADirectionPutsTheCallerOfAnIncomingCallInSource) {
  auto c = Citac("custom",
                 R"((?P<smer>[IO]);(?P<datum>\S+) (?P<cas>\S+);(?P<klapka>\d+);(?P<cislo>[^;]*);(?P<trvanie>\d+))");
  Cas start = Lok(2026, 3, 2, 8, 0, 0);
  struct Pripad {
    const char* riadok;
    const char *smer, *ext, *src, *dst;
  };
  for (const Pripad& p : {
           Pripad{"zaznam I;02/03/2026 08:00:00;201;0903123456;30", "in", "201", "0903123456", "201"},
           Pripad{"O;02/03/2026 08:00:00;201;0903123456;30", "out", "201", "201", "0903123456"},
       }) {
    auto h = c.rozoberVzor(p.riadok);
    ASSERT_TRUE(h) << p.riadok;
    EXPECT_EQ(h->Direction, p.smer) << p.riadok;
    EXPECT_EQ(h->Ext, p.ext) << p.riadok;
    EXPECT_EQ(h->Src, p.src) << p.riadok;
    EXPECT_EQ(h->Dst, p.dst) << p.riadok;
    // The unique ID names the extension and the outside number either way.
    EXPECT_EQ(h->UniqueID, Uid("smdr", start, "201", "0903123456", 30)) << p.riadok;
  }
  // Without a direction group the numbers decide; an unknown word too.
  auto bez = Citac("custom", R"((?P<datum>\S+) (?P<cas>\S+) (?P<klapka>\S+) (?P<cislo>\S+))");
  auto h = bez.rozoberVzor("02/03/2026 08:00:00 0903123456 201");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Direction, "in");
  EXPECT_EQ(h->Ext, "201");
  EXPECT_EQ(h->Src, "0903123456");
  EXPECT_EQ(h->Status, "NO ANSWER");
}

TEST(SMDRColumnReader, ReadsAvayaRecords) {
  auto c = Citac("avaya-ipoffice");
  Cas start = Lok(2026, 5, 1, 9, 12, 33);
  auto out = c.rozoberCSV("2026/05/01 09:12:33,00:01:05,7,201,O,0123456789,0123456789,,0,1,0,E201,Jana,T9001,Line 2.1");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Direction, "out");
  EXPECT_EQ(out->Ext, "201");
  EXPECT_EQ(out->Duration, 72);
  EXPECT_EQ(out->BillSec, 65);
  EXPECT_EQ(out->Trunk, "Line 2.1");
  EXPECT_EQ(out->UniqueID, Uid("smdr", start, "201", "0123456789", 65));

  struct Pripad {
    const char* riadok;
    const char *smer, *ext, *src, *dst, *trunk, *stav;
  };
  for (const Pripad& p : {
           // The internal flag wins over the direction column.
           Pripad{"2026/05/01 09:12:33,00:00:44,4,201,I,202,202,,1,2,0,E201,A,E202,B", "internal", "201", "201", "202",
                  "", "ANSWERED"},
           // A start in day/month/year still reads; quotes and blanks go.
           Pripad{
               "\"01/05/2026 09:12:33\", 00:00:10 ,3,\"Jana <0903123456>\",in,201,201,,0,3,0,T9002,\"LINE 1.1\",E201,x",
               "in", "201", "0903123456", "201", "LINE 1.1", "ANSWERED"},
           Pripad{"2026/05/01 09:12:33,00:00:00,9,0903123456,X,201,201,,0,4,0,LINE 3.1,x,E201,y", "in", "201",
                  "0903123456", "201", "LINE 3.1", "NO ANSWER"},
       }) {
    auto h = c.rozoberCSV(p.riadok);
    ASSERT_TRUE(h) << p.riadok;
    EXPECT_EQ(h->Direction, p.smer) << p.riadok;
    EXPECT_EQ(h->Ext, p.ext) << p.riadok;
    EXPECT_EQ(h->Src, p.src) << p.riadok;
    EXPECT_EQ(h->Dst, p.dst) << p.riadok;
    EXPECT_EQ(h->Trunk, p.trunk) << p.riadok;
    EXPECT_EQ(h->Status, p.stav) << p.riadok;
  }
  for (const char* zly : {"", ",,,", "2026-05-01 09:12:33,00:00:10,3,201,O,0903123456"}) {
    EXPECT_FALSE(c.rozoberCSV(zly)) << zly;
  }
}

TEST(SMDRColumnReader, EveryRealAvayaLineGivesItsCallWithTheLineAsTrunk) {
  auto c = Citac("avaya-ipoffice");
  struct Ocakavane {
    const char *smer, *ext, *src, *dst, *trunk;
    int dlzka, hovor;
  };
  std::vector<Ocakavane> ocakavane = {
      {"in", "4324", "8004206", "4324", "LINE 5.1", 9, 0},
      // The internal flag printed as "I".
      {"internal", "15", "15", "11", "", 31, 10},
      // A hunt group's number called: the extension is the one that took the
      // call, also on the record of its voicemail leg that follows.
      // 11 s on hold after 13 s of talk: billed 24 s.
      {"in", "4750", "01707392200", "299999", "LINE 1.2", 31, 24},
      {"in", "4750", "01707392200", "299999", "LINE 1.2", 21, 21},
      {"in", "23", "01707299900", "23", "Line 1.2", 12, 5},
      {"internal", "4688", "4688", "4207", "", 48, 44},
      {"out", "12", "12", "99040", "Line 1.1", 47, 38},
  };
  std::vector<Call> hovory;
  for (const auto& r : Riadky("avaya-ipoffice-smdr.csv")) {
    if (r.empty() || r[0] == '#') continue;
    auto h = c.rozoberCSV(r);
    ASSERT_TRUE(h) << r;
    hovory.push_back(*h);
  }
  ASSERT_EQ(hovory.size(), ocakavane.size());
  for (std::size_t i = 0; i < hovory.size(); ++i) {
    const auto& h = hovory[i];
    const auto& o = ocakavane[i];
    EXPECT_EQ(h.Direction, o.smer) << i;
    EXPECT_EQ(h.Ext, o.ext) << i;
    EXPECT_EQ(h.Src, o.src) << i;
    EXPECT_EQ(h.Dst, o.dst) << i;
    EXPECT_EQ(h.Trunk, o.trunk) << i;
    EXPECT_EQ(h.Duration, o.dlzka) << i;
    EXPECT_EQ(h.BillSec, o.hovor) << i;
    EXPECT_EQ(h.Status, o.hovor == 0 ? "NO ANSWER" : "ANSWERED") << i;
  }
  EXPECT_EQ(hovory[0].Start, Lok(2008, 6, 28, 9, 28, 41));
  // The two records of one call differ in their talk time, so both are kept,
  // and they are linked by the call's ID; other calls are not linked to them.
  EXPECT_NE(hovory[2].UniqueID, hovory[3].UniqueID);
  EXPECT_EQ(hovory[2].LinkedID, "smdr:" + std::to_string(Lok(2008, 6, 28, 9, 30, 57).Unix()) + ":1000014160");
  EXPECT_EQ(hovory[3].LinkedID, hovory[2].LinkedID);
  std::set<std::string> skupiny;
  for (const auto& h : hovory) skupiny.insert(h.LinkedID);
  EXPECT_EQ(skupiny.size(), hovory.size() - 1);
  // Once the last record of a call is read, the call is forgotten.
  auto vm = c.rozoberCSV(
      "2008/06/28 09:30:57,00:00:05,0,01707392200,I,299999,299999,,0,1000014160,0,V9502,VM Channel 2,T9002,x,0,0");
  ASSERT_TRUE(vm);
  EXPECT_EQ(vm->Ext, "299999");
}

TEST(SMDRPatternReader, RealPanasonicRecordsReadByTheirMeaning) {
  // The published 80-column records come from a PBX set to month/day/year;
  // the time is on the twelve-hour clock, the duration hh:mm'ss, the ring m'ss.
  auto c = Citac("panasonic-ns", "", "01/02/06 03:04PM");
  struct Ocakavane {
    const char *smer, *ext, *src, *dst, *trunk;
    int hodina, minuta, dlzka, hovor;
  };
  const std::vector<Ocakavane> ocakavane = {
      {"out", "101", "101", "5551230000", "01", 13, 5, 134, 134},
      {"in", "102", "5559870000", "102", "02", 13, 12, 48, 41},
      // Unanswered incoming calls: no extension, the ring only, a condition code.
      {"in", "", "5559870000", "", "02", 13, 9, 7, 0},
      {"in", "", "5554440000", "", "03", 13, 20, 12, 0},
      {"out", "103", "103", "5552220000", "01", 14, 30, 303, 303},
  };
  std::vector<Call> hovory;
  for (const auto& r : Riadky("panasonic-smdr.txt")) {
    if (auto h = c.rozoberVzor(r)) hovory.push_back(*h);
  }
  // The header, the rules, the comments and the record cut short give none.
  ASSERT_EQ(hovory.size(), ocakavane.size());
  for (std::size_t i = 0; i < hovory.size(); ++i) {
    const auto& h = hovory[i];
    const auto& o = ocakavane[i];
    EXPECT_EQ(h.Direction, o.smer) << i;
    EXPECT_EQ(h.Ext, o.ext) << i;
    EXPECT_EQ(h.Src, o.src) << i;
    EXPECT_EQ(h.Dst, o.dst) << i;
    EXPECT_EQ(h.Trunk, o.trunk) << i;
    // The time printed is the end of the call, ring and talk before it.
    EXPECT_EQ(h.Start, Lok(2026, 10, 23, o.hodina, o.minuta, 0).PridajSekundy(-o.dlzka)) << i;
    EXPECT_EQ(h.Duration, o.dlzka) << i;
    EXPECT_EQ(h.BillSec, o.hovor) << i;
    EXPECT_EQ(h.Status, o.hovor == 0 ? "NO ANSWER" : "ANSWERED") << i;
  }
  EXPECT_FALSE(c.rozoberVzor("10/23/26 03:00PM   104 01 555"));

  // The profile's own layouts: day/month/year on either clock; a transfer
  // mark before the time, a DDI before the caller, an intercom call.
  auto p = Citac("panasonic-ns");
  struct Pripad {
    const char* riadok;
    const char *smer, *ext, *src, *dst;
    Cas start;
    int hovor;
  };
  for (const Pripad& r : {
           Pripad{"23/10/26 01:05PM   101 01 5551230000                     00:02'14", "out", "101", "101",
                  "5551230000", Lok(2026, 10, 23, 13, 2, 46), 134},
           Pripad{"02/01/26 12:05AM   101 01 5551230000                     00:00'05               TR", "out", "101",
                  "101", "5551230000", Lok(2026, 1, 2, 0, 4, 55), 5},
           Pripad{"23/10/26 *01:05PM  102 02 <D>2000<I>5559870000 DOE     0'07 00:00'41", "in", "102", "5559870000",
                  "102", Lok(2026, 10, 23, 13, 4, 12), 41},
           Pripad{"23/10/26 01:05PM   102    EXT103                         00:00'41", "internal", "102", "102", "103",
                  Lok(2026, 10, 23, 13, 4, 19), 41},
       }) {
    auto h = p.rozoberVzor(r.riadok);
    ASSERT_TRUE(h) << r.riadok;
    EXPECT_EQ(h->Direction, r.smer) << r.riadok;
    EXPECT_EQ(h->Ext, r.ext) << r.riadok;
    EXPECT_EQ(h->Src, r.src) << r.riadok;
    EXPECT_EQ(h->Dst, r.dst) << r.riadok;
    EXPECT_EQ(h->Start, r.start) << r.riadok;
    EXPECT_EQ(h->BillSec, r.hovor) << r.riadok;
  }
  // Month first does not read with the profile's day-first layouts.
  EXPECT_FALSE(p.rozoberVzor("10/23/26 01:05PM   101 01 5551230000                     00:02'14"));
}

TEST(OpenScapeKod, EveryCodeClass) {
  struct Pripad {
    const char* kod;
    const char* smer;
    bool nadvazuje, informacny, znamy;
  };
  for (const Pripad& p : {
           Pripad{"0", "", false, true, true},     Pripad{"20", "", false, true, true},
           Pripad{"30", "", true, true, true},     Pripad{"70", "", true, true, true},
           Pripad{"1", "in", false, false, true},  Pripad{"7", "in", false, false, true},
           Pripad{"43", "in", false, false, true}, Pripad{"2", "out", false, false, true},
           Pripad{"9", "out", false, false, true}, Pripad{"58", "out", false, false, true},
           Pripad{"32", "out", true, false, true}, Pripad{"31", "in", true, false, true},
           Pripad{"79", "out", true, false, true}, Pripad{"10", "", false, false, false},
           Pripad{"19", "", false, false, false},  Pripad{"65", "", false, false, false},
           Pripad{"80", "", false, false, false},  Pripad{"100", "", false, false, false},
           Pripad{"-1", "", false, false, false},  Pripad{"x", "", false, false, false},
           Pripad{"", "", false, false, false},    Pripad{" 2", "", false, false, false},
       }) {
    KodOpenScape k = openScapeKod(p.kod);
    EXPECT_EQ(k.smer, p.smer) << p.kod;
    EXPECT_EQ(k.nadvazuje, p.nadvazuje) << p.kod;
    EXPECT_EQ(k.informacny, p.informacny) << p.kod;
    EXPECT_EQ(k.znamy, p.znamy) << p.kod;
  }
}

TEST(OpenScapeReader, ReadsTheFieldsAndTellsWhyALineGivesNoCall) {
  auto c = Citac("openscape");
  auto v = c.rozober("01.05.26|09:15:00| 1 |201|00:00:05|00:02:00|0903123456||2|");
  ASSERT_TRUE(v.hovor);
  Cas start = Lok(2026, 5, 1, 9, 12, 55);
  EXPECT_EQ(v.hovor->Start, start);
  EXPECT_EQ(v.hovor->Direction, "out");
  EXPECT_EQ(v.hovor->Ext, "201");
  EXPECT_EQ(v.hovor->Src, "201");
  EXPECT_EQ(v.hovor->Dst, "0903123456");
  EXPECT_EQ(v.hovor->Trunk, "1");
  EXPECT_EQ(v.hovor->Duration, 125);
  EXPECT_EQ(v.hovor->BillSec, 120);
  EXPECT_EQ(v.hovor->UniqueID, Uid("openscape", start, "201", "0903123456", 120));
  EXPECT_TRUE(v.oznamy.empty());

  auto in = c.rozober("01.05.26|09:15:00|1|201|5|0|0903123456||1|");
  ASSERT_TRUE(in.hovor);
  EXPECT_EQ(in.hovor->Direction, "in");
  EXPECT_EQ(in.hovor->Src, "0903123456");
  EXPECT_EQ(in.hovor->Dst, "201");
  EXPECT_EQ(in.hovor->Status, "NO ANSWER");

  struct Pripad {
    const char* riadok;
    const char* kluc;  // the notice's key; "-" for none
  };
  for (const Pripad& p : {
           Pripad{"01.05.26|09:15:00|1|201|5|10|0903123456||2", "polia:9"},
           Pripad{"01.05.26|09:15:00|1|201|5|10|0903123456||2|x", "polia:10"},
           Pripad{"01.05.26|09:15:00|1|201|5|10|0903123456||2||x|", "polia:12"},
           Pripad{"01.05.26|09:15:00|1|201|5|10|0903123456||0|", "info:0"},
           Pripad{"01.05.26|09:15:00|1||5|10|0903123456||2|", "-"},
           Pripad{"01.05.26|09:15:00|1|201|5|10|||2|", "-"},
           Pripad{"2026-05-01|09:15:00|1|201|5|10|0903123456||2|", "-"},
           Pripad{"13.09.00 14:14:00  1  0   201   274 00:04:34 0903123456", "-"},
       }) {
    auto r = c.rozober(p.riadok);
    EXPECT_FALSE(r.hovor) << p.riadok;
    if (std::string(p.kluc) == "-") {
      EXPECT_TRUE(r.oznamy.empty()) << p.riadok;
    } else {
      ASSERT_EQ(r.oznamy.size(), 1u) << p.riadok;
      EXPECT_EQ(r.oznamy[0].kluc, p.kluc) << p.riadok;
    }
  }
  auto deviat = c.rozober("01.05.26|09:15:00|1|201|5|10|0903123456||2");
  ASSERT_EQ(deviat.oznamy.size(), 1u);
  EXPECT_EQ(deviat.oznamy[0].text,
            "OpenScape: riadok ma 9 poli namiesto 10 - ustredna ma zrejme inak prepnute vystupne formaty (Compressed "
            "Output, Output MSN). Riadok je v surovom logu: 01.05.26|09:15:00|1|201|5|10|0903123456||2");

  auto neznamy = c.rozober("01.05.26|09:15:00|1|201|0|10|0903123456||65|");
  ASSERT_TRUE(neznamy.hovor);
  EXPECT_EQ(neznamy.hovor->Direction, "out");
  ASSERT_EQ(neznamy.oznamy.size(), 1u);
  EXPECT_EQ(neznamy.oznamy[0].kluc, "kod:65");
  EXPECT_EQ(neznamy.oznamy[0].text,
            "OpenScape: pole 9 ma neznamu hodnotu \"65\" (dokumentacia pozna 0-9 s posunmi 20/30/40/50/70) - hovor je "
            "ulozeny so smerom odvodenym z cisel. Riadok: 01.05.26|09:15:00|1|201|0|10|0903123456||65|");
}

// A fixed-width OpenScape record of the documented positions.
std::string PevnyOpenScape(const std::string& koniec, const std::string& klapka, const std::string& sekundy,
                           const std::string& hms, const std::string& cislo, char typ) {
  auto vpravo = [](const std::string& t, std::size_t n) { return std::string(n - t.size(), ' ') + t; };
  auto vlavo = [](const std::string& t, std::size_t n) { return t + std::string(n - t.size(), ' '); };
  return koniec + vpravo("1", 3) + vpravo("1", 3) + vpravo(klapka, 6) + vpravo(sekundy, 5) + hms + vlavo(cislo, 25) +
         vpravo("3", 11) + typ + vlavo("", 11) + vlavo("", 11) + vpravo("1", 5) + vpravo("", 4);
}

TEST(OpenScapeReader, ReadsTheFixedWidthRecord) {
  auto c = Citac("openscape");
  std::string out = PevnyOpenScape("13.09.0014:14:00", "101", "274", "00:04:34", "0903123456", '2');
  ASSERT_EQ(out.size(), 109u);
  auto v = c.rozober(out);
  ASSERT_TRUE(v.hovor);
  Cas start = Lok(2000, 9, 13, 14, 9, 26);
  EXPECT_EQ(v.hovor->Start, start);
  EXPECT_EQ(v.hovor->Direction, "out");
  EXPECT_EQ(v.hovor->Ext, "101");
  EXPECT_EQ(v.hovor->Src, "101");
  EXPECT_EQ(v.hovor->Dst, "0903123456");
  EXPECT_EQ(v.hovor->Trunk, "1");
  EXPECT_EQ(v.hovor->BillSec, 274);
  EXPECT_EQ(v.hovor->Duration, 274);
  EXPECT_EQ(v.hovor->UniqueID, Uid("openscape", start, "101", "0903123456", 274));
  EXPECT_TRUE(v.oznamy.empty());

  // Incoming, the seconds field blank (the hh:mm:ss one counts), the
  // trailing fields blank and so cut by the line reader, digits suppressed.
  std::string in(Orez(PevnyOpenScape("13.09.0014:14:00", "102", "", "00:00:10", "0903123???", '1')));
  v = c.rozober(in);
  ASSERT_TRUE(v.hovor) << in;
  EXPECT_EQ(v.hovor->Direction, "in");
  EXPECT_EQ(v.hovor->Src, "0903123???");
  EXPECT_EQ(v.hovor->Dst, "102");
  EXPECT_EQ(v.hovor->BillSec, 10);

  // Not a record: no call, and no notice about bars either.
  for (const std::string& zly : {std::string("13.09.00 14:14:00 101 0903123456"), out.substr(0, 70),
                                 PevnyOpenScape("13.09.0014:14:00", "101", "27x", "00:04:34", "0903123456", '2'),
                                 PevnyOpenScape("13.09.0014:14:00", "", "274", "00:04:34", "0903123456", '2')}) {
    v = c.rozober(zly);
    EXPECT_FALSE(v.hovor) << zly;
    EXPECT_TRUE(v.oznamy.empty()) << zly;
  }
}

TEST(OpenScapeReader, AQuotedLineIsCutAndItsControlCharactersEscaped) {
  auto c = Citac("openscape");
  std::string dlhy = "01.05.26|09:15:00|1|201|5|10|0903123456||2|\x1b[2J" + std::string(300, 'x');
  auto v = c.rozober(dlhy);
  ASSERT_EQ(v.oznamy.size(), 1u);
  const std::string& t = v.oznamy[0].text;
  EXPECT_EQ(t.find('\x1b'), std::string::npos);
  EXPECT_NE(t.find("|\\x1b[2Jxxx"), std::string::npos);
  std::string riadok = t.substr(t.find("surovom logu: ") + 14);
  EXPECT_EQ(riadok.size(), 200u + 3 + std::string("…").size());
  EXPECT_EQ(riadok.substr(riadok.size() - 3), "…");
}

TEST(OpenScapeReader, JoinsContinuationSegmentsWithinTheToleranceOnly) {
  // Each segment: the line, the extension; its start is the end minus its
  // ring and talk time.
  auto c = Citac("openscape");
  auto prvy = c.rozober("01.05.26|09:10:00|1|201|0|60|0903123456||2|");
  ASSERT_TRUE(prvy.hovor);
  EXPECT_TRUE(prvy.hovor->LinkedID.empty());
  std::string skupina = prvy.hovor->UniqueID;

  // Starts one second after the first one ended.
  auto druhy = c.rozober("01.05.26|09:10:31|1|202|0|30|0903123456||32|");
  ASSERT_TRUE(druhy.hovor);
  EXPECT_EQ(druhy.hovor->LinkedID, skupina);
  ASSERT_TRUE(druhy.znova);
  EXPECT_EQ(druhy.znova->UniqueID, skupina);
  EXPECT_EQ(druhy.znova->LinkedID, skupina);
  EXPECT_TRUE(druhy.oznamy.empty());

  // A third segment joins the same chain; the first is not queued again.
  auto treti = c.rozober("01.05.26|09:11:02|1|203|0|30|0903123456||72|");
  ASSERT_TRUE(treti.hovor);
  EXPECT_EQ(treti.hovor->LinkedID, skupina);
  EXPECT_FALSE(treti.znova);

  // Four seconds after the end: on its own, with the gap and the tolerance.
  auto neskoro = c.rozober("01.05.26|09:11:36|1|204|0|30|0903123456||32|");
  ASSERT_TRUE(neskoro.hovor);
  EXPECT_TRUE(neskoro.hovor->LinkedID.empty());
  EXPECT_FALSE(neskoro.znova);
  ASSERT_EQ(neskoro.oznamy.size(), 1u);
  EXPECT_EQ(neskoro.oznamy[0].kluc, "");
  EXPECT_EQ(neskoro.oznamy[0].text,
            "OpenScape: segment s kodom +30 zacina 4 s po konci predchadzajuceho hovoru s tym istym cislom (tolerancia "
            "2 s) - ulozi sa samostatne. Riadok: 01.05.26|09:11:36|1|204|0|30|0903123456||32|");

  // A continuation of a number never seen.
  auto cudzi = c.rozober("01.05.26|09:12:36|1|204|0|30|0911000000||32|");
  ASSERT_TRUE(cudzi.hovor);
  ASSERT_EQ(cudzi.oznamy.size(), 1u);
  EXPECT_EQ(cudzi.oznamy[0].text,
            "OpenScape: segment s kodom +30 nadvazuje na hovor, ktory v pamati nie je (napr. po starte programu) - "
            "ulozi sa samostatne. Riadok: 01.05.26|09:12:36|1|204|0|30|0911000000||32|");
}

TEST(OpenScapeReader, ForgetsSegmentsTenMinutesOlderThanTheLatestEnd) {
  auto c = Citac("openscape");
  ASSERT_TRUE(c.rozober("01.05.26|09:00:00|1|201|0|60|0903000001||2|").hovor);
  ASSERT_TRUE(c.rozober("01.05.26|09:05:00|1|201|0|60|0903000002||2|").hovor);
  EXPECT_EQ(c.Segmenty().Velkost(), 2u);
  // Exactly ten minutes after the first end: both stay.
  ASSERT_TRUE(c.rozober("01.05.26|09:10:00|1|201|0|60|0903000003||2|").hovor);
  EXPECT_EQ(c.Segmenty().Velkost(), 3u);
  // One second more: the first goes, so its continuation stands alone.
  ASSERT_TRUE(c.rozober("01.05.26|09:10:01|1|201|0|60|0903000004||2|").hovor);
  EXPECT_EQ(c.Segmenty().Velkost(), 3u);
  auto v = c.rozober("01.05.26|09:10:02|1|202|0|1|0903000001||32|");
  ASSERT_TRUE(v.hovor);
  EXPECT_TRUE(v.hovor->LinkedID.empty());
}

TEST(SegmentovaPamat, IsBoundedAndForgetsTheEarliestEndFirst) {
  SegmentovaPamat p(3);
  Cas t = Lok(2026, 5, 1, 9, 0, 0);
  for (int i = 0; i < 5; ++i) {
    Call c;
    c.UniqueID = "u" + std::to_string(i);
    p.zapamatajSegment("c" + std::to_string(i), c, t.PridajSekundy(i));
  }
  EXPECT_EQ(p.Velkost(), 3u);
  EXPECT_FALSE(p.naviaz("c1", t.PridajSekundy(2)).bolZaznam);
  auto n = p.naviaz("c4", t.PridajSekundy(5));
  EXPECT_TRUE(n.ok);
  EXPECT_EQ(n.skupina, "u4");
  EXPECT_FALSE(p.naviaz("c4", t.PridajSekundy(3)).ok);  // before the end
}

TEST(SekundySMDR, ReadsTheFormsPBXsPrintAndNothingElse) {
  struct Pripad {
    const char* text;
    std::optional<std::int64_t> sekundy;
  };
  for (const Pripad& p : {
           Pripad{"83", 83},
           Pripad{"0", 0},
           Pripad{"1:05", 65},
           Pripad{"00:01:05", 65},
           Pripad{"00:01:05.5", 65},
           Pripad{"1.02:03:04", 93784},
           Pripad{"00:02'14", 134},
           Pripad{"0'07", 7},
           Pripad{"PT1M5S", 65},
           Pripad{"7.00:00:00", kNajdlhsieTrvanie},
           // Held at one past the longest call, however many digits.
           Pripad{"12345678901234567890123", kPrilisDlheTrvanie},
           Pripad{"99999999999999999999:00:00", kPrilisDlheTrvanie},
           Pripad{"", std::nullopt},
           Pripad{"-60", std::nullopt},
           Pripad{"-00:01:00", std::nullopt},
           Pripad{"+60", std::nullopt},
           Pripad{"1:2:3:4", std::nullopt},
           Pripad{"00:75:00", std::nullopt},
           Pripad{"00:01:005", std::nullopt},
           Pripad{"00:01:5x", std::nullopt},
           Pripad{"00::05", std::nullopt},
           Pripad{"00:01:05.", std::nullopt},
           Pripad{"1.5:00", std::nullopt},
           Pripad{"0'07:00", std::nullopt},
           Pripad{"x", std::nullopt},
           Pripad{"PT5X", std::nullopt},
       }) {
    EXPECT_EQ(SekundySMDR(p.text), p.sekundy) << p.text;
  }
}

TEST(SMDRFieldBounds, AFieldAtItsBoundIsReadAndOnePastRefusesTheWholeLine) {
  // An own layout with every field free, so that only the bounds decide.
  auto c = Citac("custom", R"(^(?P<datum>[^ ]+) (?P<cas>[^;]+);(?P<klapka>[^;]*);(?P<cislo>[^;]*);(?P<linka>[^;]*);)"
                           R"((?P<smer>[^;]*);(?P<zvonenie>[^;]*);(?P<trvanie>[^;]*)$)");
  auto riadok = [](const std::string& klapka, const std::string& cislo, const std::string& linka,
                   const std::string& smer, const std::string& zvonenie, const std::string& trvanie) {
    return "01/05/2026 09:12:33;" + klapka + ";" + cislo + ";" + linka + ";" + smer + ";" + zvonenie + ";" + trvanie;
  };
  const std::string k20(20, '1'), c50 = "+" + std::string(49, '4'), l64(64, 'L');
  struct Pripad {
    std::string riadok;
    const char* kluc;  // the notice's key; empty: the line gives its call
  };
  for (const Pripad& p : {
           Pripad{riadok(k20, c50, l64, "out", "4.00:00:00", "3.00:00:00"), ""},
           Pripad{riadok(k20 + "1", c50, "L", "out", "7", "60"), "pole:klapka:dlzka"},
           Pripad{riadok("201", c50 + "4", "L", "out", "7", "60"), "pole:cislo:dlzka"},
           Pripad{riadok("201", "0903", l64 + "L", "out", "7", "60"), "pole:linka:dlzka"},
           Pripad{riadok("201", "0903", "L", std::string(17, 'o'), "7", "60"), "pole:smer:dlzka"},
           Pripad{riadok("201", "0903", "L", "out", "4.00:00:00", "3.00:00:01"), "pole:spolu:dlhe"},
           Pripad{riadok("201", "0903", "L", "out", "7", "7.00:00:01"), "pole:trvanie:dlhe"},
           Pripad{riadok("201", "0903", "L", "out", std::string(33, '0'), "60"), "pole:zvonenie:dlzka"},
           Pripad{riadok("201", "0903", "L", "out", "7", "1:2:3:4"), "pole:trvanie:tvar"},
           Pripad{riadok("201", "0903", "L", "out", "-7", "60"), "pole:zvonenie:zaporne"},
           // Blanks around a field are trimmed, one inside is no control character; a TAB inside is.
           Pripad{riadok(" 201 ", "0903 123", "L", "out", "7", "60"), ""},
           Pripad{riadok("201", "0903\t123", "L", "out", "7", "60"), "pole:cislo:znak"},
           Pripad{riadok("201", "0903", "L\x7f", "out", "7", "60"), "pole:linka:znak"},
       }) {
    VysledokRiadku v = c.rozober(p.riadok);
    if (*p.kluc == '\0') {
      ASSERT_TRUE(v.hovor) << p.riadok;
      EXPECT_TRUE(v.oznamy.empty()) << p.riadok;
      continue;
    }
    EXPECT_FALSE(v.hovor) << p.riadok;
    ASSERT_EQ(v.oznamy.size(), 1u) << p.riadok;
    EXPECT_EQ(v.oznamy[0].kluc, p.kluc) << p.riadok;
  }
  VysledokRiadku dobry = c.rozober(riadok(k20, c50, l64, "out", "4.00:00:00", "3.00:00:00"));
  ASSERT_TRUE(dobry.hovor);
  EXPECT_EQ(dobry.hovor->Ext, k20);
  EXPECT_EQ(dobry.hovor->Dst, c50);
  EXPECT_EQ(dobry.hovor->Trunk, l64);
  EXPECT_EQ(dobry.hovor->BillSec, 3 * 86400);
  EXPECT_EQ(dobry.hovor->Duration, kNajdlhsieTrvanie);

  // The notice names the field and what is wrong, and quotes the line safely.
  VysledokRiadku nul = c.rozober(riadok("201",
                                        std::string("09\0"
                                                    "03",
                                                    5),
                                        "L", "out", "7", "60"));
  ASSERT_EQ(nul.oznamy.size(), 1u);
  EXPECT_EQ(nul.oznamy[0].text,
            "SMDR: riadok sa nezapisuje ako hovor, lebo pole cislo obsahuje riadiaci znak \\x00. Riadok je v surovom "
            "logu: 01/05/2026 09:12:33;201;09\\x0003;L;out;7;60");
}

TEST(OpenScapeReader, AFixedWidthRecordWithAControlCharacterIsRefusedWhole) {
  auto c = Citac("openscape");
  std::string nul = PevnyOpenScape("13.09.0014:14:00", "101", "274", "00:04:34",
                                   std::string("09\0"
                                               "03123456",
                                               10),
                                   '2');
  auto v = c.rozober(nul);
  EXPECT_FALSE(v.hovor);
  ASSERT_EQ(v.oznamy.size(), 1u);
  EXPECT_EQ(v.oznamy[0].kluc, "pole:cislo:znak");
}
