// The SMDR readers on the records as the PBX makers print them in their own
// documentation, each read by its meaning: when the call began, how long it
// lasted and was billed, which way it went, which extension, outside number
// and trunk it had, and which records belong to one call. The lines the
// layouts do not fit give no call, and say so.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pbx/smdr.h"
#include "pbx/smdr_panasonic.h"
#include "smdr_citace_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

struct Vyznam {
  std::string riadok;
  Cas start;
  int dlzka, uctovane;
  std::string smer, ext, src, dst, trunk;
  std::string cisloVId;  // the outside number the unique ID names
  int sekundyVId;        // and its seconds
};

void Over(const Vyznam& v, const std::optional<Call>& h, const char* predpona) {
  ASSERT_TRUE(h) << v.riadok;
  EXPECT_EQ(h->Start, v.start) << v.riadok << ": " << h->Start.Unix() - v.start.Unix();
  EXPECT_EQ(h->Duration, v.dlzka) << v.riadok;
  EXPECT_EQ(h->BillSec, v.uctovane) << v.riadok;
  EXPECT_EQ(h->Status, v.uctovane == 0 ? "NO ANSWER" : "ANSWERED") << v.riadok;
  EXPECT_EQ(h->Direction, v.smer) << v.riadok;
  EXPECT_EQ(h->Ext, v.ext) << v.riadok;
  EXPECT_EQ(h->Src, v.src) << v.riadok;
  EXPECT_EQ(h->Dst, v.dst) << v.riadok;
  EXPECT_EQ(h->Trunk, v.trunk) << v.riadok;
  EXPECT_EQ(h->UniqueID, Uid(predpona, v.start, v.ext, v.cisloVId, v.sekundyVId)) << v.riadok;
}

}  // namespace

