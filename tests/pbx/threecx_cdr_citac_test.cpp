// The 3CX CDR record reader: zones, time forms, field splitting, the record
// rules as a table, the real records of two PBX layouts, and the clock warning.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdr3cx_vzorky.h"
#include "core/log.h"
#include "pbx/threecx_cdr_citac.h"
#include "pomocky_logu.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Drives the 3CX CDR reader through tables of inputs and expected results, tagging each assertion
// with its input so that a failure names its case. Plus2 fixes the +02:00 zone that every test
// reads times in. Citac builds a reader around that zone with an optional field list, trunk-name
// map and clock. Zaznam lays a map of named fields onto the PoliaCDR3CX order as one comma-joined
// line, so a record case names only the fields it sets. The sample tests read captured lines
// through ZaznamyCDR3CX, require each one to parse and then check chosen calls found by their
// history ID.
PasmoCDR Plus2() { return *ZonaCDR("+02:00"); }

// Builds one reader per test. extMaxLen is 3, the length of the extensions in these cases (101,
// 601), while the trunk DNs 10000 and 10001 have five digits. The record table passes an empty
// polia and feeds the reader lines laid out by Zaznam in PoliaCDR3CX order.
std::unique_ptr<CitacCDR3CX> Citac(std::vector<std::string> polia = {}, std::map<std::string, std::string> trunky = {},
                                   std::function<Cas()> teraz = {}) {
  NastavenieCitacaCDR n;
  n.polia = std::move(polia);
  n.zona = Plus2();
  n.extMaxLen = 3;
  n.trunkNames = std::move(trunky);
  // By default the present sits beside the records' times, so no clock warning.
  n.teraz = teraz ? std::move(teraz) : [] { return *ParsujRFC3339("2026-05-04T10:00:00+02:00"); };
  // Every message the reader speaks goes through Loguj, which is where the clock test's
  // ZachytenyLog finds the warning.
  n.hlas = [](const std::string& t) { Loguj("{}", t); };
  auto c = CitacCDR3CX::Novy(std::move(n));
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

// A record of the default field list from the fields given; the rest empty.
std::string Zaznam(const std::map<std::string, std::string>& polia) {
  std::vector<std::string> v;
  // Walks the default field list in order, so a name absent from the map becomes an empty field
  // and a map key not in the list is dropped.
  for (const auto& m : PoliaCDR3CX()) {
    auto it = polia.find(m);
    v.push_back(it == polia.end() ? "" : it->second);
  }
  std::string s;
  // A comma goes before every value but the first, so n fields give n-1 commas. Values are not
  // quoted, so a value holding a comma would split into two fields.
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
  return s;
}

}  // namespace

TEST(ThreeCXCDRZone, SettingsGiveTheirZoneOrTheirError) {
  struct Pripad {
    const char* vstup;
    bool lokalne;
    int posun;
    const char* chyba;
  };
  // The empty text and the local spellings, in any case and with spaces, give a local zone with
  // offset 0. utc and GMT give a fixed zone at 0. Hours alone are accepted: "+1" is 3600 and "+14"
  // is 14*3600 = 50400, but "+15" is refused. The sign covers the minutes too: "-05:30" is
  // -(5*3600 + 30*60) = -19800.
  const Pripad pripady[] = {
      {"", true, 0, nullptr},
      {" Local ", true, 0, nullptr},
      {"MIESTNY", true, 0, nullptr},
      {"utc", false, 0, nullptr},
      {"GMT", false, 0, nullptr},
      {"+02:00", false, 7200, nullptr},
      {"-05:30", false, -19800, nullptr},
      {"+1", false, 3600, nullptr},
      {"+14", false, 50400, nullptr},
      {"+15", false, 0, "neplatný posun \"+15\" - čakám tvar ako \"+02:00\""},
      {"+x:30", false, 0, "neplatný posun \"+x:30\" - čakám tvar ako \"+02:00\""},
      {"+02:75", false, 0, "neplatné minúty v posune \"+02:75\""},
      {"+02:", false, 0, "neplatné minúty v posune \"+02:\""},
      {"Europe/Bratislava", false, 0,
       "neznáme časové pásmo \"Europe/Bratislava\" - použite \"miestny\", \"utc\" alebo posun ako \"+02:00\""},
  };
  for (const auto& p : pripady) {
    auto z = ZonaCDR(p.vstup);
    if (p.chyba) {
      ASSERT_FALSE(z.has_value()) << p.vstup;
      EXPECT_EQ(z.error().text(), p.chyba);
      continue;
    }
    // The streamed error text is evaluated only when the assertion fails, that is when z holds no
    // value.
    ASSERT_TRUE(z.has_value()) << p.vstup << ": " << z.error().text();
    EXPECT_EQ(z->lokalne, p.lokalne) << p.vstup;
    EXPECT_EQ(z->posunSekund, p.posun) << p.vstup;
  }
}

TEST(ThreeCXCDRTime, EveryFormIsReadInTheZoneAndAnOffsetInTheTextWins) {
  struct Pripad {
    const char* text;
    const char* rfc3339;  // nullptr: no time
    int milis;
  };
  // A fraction is cut to milliseconds, not rounded: .5 gives 500 and .123456 gives 123. A T form
  // keeps its own Z or offset and takes the zone only when it has none. The 24-hour slashed form
  // reads day first, while the AM/PM form reads month first; both give 4 May here. 12 AM is hour 0
  // and 12 PM is hour 12.
  const Pripad pripady[] = {
      {"2026/05/04 10:00:07", "2026-05-04T10:00:07+02:00", 0},
      {"2026-05-04 10:00:07", "2026-05-04T10:00:07+02:00", 0},
      {"2026/05/04 10:00:07.250", "2026-05-04T10:00:07+02:00", 250},
      {"2026-05-04 10:00:07.5", "2026-05-04T10:00:07+02:00", 500},
      {"2026-05-04T08:00:07Z", "2026-05-04T08:00:07Z", 0},
      {"2026-05-04T10:00:07.123456-01:00", "2026-05-04T10:00:07-01:00", 123},
      {"2026-05-04T10:00:07", "2026-05-04T10:00:07+02:00", 0},
      {"2026-05-04T10:00:07.900", "2026-05-04T10:00:07+02:00", 900},
      {"04/05/2026 10:00:07", "2026-05-04T10:00:07+02:00", 0},
      {"05/04/2026 10:00:07 PM", "2026-05-04T22:00:07+02:00", 0},
      {"05/04/2026 12:00:07 AM", "2026-05-04T00:00:07+02:00", 0},
      {"05/04/2026 12:00:07 PM", "2026-05-04T12:00:07+02:00", 0},
      {"05/04/2026 01:00:07.5 am", "2026-05-04T01:00:07+02:00", 500},
      {" \"2026/05/04 10:00:07\" ", "2026-05-04T10:00:07+02:00", 0},
      {"", nullptr, 0},
      {"10:00:07", nullptr, 0},  // a time of day needs a reference
      {"2026/02/30 10:00:07", nullptr, 0},
      {"2026/05/04 24:00:00", nullptr, 0},
      {"2026/05/04T10:00:07", nullptr, 0},
      {"05/04/2026 13:00:07 PM", nullptr, 0},
      {"2026/05/04 10:00:07x", nullptr, 0},
      {"2026/5/4 10:00:07", nullptr, 0},
  };
  for (const auto& p : pripady) {
    // No reference time is passed, which is why a bare time of day must give nothing here.
    auto c = trojcxCDRCas(p.text, nullptr, Plus2());
    if (!p.rfc3339) {
      EXPECT_FALSE(c.has_value()) << p.text;
      continue;
    }
    ASSERT_TRUE(c.has_value()) << p.text;
    EXPECT_EQ(FormatujRFC3339(c->cas), p.rfc3339) << p.text;
    EXPECT_EQ(c->milis, p.milis) << p.text;
  }
}

TEST(ThreeCXCDRTime, ATimeOfDayFallsOnTheReferenceDateOrTheDayAfter) {
  struct Pripad {
    const char* start;
    const char* text;
    const char* rfc3339;
  };
  // A time not before the start's time of day stays on the start's date, and an earlier one moves
  // to the next day, across a month end too. A start at 23:59:50 on 31 May with 00:00:20 gives 1
  // June 00:00:20.
  const Pripad pripady[] = {
      {"2026/05/04 10:00:00", "10:00:05", "2026-05-04T10:00:05+02:00"},
      {"2026/05/04 23:59:50", "00:00:20", "2026-05-05T00:00:20+02:00"},
      {"2026/05/31 23:59:50", "00:00:20.75", "2026-06-01T00:00:20+02:00"},
      {"2026/05/04 10:00:00", "10:00:00", "2026-05-04T10:00:00+02:00"},
      // The start's fraction does not push the same second onto the next day.
      {"2026/05/04 10:00:00.500", "10:00:00", "2026-05-04T10:00:00+02:00"},
      {"2026/05/04 10:00:00", "9:00:00", nullptr},
      {"2026/05/04 10:00:00", "10:61:00", nullptr},
  };
  for (const auto& p : pripady) {
    // The start is read without a reference and is then passed as the reference for the time of
    // day.
    auto start = trojcxCDRCas(p.start, nullptr, Plus2());
    ASSERT_TRUE(start.has_value()) << p.start;
    auto c = trojcxCDRCas(p.text, &*start, Plus2());
    if (!p.rfc3339) {
      EXPECT_FALSE(c.has_value()) << p.text;
      continue;
    }
    ASSERT_TRUE(c.has_value()) << p.text;
    EXPECT_EQ(FormatujRFC3339(c->cas), p.rfc3339) << p.start << " / " << p.text;
    // Even "00:00:20.75" expects 0 here, so the fraction of a time of day does not reach milis.
    EXPECT_EQ(c->milis, 0);
  }
}