// The forms of the Panasonic Feature Guides ("Station Message Detail
// Recording": KX-TDA200 Feature Guide 1.24, KX-NS1000 Feature Guide 2.22.1
// patterns A, B and C; the KX-TA616 Installation Manual's printout; the
// KX-TD816's "<INCOMING>"), dated month first as those printouts are. The
// time printed is the call's end: the start is that less the ring and the
// duration.
TEST(SMDRPanasonicForms, EachPrintedFormIsReadByItsMeaningFromTheEndOfTheCall) {
  auto c = Citac("panasonic-ns", "", "01/02/06 03:04PM");
  const std::string d30 = "123456789012345678901234567890", d32 = d30 + "12";
  const std::vector<Vyznam> pripady = {
      {"06/24/93 10:11AM   280 22 0924312111   00:03'02", Lok(1993, 6, 24, 10, 7, 58), 182, 182, "out", "280", "280",
       "0924312111", "22", "0924312111", 182},
      {"06/24/93 10:07AM   103 20 <INCOMING>   00:00'56", Lok(1993, 6, 24, 10, 6, 4), 56, 56, "in", "103", "", "103",
       "20", "", 56},
      // Rang 5 min 15 s, never answered.
      {"01/02/02 10:03AM  1200 01 <I>12345678901234567890  5'15 00:00'00", Lok(2002, 1, 2, 9, 57, 45), 315, 0, "in",
       "1200", "12345678901234567890", "1200", "01", "12345678901234567890", 0},
      {"01/02/02 10:07AM  1200 01 <I>                      0'05 00:01'05 9876543210", Lok(2002, 1, 2, 10, 5, 50), 70,
       65, "in", "1200", "", "1200", "01", "", 65},
      // A verified call: the code stands for the extension.
      {"01/02/02 10:15AM  *123 01 1234567890123456         00:01'05 9876543210", Lok(2002, 1, 2, 10, 13, 55), 65, 65,
       "out", "*123", "*123", "1234567890123456", "01", "1234567890123456", 65},
      // The caller's name before the number; a DDI before the name only.
      {"01/02/02 10:30AM  1234 01 <I>ABC COMPANY12345678   0'05 00:01'05", Lok(2002, 1, 2, 10, 28, 50), 70, 65, "in",
       "1234", "12345678", "1234", "01", "12345678", 65},
      {"01/02/02 01:07PM  1234 01 <D>CDE9876<I>Q COMPANY   0'05 00:01'05", Lok(2002, 1, 2, 13, 5, 50), 70, 65, "in",
       "1234", "", "1234", "01", "", 65},
      // Secret dialling, privacy dial, a pause, a transfer's dash.
      {"01/02/02 01:07PM  1234 01 123..............        00:01'05", Lok(2002, 1, 2, 13, 5, 55), 65, 65, "out", "1234",
       "1234", "123..............", "01", "123..............", 65},
      {"01/02/02 01:07PM  1234 01 123456XX                 00:12'05", Lok(2002, 1, 2, 12, 54, 55), 725, 725, "out",
       "1234", "1234", "123456XX", "01", "123456XX", 725},
      {"01/02/02 03:55PM  1234 01 0P0903123456             00:00'10", Lok(2002, 1, 2, 15, 54, 50), 10, 10, "out",
       "1234", "1234", "0P0903123456", "01", "0P0903123456", 10},
      {"01/02/02 03:50PM  1234 01 0903123456-201           00:02'00            TR", Lok(2002, 1, 2, 15, 48, 0), 120,
       120, "out", "1234", "1234", "0903123456", "01", "0903123456", 120},
      // An intercom call has no trunk.
      {"01/02/02 01:07PM  1234    EXT1235                  00:01'05", Lok(2002, 1, 2, 13, 5, 55), 65, 65, "internal",
       "1234", "1234", "1235", "", "1235", 65},
      // Doorphone and TIE line codes in the extension's column.
      {"01/02/02 03:35PM   D01 01 0903123456               00:00'30", Lok(2002, 1, 2, 15, 34, 30), 30, 30, "out", "D01",
       "D01", "0903123456", "01", "0903123456", 30},
      {"01/02/02 03:45PM  T002 03 0221234567               00:01'00", Lok(2002, 1, 2, 15, 44, 0), 60, 60, "out", "T002",
       "T002", "0221234567", "03", "0221234567", 60},
      // Pattern B with its cost; pattern C: a 4-digit CO, 30 digits dialled.
      {"01/02/02 10:03AM  2005 01 1234567890123456789      00:00'05 00560.00EU 9876543210", Lok(2002, 1, 2, 10, 2, 55),
       5, 5, "out", "2005", "2005", "1234567890123456789", "01", "1234567890123456789", 5},
      {"01/02/02 10:07AM  1230 0001 " + d30 + "    00:01'05 00560.00EUR 9876543210", Lok(2002, 1, 2, 10, 5, 55), 65, 65,
       "out", "1230", "1230", d30, "0001", d30, 65},
      {"01/02/02 10:03AM  1230 0001 <I>ABC COMPANY123456789012345 5'15 00:00'05", Lok(2002, 1, 2, 9, 57, 40), 320, 5,
       "in", "1230", "123456789012345", "1230", "0001", "123456789012345", 5},
      // The KX-TA616's printout: 32 digits; "<incoming>" written with blanks,
      // a "*" before the time of a transferred call.
      {"12/31/98 12:52PM 103 05 " + d32 + " 00:00'16 ....", Lok(1998, 12, 31, 12, 51, 44), 16, 16, "out", "103", "103",
       d32, "05", d32, 16},
      {"12/31/98 *12:54PM 101 02 < incoming > 00:07'48 ....", Lok(1998, 12, 31, 12, 46, 12), 468, 468, "in", "101", "",
       "101", "02", "", 468},
      // Ended after midnight: began the day before.
      {"01/03/26 12:02AM   101 01 0903123456                     00:05'00", Lok(2026, 1, 2, 23, 57, 0), 300, 300, "out",
       "101", "101", "0903123456", "01", "0903123456", 300},
      // Unanswered, no extension, ended by its condition code (testdata).
      {"10/23/26 01:09PM       02 <I>5559870000  SMITH JANE 0'07                     TR ", Lok(2026, 10, 23, 13, 8, 53),
       7, 0, "in", "", "5559870000", "", "02", "5559870000", 0},
  };
  for (const Vyznam& v : pripady) {
    auto r = c.rozober(v.riadok);
    EXPECT_TRUE(r.oznamy.empty()) << v.riadok;
    Over(v, r.hovor, "smdr");
  }
}