TEST(ThreeCXCDRHelpers, NumbersDNsStatusesAndRoundedDifferences) {
  // The "Ext." and "line." prefixes and surrounding spaces go, while a leading zero stays. The DN
  // cleaner also takes the number after "Chain:", inside angle brackets or before a parenthesised
  // note.
  EXPECT_EQ(ocistiCislo(" Ext.101 "), "101");
  EXPECT_EQ(ocistiCislo("line.10000"), "10000");
  EXPECT_EQ(ocistiCislo("0232354095"), "0232354095");
  EXPECT_EQ(ocistiDN("Chain: Ext.114"), "114");
  EXPECT_EQ(ocistiDN("Operator <100>"), "100");
  EXPECT_EQ(ocistiDN("Line.10000"), "10000");
  EXPECT_EQ(ocistiDN("10000 (SIP trunk)"), "10000");
  EXPECT_EQ(ocistiDN("  "), "");
  // The pseudo-target check ignores surrounding spaces and case but needs the whole word, so
  // "EndCall2" does not match.
  EXPECT_TRUE(jePseudoCiel(" endcall "));
  EXPECT_FALSE(jePseudoCiel("EndCall2"));

  // A source hang-up and an empty reason both mean no answer; failed, network error, unavailable
  // and rejected all map to FAILED.
  const std::pair<const char*, const char*> stavy[] = {
      {"TerminatedBySrc", "NO ANSWER"},
      {"Busy here", "BUSY"},
      {"Failed_Cancelled", "FAILED"},
      {"NetworkError", "FAILED"},
      {"Unavailable", "FAILED"},
      {"Rejected", "FAILED"},
      {"", "NO ANSWER"},
  };
  for (const auto& [dovod, stav] : stavy) EXPECT_EQ(stav3CXCDR(dovod), stav) << dovod;

  using std::chrono::milliseconds;
  // Differences round to whole minutes and keep their sign. 29'999 ms is under half a minute and
  // gives 0s. 90'000 ms is 1.5 min and gives 2m0s. -89'999 ms gives -1m0s. 3'930'000 ms is 65.5
  // min and gives 1h6m0s.
  const std::pair<long, const char*> trvania[] = {
      {7'200'000, "2h0m0s"}, {-7'200'000, "-2h0m0s"}, {900'000, "15m0s"},    {29'999, "0s"},
      {90'000, "2m0s"},      {-89'999, "-1m0s"},      {3'930'000, "1h6m0s"},
  };
  for (const auto& [ms, text] : trvania) EXPECT_EQ(zaokruhliTrvanie(milliseconds(ms)), text) << ms;
}

TEST(ThreeCXCDRSplit, SurplusPiecesJoinTheBillNameAndMissingFieldsStayEmpty) {
  // The default list: the bill name is field 18 of 20; this one holds two commas.
  std::string r = "Call 1,C1,00:00:10,2026/05/04 10:00:00,,,x,1,2,101,102,,,,,,,,Acme, Inc, Ltd,Chain: 101;";
  // The arguments are the field count, the index that absorbs surplus pieces and whether to absorb
  // them. The line splits into 22 pieces; the two extra pieces after index 18 join it, so the
  // chain still lands last at 19. Pieces are trimmed before joining, giving "Acme,Inc,Ltd".
  auto k = rozdelCDR(r, 20, 18, true);
  ASSERT_EQ(k.size(), 20u);
  EXPECT_EQ(k[18], "Acme,Inc,Ltd");
  EXPECT_EQ(k[19], "Chain: 101;");

  // With joining off, all 22 pieces are kept and each is trimmed, so index 19 is "Inc" without its
  // leading space.
  auto bez = rozdelCDR(r, 20, 0, false);
  EXPECT_EQ(bez.size(), 22u);
  EXPECT_EQ(bez[19], "Inc");

  // Quoted pieces lose their quotes; a short record stays short.
  auto q = rozdelCDR(" \"a,b\" ,c", 20, 18, true);
  // The quotes protect the comma inside and the outer spaces are trimmed. Only two pieces come
  // back, with no padding to 20.
  EXPECT_EQ(q, (std::vector<std::string>{"a,b", "c"}));
}

TEST(ThreeCXCDRRecord, TheRecordRulesTable) {
  ZachytenyLog log;
  struct Pripad {
    const char* popis;
    std::map<std::string, std::string> polia;
    const char* status;
    long billsec, duration;
    const char* direction;
    const char* ext;
    const char* trunk;
    const char* src;
    const char* dst;
    const char* uniqueID;
    const char* linkedID;
  };
  const std::string s = "2026/05/04 10:00:00";
  // Billed seconds run from answer to end and duration from start to end. H1 gives
  // 10:01:05-10:00:05 = 60 and 10:01:05-10:00:00 = 65. H3 cuts the differences, not the times:
  // 11.700-1.800 = 9.9 gives 9 and 11.700-0.900 = 10.8 gives 10, where cutting each time first
  // would give 10 and 11. Without an end, the duration field serves both (00:01:23 is 83). In
  // these cases a five-digit DN on the from side makes the call in and on the to side out.
  const Pripad pripady[] = {
      {"times of day only",
       {{"historyid", "H1"},
        {"callid", "C1"},
        {"time-start", s},
        {"time-answered", "10:00:05"},
        {"time-end", "10:01:05"},
        {"from-dn", "Ext.101"},
        {"to-dn", "10000"},
        {"to-no", "0903111222"}},
       "ANSWERED",
       60,
       65,
       "out",
       "101",
       "10000",
       "101",
       "0903111222",
       "3cxcdr:H1",
       "3cxcdr:C1"},
      {"end past midnight",
       {{"historyid", "H2"},
        {"time-start", "2026/05/04 23:59:50"},
        {"time-answered", "23:59:55"},
        {"time-end", "00:00:20"},
        {"from-dn", "101"},
        {"to-dn", "102"}},
       "ANSWERED",
       25,
       30,
       "internal",
       "101",
       "",
       "101",
       "102",
       "3cxcdr:H2",
       ""},
      {"answer and end with fractions cut to whole seconds",
       {{"historyid", "H3"},
        {"time-start", "2026/05/04 10:00:00.900"},
        {"time-answered", "2026/05/04 10:00:01.800"},
        {"time-end", "2026/05/04 10:00:11.700"},
        {"from-dn", "101"},
        {"to-dn", "10000"},
        {"to-no", "0903"}},
       "ANSWERED",
       9,
       10,
       "out",
       "101",
       "10000",
       "101",
       "0903",
       "3cxcdr:H3",
       ""},
      {"an end without an answer time: the duration field",
       {{"historyid", "H4"},
        {"time-start", s},
        {"time-answered", s},
        {"duration", "00:01:23"},
        {"from-dn", "101"},
        {"to-dn", "10000"},
        {"to-no", "0903"}},
       "ANSWERED",
       83,
       83,
       "out",
       "101",
       "10000",
       "101",
       "0903",
       "3cxcdr:H4",
       ""},
      {"a negative duration field reads as no time at all",
       {{"historyid", "H4n"},
        {"time-start", s},
        {"time-answered", s},
        {"duration", "-0300:40"},
        {"from-dn", "101"},
        {"to-dn", "10000"},
        {"to-no", "0903"}},
       "ANSWERED",
       0,
       0,
       "out",
       "101",
       "10000",
       "101",
       "0903",
       "3cxcdr:H4n",
       ""},
      {"not answered",
       {{"historyid", "H5"},
        {"time-start", s},
        {"time-end", "10:00:30"},
        {"duration", "00:00:30"},
        {"reason-terminated", "TerminatedBySrc"},
        {"from-no", "0903555666"},
        {"from-dn", "10000"},
        {"to-dn", "101"}},
       "NO ANSWER",
       0,
       30,
       "in",
       "101",
       "10000",
       "0903555666",
       "101",
       "3cxcdr:H5",
       ""},
      {"a failed call's DN holds the dialled number: no line",
       {{"historyid", "H5f"},
        {"time-start", s},
        {"reason-terminated", "Failed"},
        {"from-dn", "Ext.101"},
        {"to-no", "0903555666"},
        {"to-dn", "0903555666"},
        {"dial-no", "0903555666"}},
       "FAILED",
       0,
       0,
       "out",
       "101",
       "",
       "101",
       "0903555666",
       "3cxcdr:H5f",
       ""},
      {"a trunk DN without a number beside it is still the line",
       {{"historyid", "H5d"}, {"time-start", s}, {"time-answered", s}, {"from-dn", "10000"}, {"to-dn", "101"}},
       "ANSWERED",
       0,
       0,
       "in",
       "101",
       "10000",
       "10000",
       "101",
       "3cxcdr:H5d",
       ""},
      {"busy",
       {{"historyid", "H6"},
        {"time-start", s},
        {"reason-terminated", "TargetBusy"},
        {"from-dn", "101"},
        {"to-dn", "102"}},
       "BUSY",
       0,
       0,
       "internal",
       "101",
       "",
       "101",
       "102",
       "3cxcdr:H6",
       ""},
      {"EndCall alone: failed even though answered",
       {{"historyid", "H7"},
        {"time-start", s},
        {"time-answered", s},
        {"time-end", "10:00:03"},
        {"from-no", "Ext.601"},
        {"from-dn", "601"},
        {"to-dn", "EndCall"},
        {"dial-no", "3400"}},
       "FAILED",
       0,
       3,
       "out",
       "601",
       "",
       "601",
       "3400",
       "3cxcdr:H7",
       ""},
      {"EndCall beside a real destination stays answered",
       {{"historyid", "H8"},
        {"time-start", s},
        {"time-answered", s},
        {"time-end", "10:00:03"},
        {"from-dn", "601"},
        {"to-dn", "EndCall"},
        {"final-dn", "602"},
        {"final-number", "Ext.602"}},
       "ANSWERED",
       3,
       3,
       "internal",
       "601",
       "",
       "601",
       "602",
       "3cxcdr:H8",
       ""},
      {"incoming with a trunk name",
       {{"historyid", "H9"},
        {"time-start", s},
        {"time-answered", s},
        {"from-no", "0466452265"},
        {"from-dn", "10001"},
        {"to-no", "Ext.611"},
        {"to-dn", "611"},
        {"final-dn", "194"}},
       "ANSWERED",
       0,
       0,
       "in",
       "194",
       "SIP O2",
       "0466452265",
       "611",
       "3cxcdr:H9",
       ""},
      {"neither DN an extension: the numbers decide, the chain names the trunk",
       {{"callid", "C10"},
        {"time-start", s},
        {"time-answered", s},
        {"from-no", "Ext.101"},
        {"from-dn", "x"},
        {"to-no", "0903"},
        {"chain", "Chain: Ext.101;0903;10000;"}},
       "ANSWERED",
       0,
       0,
       "out",
       "101",
       "10000",
       "101",
       "0903",
       "3cxcdr:C10",
       "3cxcdr:C10"},
      {"no IDs: start, extension and destination",
       {{"time-start", s}, {"from-dn", "101"}, {"to-dn", "10000"}, {"to-no", "0903"}},
       "NO ANSWER",
       0,
       0,
       "out",
       "101",
       "10000",
       "101",
       "0903",
       "3cxcdr:1777881600:101:0903",
       ""},
      {"blank historyid: the call ID",
       {{"historyid", "  "}, {"callid", "C12"}, {"time-start", s}, {"from-dn", "101"}, {"to-dn", "102"}},
       "NO ANSWER",
       0,
       0,
       "internal",
       "101",
       "",
       "101",
       "102",
       "3cxcdr:C12",
       "3cxcdr:C12"},
  };
  // 10001 has a name to report. 10000 maps to an empty name, yet the cases expect "10000" as the
  // trunk, so an empty name leaves the DN. In H9 the trunk is "SIP O2" and the extension is
  // final-dn 194 rather than to-dn 611.
  auto c = Citac({}, {{"10001", "SIP O2"}, {"10000", ""}});
  for (const auto& p : pripady) {
    // IDs come from historyid, then from callid (a blank historyid counts as missing), and
    // otherwise from start, extension and destination. LinkedID is filled from callid and stays
    // empty without one. A bare EndCall target takes its destination from dial-no. A final-dn
    // beside EndCall gives the destination and keeps the call answered.
    auto h = c->Rozober(Zaznam(p.polia));
    ASSERT_TRUE(h.has_value()) << p.popis;
    EXPECT_EQ(h->Status, p.status) << p.popis;
    EXPECT_EQ(h->BillSec, p.billsec) << p.popis;
    EXPECT_EQ(h->Duration, p.duration) << p.popis;
    EXPECT_EQ(h->Direction, p.direction) << p.popis;
    EXPECT_EQ(h->Ext, p.ext) << p.popis;
    EXPECT_EQ(h->Trunk, p.trunk) << p.popis;
    EXPECT_EQ(h->Src, p.src) << p.popis;
    EXPECT_EQ(h->Dst, p.dst) << p.popis;
    EXPECT_EQ(h->UniqueID, p.uniqueID) << p.popis;
    EXPECT_EQ(h->LinkedID, p.linkedID) << p.popis;
  }
}