TEST(SMDRPanasonicForms, StatusLinesAndLinesNoFormFitsGiveNoCall) {
  auto c = Citac("panasonic-ns", "", "01/02/06 03:04PM");
  // Log-in, presence, hotel and reminder statuses are no calls; neither are
  // the page header, its rule, a modem line or a time the PBX could not
  // compute: none of them earns a notice.
  for (const char* r :
       {"01/02/02 08:33AM  1234    In the office", "01/02/02 01:07PM  1234    LOG IN",
        "01/02/02 01:07PM  1234    LOG OUT", "01/02/02 01:07PM  1234    Check in",
        "01/02/02 01:07PM  1234    Check out", "01/02/02 01:07PM  1234    Timed Reminder/Start",
        "01/02/02 01:07PM  1234    Timed Reminder/No Answer", "01/02/02 01:07PM  1234    Timed Reminder/Answer",
        "  Date     Time    Ext CO        Dial Number        Ring Duration  Acc code  CD ",
        "--------------------------------------------------------------------------------", "ATZ",
        "**/**/** **:****  1234 01 0903123456               00:01'05",
        "13/45/02 10:07AM  1234 01 0903123456               00:01'05"}) {
    auto v = c.rozober(r);
    EXPECT_FALSE(v.hovor) << r;
    EXPECT_TRUE(v.oznamy.empty()) << r;
  }
  // Lines that begin as records but fit no form: the fields are never
  // shifted into one another to make them fit.
  const std::string d51(51, '1');
  for (const std::string& r : {
           std::string("10/23/26 03:00PM   104 01 555"),  // cut short
           std::string("10/23/26 03:00PM"),
           std::string("01/02/02 10:07AM       01 0903123456               00:01'05"),        // outgoing, no extension
           "01/02/02 10:07AM  1230 0001 " + d51 + " 00:01'05",                                // 51 digits dialled
           "01/02/02 10:07AM  1230 0001 <I>" + std::string(44, 'A') + "12345 0'05 00:01'05",  // a column of 52
           std::string("01/02/02 10:07AM  1234 01 0903123456               00:01'05 ???"),
           std::string("01/02/02 10:07AM  123456 01 0903123456             00:01'05"),  // a 6-digit extension
       }) {
    auto v = c.rozober(r);
    EXPECT_FALSE(v.hovor) << r;
    ASSERT_EQ(v.oznamy.size(), 1u) << r;
    EXPECT_EQ(v.oznamy[0].kluc, "panasonic:tvar") << r;
    EXPECT_EQ(v.oznamy[0].text,
              "SMDR: riadok Panasonic nezodpoveda ziadnemu tvaru zaznamu, ktory ustredna tlaci - nezapisuje sa ako "
              "hovor. Riadok je v surovom logu: " +
                  r)
        << r;
  }
  // An own pattern replaces the printed forms; the time is still the end.
  auto vlastny =
      Citac("panasonic-ns", R"((?P<datum>\S+) (?P<cas>\S+) (?P<klapka>\d+) (?P<cislo>\d+) (?P<trvanie>\S+))");
  auto h = vlastny.rozober("01/05/26 09:12:33 101 0903123456 00:00:33");
  ASSERT_TRUE(h.hovor);
  EXPECT_EQ(h.hovor->Start, Lok(2026, 5, 1, 9, 12, 0));
  auto tlacene = vlastny.rozober("01/05/26 09:12AM  101 01 0903123456   00:00'33");
  EXPECT_FALSE(tlacene.hovor);
  EXPECT_TRUE(tlacene.oznamy.empty());
}