TEST(ThreeCXCDRRecord, LinesWithoutAStartOrWithTooFewFieldsGiveNoCall) {
  auto c = Citac();
  // Refused lines: an empty line, too few fields, a time in third place with no fourth-place
  // start, a start that is not a time, and a start given only as a time of day, which has no
  // reference to fall on.
  for (const char* r : {"", "a,b,c", "H,C,2026/05/04 10:00:00", "Call 1,C1,00:00:10,not a time,,,,101,102",
                        "Call 1,C1,00:00:10,10:00:00,,,,101,102"}) {
    EXPECT_FALSE(c->Rozober(r).has_value()) << r;
  }
  // Four fields with a start are enough.
  EXPECT_TRUE(c->Rozober("Call 1,C1,00:00:10,2026/05/04 10:00:00").has_value());
}

TEST(ThreeCXCDRRecord, AFieldListWithoutTheStartIsRefused) {
  NastavenieCitacaCDR n;
  // Novy checks the list when the reader is made, before any line arrives.
  n.polia = {"historyid", "callid", "time-end"};
  auto c = CitacCDR3CX::Novy(n);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().text(), "v zozname polí chýba \"time-start\" - bez času začiatku sa hovor uložiť nedá");
  // Field names are matched after trimming and regardless of case, so " Time-Start " counts as the
  // start.
  n.polia = {" Time-Start ", "to-dn"};
  EXPECT_TRUE(CitacCDR3CX::Novy(n).has_value());
}

TEST(ThreeCXCDRRecord, TheClassicLayoutSampleGivesEveryCall) {
  ZachytenyLog log;
  auto r = ZaznamyCDR3CX("3cx-cdr-socket-classic.txt");
  // The lower bound makes an empty or short sample fail here instead of passing with nothing
  // checked.
  ASSERT_GT(r.size(), 60u);
  // Only 10001 is named; calls on 10000 report the bare DN, as druhy shows.
  auto c = Citac({}, {{"10001", "Vonkajsia linka"}});
  std::set<std::string> id;
  for (const auto& l : r) {
    auto h = c->Rozober(l);
    ASSERT_TRUE(h.has_value()) << l;
    // insert returns false as its second member on a repeat, so any two lines sharing a UniqueID
    // fail.
    EXPECT_TRUE(id.insert(h->UniqueID).second) << l;
    EXPECT_TRUE(h->Direction == "in" || h->Direction == "out" || h->Direction == "internal") << l;
  }
  auto prvy = c->Rozober(r[0]);  // Ext.114 dials 0232354095 over trunk 10001
  EXPECT_EQ(prvy->UniqueID, "3cxcdr:Call 23193");
  EXPECT_EQ(prvy->LinkedID, "3cxcdr:00000172FF10D141_4445");
  EXPECT_EQ(FormatujRFC3339(prvy->Start), "2020-06-29T07:53:11+02:00");
  EXPECT_EQ(prvy->BillSec, 57);
  EXPECT_EQ(prvy->Duration, 88);
  EXPECT_EQ(prvy->Direction, "out");
  EXPECT_EQ(prvy->Ext, "114");
  EXPECT_EQ(prvy->Dst, "0232354095");
  EXPECT_EQ(prvy->Trunk, "Vonkajsia linka");
  auto druhy = c->Rozober(r[1]);  // 0466452265 comes in on 10000 and ends at 194
  EXPECT_EQ(druhy->Direction, "in");
  EXPECT_EQ(druhy->Ext, "194");
  EXPECT_EQ(druhy->Src, "0466452265");
  EXPECT_EQ(druhy->Trunk, "10000");
  // An EndCall target alone yields FAILED and 0 billed seconds, as in the record table.
  auto endcall = c->Rozober(r[10]);  // Ext.601 to EndCall
  EXPECT_EQ(endcall->Status, "FAILED");
  EXPECT_EQ(endcall->BillSec, 0);

  // Records by their meaning, found by their history ID.
  auto zaznam = [&](const std::string& historia) {
    for (const auto& l : r) {
      // rfind at position 0 is a prefix test. The trailing comma stops an ID from matching a
      // longer one that begins with it, such as "Call 2324" against "Call 23249".
      if (l.rfind(historia + ",", 0) == 0) return *c->Rozober(l);
    }
    // A missing ID fails the test and returns an empty Call, so the field checks that follow
    // report mismatches.
    ADD_FAILURE() << historia;
    return Call{};
  };
  struct Pripad {
    const char *id, *smer, *ext, *src, *dst, *trunk, *stav;
    long hovor;
  };
  for (const Pripad& p : {
           // A failed call's to-dn holds the dialled number: no line.
           Pripad{"Call 23224", "out", "126", "126", "0681464274", "", "FAILED", 0},
           // 185 dialled out on 10001, then 140 took the source's place:
           // still the outside call 185 placed, priced on its number.
           Pripad{"Call 23249", "out", "185", "185", "0299265644", "Vonkajsia linka", "ANSWERED", 699},
           // 124 called 125, then an outside party on 10000 took 124's place.
           Pripad{"Call 23289", "in", "125", "0240807717", "125", "10000", "ANSWERED", 441},
           // The source replaced by the destination's own number: as it was.
           Pripad{"Call 23292", "out", "115", "115", "0290892172", "Vonkajsia linka", "ANSWERED", 1922},
       }) {
    Call h = zaznam(p.id);
    EXPECT_EQ(h.Direction, p.smer) << p.id;
    EXPECT_EQ(h.Ext, p.ext) << p.id;
    EXPECT_EQ(h.Src, p.src) << p.id;
    EXPECT_EQ(h.Dst, p.dst) << p.id;
    EXPECT_EQ(h.Trunk, p.trunk) << p.id;
    EXPECT_EQ(h.Status, p.stav) << p.id;
    EXPECT_EQ(h.BillSec, p.hovor) << p.id;
  }
  // No record names one of its parties as the line.
  for (const auto& l : r) {
    auto h = c->Rozober(l);
    if (!h->Trunk.empty()) {
      EXPECT_NE(h->Trunk, h->Dst) << l;
      EXPECT_NE(h->Trunk, h->Src) << l;
    }
  }
}