TEST(SMDRPanasonicForms, TheCallersNumberIsTheLongestRunOfDigits) {
  struct Pripad {
    const char *text, *cislo;
  };
  for (const Pripad& p : {Pripad{"5559870000  DOE JOHN", "5559870000"}, Pripad{"ABC COMPANY12345678", "12345678"},
                          Pripad{"Q COMPANY", ""}, Pripad{"", ""}, Pripad{"+421903123456 NOVAK", "+421903123456"},
                          Pripad{"R2D2 0903123456", "0903123456"}, Pripad{"12 34", "12"}}) {
    EXPECT_EQ(CisloVolajuceho(p.text), p.cislo) << p.text;
  }
}

// Avaya's "SMDR Examples" (IP Office Manager; the same pages in the B5800
// Branch Gateway Manager): a conference of held calls, starts printed
// without seconds; hold and park times billed with the talk.
TEST(SMDRAvayaForms, HeldAndParkedTimeIsBilledAndAStartWithoutSecondsIsThatMinute) {
  auto c = Citac("avaya-ipoffice");
  const Cas p1755 = Lok(2008, 7, 9, 17, 55, 0), p1754 = Lok(2008, 7, 9, 17, 54, 0);
  struct Pripad {
    Vyznam v;
    std::string skupina;  // the linked ID
  };
  const std::string s24 = "smdr:" + std::to_string(p1755.Unix()) + ":1000024";
  const std::string s23 = "smdr:" + std::to_string(p1754.Unix()) + ":1000023";
  const std::vector<Pripad> pripady = {
      {{"2008/07/09 17:55,00:00:03,3,2101,O,8262623#,8262623#,,0,1000024,1,E2101,Extn2101,T9002,Line "
        "2.1,8,0,,,,,,,,,,,,,",
        p1755, 14, 11, "out", "2101", "2101", "8262623#", "Line 2.1", "8262623#", 3},
       s24},
      {{"2008/07/09 17:54,00:00:29,7,2101,O,2121,2121,,1,1000023,1,E2101,Extn2101,E2121,Extn2121,23,0,,,,,,,,,,,,,",
        p1754, 59, 52, "internal", "2101", "2101", "2121", "", "2121", 29},
       s23},
      {{"2008/07/09 17:55,00:00:46,0,2101,O,*47,*47,,1,1000026,0,E2101,Extn2101,V11001,CO Channel "
        "100.1,0,0,,,,,,,,,,,,,",
        p1755, 46, 46, "internal", "2101", "2101", "*47", "", "*47", 46},
       "smdr:" + std::to_string(p1755.Unix()) + ":1000026"},
      {{"2008/07/09 17:54,00:00:49,0,,O,71234567890,71234567890,,1,1000023,0,E2121,Extn2121,V11003,CO Channel "
        "100.3,0,0,,,,,,,,,,,,,",
        p1754, 49, 49, "internal", "", "", "71234567890", "", "71234567890", 49},
       s23},
      {{"2008/07/09 17:55,00:00:49,0,,O,8262623#,8262623#,,0,1000024,0,V11002,CO Channel 100.2,T9002,Line "
        "2.1,0,0,,,,,,,,,,,,,",
        p1755, 49, 49, "out", "", "", "8262623#", "Line 2.1", "8262623#", 49},
       s24},
      {{"2008/07/09 15:05:26,00:00:09,3,207,O,203,203,,1,1000008,1,E207,Extn207,E203,Extn203,10,0,,,,,,,,,,,,,",
        Lok(2008, 7, 9, 15, 5, 26), 22, 19, "internal", "207", "207", "203", "", "203", 9},
       "smdr:" + std::to_string(Lok(2008, 7, 9, 15, 5, 26).Unix()) + ":1000008"},
      // 5 s on hold and 20 s parked beside a minute of talk.
      {{"2026/05/04 10:00:00,00:01:00,3,201,O,0903123456,0903123456,,0,90,0,E201,Jana,T9001,Line 2.1,5,20",
        Lok(2026, 5, 4, 10, 0, 0), 88, 85, "out", "201", "201", "0903123456", "Line 2.1", "0903123456", 60},
       "smdr:" + std::to_string(Lok(2026, 5, 4, 10, 0, 0).Unix()) + ":90"},
  };
  for (const Pripad& p : pripady) {
    auto r = c.rozober(p.v.riadok);
    EXPECT_TRUE(r.oznamy.empty()) << p.v.riadok;
    Over(p.v, r.hovor, "smdr");
    if (r.hovor) {
      EXPECT_EQ(r.hovor->LinkedID, p.skupina) << p.v.riadok;
    }
  }
  // A start that is neither form, and hold and park times that are no durations.
  for (const char* r :
       {"2008/07/09 1755,00:00:03,3,2101,O,8262623#,8262623#,,0,1000024,1,E2101,x,T9002,Line 2.1,8,0",
        "2008/07/09 17:5,00:00:03,3,2101,O,8262623#,8262623#,,0,1000024,1,E2101,x,T9002,Line 2.1,8,0"}) {
    auto v = c.rozober(r);
    EXPECT_FALSE(v.hovor) << r;
    EXPECT_TRUE(v.oznamy.empty()) << r;
  }
  for (const char* r : {"2026/05/04 10:00:00,00:01:00,3,201,O,0903123456,0903123456,,0,90,0,E201,Jana,T9001,L,x5,0",
                        "2026/05/04 10:00:00,00:01:00,3,201,O,0903123456,0903123456,,0,90,0,E201,Jana,T9001,L,0,-20"}) {
    auto v = c.rozober(r);
    EXPECT_FALSE(v.hovor) << r;
    ASSERT_EQ(v.oznamy.size(), 1u) << r;
  }
}