TEST(ThreeCXCDRRecord, TheFullLayoutSampleWithQuotedChainsGivesEveryCall) {
  std::vector<std::string> polia = {"historyid",         "callid",         "duration",
                                    "time-start",        "time-answered",  "time-end",
                                    "reason-terminated", "from-no",        "to-no",
                                    "from-dn",           "to-dn",          "dial-no",
                                    "reason-changed",    "final-number",   "final-dn",
                                    "bill-code",         "bill-rate",      "bill-cost",
                                    "bill-name",         "chain",          "from-type",
                                    "to-type",           "final-type",     "from-dispname",
                                    "to-dispname",       "final-dispname", "missed-queue-calls"};
  ZachytenyLog log;
  auto r = ZaznamyCDR3CX("3cx-cdr-socket-27fields.csv");
  ASSERT_GT(r.size(), 30u);
  // No trunk names are given, so trunks come out as their DNs, such as 10001 and 10000 below.
  auto c = Citac(polia);
  for (const auto& l : r) {
    auto h = c->Rozober(l);
    ASSERT_TRUE(h.has_value()) << l;
    // Every line's UniqueID begins "3cxcdr:Call ", so each record here is identified by its
    // history ID.
    EXPECT_EQ(h->UniqueID.rfind("3cxcdr:Call ", 0), 0u) << l;
  }
  auto prvy = c->Rozober(r[0]);
  EXPECT_EQ(prvy->UniqueID, "3cxcdr:Call 9744");
  EXPECT_EQ(prvy->Direction, "in");
  EXPECT_EQ(prvy->Ext, "185");
  EXPECT_EQ(prvy->Duration, 316);
  // Failed_Cancelled gives FAILED, yet the 16 seconds of duration still count though nothing was
  // billed.
  auto zmeskany = c->Rozober(r[1]);  // Failed_Cancelled, never answered
  EXPECT_EQ(zmeskany->Status, "FAILED");
  EXPECT_EQ(zmeskany->BillSec, 0);
  EXPECT_EQ(zmeskany->Duration, 16);
  EXPECT_EQ(zmeskany->Direction, "internal");

  struct Pripad {
    const char *id, *smer, *ext, *src, *dst, *trunk;
  };
  for (const Pripad& p : {
           // Click to dial: the PBX rang 111, which then reached 124.
           Pripad{"Call 9844", "internal", "111", "111", "124", ""},
           // Click to dial that found no route out.
           Pripad{"Call 11476", "out", "114", "114", "", ""},
           // 125 dialled out, then 700 took its place on the call.
           Pripad{"Call 9838", "out", "125", "125", "0786160286", "10001"},
           // 143 called 195, then an outside caller took 143's place.
           Pripad{"Call 10432", "in", "195", "0238886768", "195", "10000"},
           Pripad{"Call 10906", "in", "195", "anonymous", "195", "10000"},
           // 143 called 195, then extension 700 took 143's place.
           Pripad{"Call 9964", "internal", "143", "143", "195", ""},
       }) {
    std::optional<Call> h;
    for (const auto& l : r) {
      // The loop runs on after a match, so the last line with that ID wins. h stays empty when no
      // line matches, which the next assertion catches.
      if (l.rfind(std::string(p.id) + ",", 0) == 0) h = c->Rozober(l);
    }
    ASSERT_TRUE(h) << p.id;
    EXPECT_EQ(h->Direction, p.smer) << p.id;
    EXPECT_EQ(h->Ext, p.ext) << p.id;
    EXPECT_EQ(h->Src, p.src) << p.id;
    EXPECT_EQ(h->Dst, p.dst) << p.id;
    EXPECT_EQ(h->Trunk, p.trunk) << p.id;
  }
}

TEST(ThreeCXCDRClock, AClockTenMinutesOffWarnsAtMostOnceAnHour) {
  ZachytenyLog log;
  Cas teraz = *ParsujRFC3339("2026-05-04T12:00:00+02:00");
  // The lambda captures teraz by reference, so reassigning it below moves the reader's present
  // without a new reader.
  auto c = Citac({}, {}, [&] { return teraz; });
  // The PBX sends UTC: its 10:00:00 read as +02:00 lies two hours back.
  std::string utc = Zaznam({{"historyid", "H"},
                            {"time-start", "2026/05/04 09:59:00"},
                            {"time-end", "10:00:00"},
                            {"from-dn", "101"},
                            {"to-dn", "102"}});
  // The warning names the end, 10:00:00, not the 09:59:00 start, and 12:00:00-10:00:00 gives the
  // 2h0m0s in its text. The second parse at the same moment adds no line.
  ASSERT_TRUE(c->Rozober(utc));
  ASSERT_TRUE(c->Rozober(utc));
  // 59 minutes after the first warning is still inside the hour, so the three parses leave one
  // line.
  teraz = teraz.PridajSekundy(59 * 60);
  ASSERT_TRUE(c->Rozober(utc));
  // Vezmi returns only the lines gathered since its last call, which is why the check after the
  // next parse again expects one.
  auto riadky = log.Vezmi();
  ASSERT_EQ(riadky.size(), 1u);
  EXPECT_EQ(riadky[0],
            "UPOZORNENIE: cas hovoru z 3CX (04.05.2026 10:00:00) sa lisi od casu tohto pocitaca o 2h0m0s. Ustredna "
            "zrejme posiela casy v inom pasme - nastavte \"zona\" v oddiele \"threecx_cdr\" (napr. \"utc\" alebo "
            "\"+02:00\"), inak budu hovory zapisane v zly cas.");
  // Exactly 60 minutes after the first warning, a second warning is logged.
  teraz = teraz.PridajSekundy(60);
  ASSERT_TRUE(c->Rozober(utc));
  EXPECT_EQ(log.Vezmi().size(), 1u);

  // Within ten minutes, nothing; a start ahead of the clock warns with a minus.
  teraz = *ParsujRFC3339("2026-05-04T10:09:00+02:00");
  // A fresh reader has no earlier warning, so only the distance decides here.
  auto blizko = Citac({}, {}, [&] { return teraz; });
  // 10:09:00 is nine minutes past the 10:00:00 end, under the ten-minute limit.
  ASSERT_TRUE(blizko->Rozober(utc));
  EXPECT_TRUE(log.Vezmi().empty());
  // 09:45:00 is fifteen minutes before the end, so the difference prints as -15m0s.
  teraz = *ParsujRFC3339("2026-05-04T09:45:00+02:00");
  ASSERT_TRUE(blizko->Rozober(utc));
  auto r = log.Vezmi();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].find("o -15m0s."), std::string::npos) << r[0];
}