// OpenScape Office sends only its compressed output ("CDR Output Format"
// of OpenScape Office, its examples with and without the LCR number), whose
// ten pieces are followed by empty ones; the uncompressed form has ten.
TEST(SMDROpenScapeForms, TheCompressedOutputWithEmptyTrailingPiecesReadsAsItsFirstTen) {
  auto c = Citac("openscape");
  const std::vector<Vyznam> pripady = {
      {"20.06.12|13:11:35|201|33388|00:02|00:00:07|0123456789||1||||||", Lok(2012, 6, 20, 13, 11, 26), 9, 7, "in",
       "33388", "0123456789", "33388", "201", "0123456789", 7},
      {"20.06.12|13:21:14|202|33388|00:05|00:00:12|0123456789||1|||||", Lok(2012, 6, 20, 13, 20, 57), 17, 12, "in",
       "33388", "0123456789", "33388", "202", "0123456789", 12},
      {"20.06.12|12:53:45|201|33388|00:04|00:00:04|01706340803||1|", Lok(2012, 6, 20, 12, 53, 37), 8, 4, "in", "33388",
       "01706340803", "33388", "201", "01706340803", 4},
      {"01.05.26|09:15:00|1|201|5|10|0903123456||2| | |\t|", Lok(2026, 5, 1, 9, 14, 45), 15, 10, "out", "201", "201",
       "0903123456", "1", "0903123456", 10},
  };
  for (const Vyznam& v : pripady) {
    auto r = c.rozober(v.riadok);
    EXPECT_TRUE(r.oznamy.empty()) << v.riadok;
    Over(v, r.hovor, "openscape");
  }
  // The uncompressed form's header line is no record.
  auto hlavicka = c.rozober("Datum|Uhrzeit|Lt|Tln|Ruf|Dauer|Rufnummer|Betrag|I|");
  EXPECT_FALSE(hlavicka.hovor);
  EXPECT_TRUE(hlavicka.oznamy.empty());
  // A piece past the tenth that holds something keeps the refusal.
  const std::string zly = "20.06.12|13:11:35|201|33388|00:02|00:00:07|0123456789||1||||x||";
  auto v = c.rozober(zly);
  EXPECT_FALSE(v.hovor);
  ASSERT_EQ(v.oznamy.size(), 1u);
  EXPECT_EQ(v.oznamy[0].kluc, "polia:15");
  EXPECT_EQ(v.oznamy[0].text,
            "OpenScape: riadok ma 15 poli namiesto 10 - ustredna ma zrejme inak prepnute vystupne formaty (Compressed "
            "Output, Output MSN). Riadok je v surovom logu: " +
                zly);
}
