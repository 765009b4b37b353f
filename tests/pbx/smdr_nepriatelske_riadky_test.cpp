// Lines a hostile or broken peer writes: each goes whole to the raw-line
// log with one notice naming its field, and never into the queue as a
// shortened call, while the good lines of the same profile are still read.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pbx/smdr.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "smdr_pomocky.h"
#include "smdr_ustredna.h"
#include "surovy_log_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

// Checks, for each SMDR profile, that malformed or oversized lines from a connected peer are kept
// out of the call queue while the valid lines of the same stream still become calls. For each
// profile the test starts a collector that listens on a free loopback port and writes rejected
// lines to a temporary raw-line log. It then connects as the exchange, sends the hostile lines
// followed by the good ones, and waits for the collector to log that the peer closed the
// connection. Finally it compares the fetched calls, the raw-line log contents and the captured
// notices with the profile's table.
TEST(SMDRServerMode, AHostileLineGoesWholeToTheRawLogWithItsNoticeAndTheGoodLinesAreStillRead) {
  using namespace std::string_literals;
  struct Zly {
    std::string riadok;
    // The reason the notice gives; empty for a line the layout does not
    // match at all, which goes to the raw-line log without one.
    std::string dovod;
    std::string surovy;  // as the raw-line log writes it, when that escapes a byte
  };
  struct Profil {
    const char *profil, *vzor;
    std::vector<Zly> zle;
    std::vector<std::string> dobre;
    std::vector<std::string> hovory;  // "ext dst talk length" of each good line
  };
  // k5000 and c60 exceed the per-field length limits named in the notices; d23 and d20 are digit
  // runs long enough to be reported as over the duration bound.
  const std::string k5000(5000, '1'), c60(60, '9'), d23 = "12345678901234567890123", d20 = "12345678901234567890";
  // Each lambda below builds one line in a profile's layout, so a test case only has to vary the
  // field under test.
  auto vl = [](const std::string& klapka, const std::string& cislo, const std::string& linka,
               const std::string& zvonenie, const std::string& trvanie) {
    return "01/05/2026 09:12:33;" + klapka + ";" + cislo + ";" + linka + ";" + zvonenie + ";" + trvanie;
  };
  auto av = [](const std::string& hovor, const std::string& zvonenie, const std::string& volajuci,
               const std::string& volane, const std::string& zariadenie, const std::string& meno) {
    return "2026/05/01 09:12:33," + hovor + "," + zvonenie + "," + volajuci + ",O," + volane + "," + volane +
           ",,0,1,0," + zariadenie + "," + meno + ",T9001,Line 2.1";
  };
  auto os = [](const std::string& klapka, const std::string& zvonenie, const std::string& hovor,
               const std::string& cislo, const std::string& kod) {
    return "01.05.26|09:15:00|1|" + klapka + "|" + zvonenie + "|" + hovor + "|" + cislo + "||" + kod + "|";
  };
  auto pa = [](const std::string& klapka, const std::string& cislo, const std::string& trvanie) {
    return "01/05/26 09:12:33 " + klapka + " 01 " + cislo + " " + trvanie;
  };
  auto al = [](const std::string& cislo, const std::string& linka) {
    return "01/05/2026 09:12:33 201 " + cislo + " 00:01:05 " + linka;
  };
  // Suffix the collector appends to a notice when a ring or talk value exceeds the bound quoted in
  // that text.
  const std::string dlhe = " - viac ako 604800 s, co ziadny hovor netrva";
  // Expected calls are traced from the good line: custom "00:01:00" plus ring 7 gives 60 and 67,
  // and avaya gives 65 and 72. Openscape gives 120 and 120+5=125. Panasonic and alcatel have no
  // ring field, so billsec and duration match (135 and 65). The "s" suffix keeps an embedded NUL
  // in the std::string. Splitting a literal after \0 or \x1b stops the following digits from being
  // read as part of the escape.
  const std::vector<Profil> profily = {
      {"custom",
       R"(^(?P<datum>[^ ]+) (?P<cas>[^;]+);(?P<klapka>[^;]*);(?P<cislo>[^;]*);(?P<linka>[^;]*);)"
       R"((?P<zvonenie>[^;]*);(?P<trvanie>[^;]*)$)",
       {
           {vl("201",
               "09\0"s
               "03123456",
               "L1", "7", "00:01:00"),
            "pole cislo obsahuje riadiaci znak \\x00", vl("201", "09\\x0003123456", "L1", "7", "00:01:00")},
           {vl("201", "0903123456", "L1", d23, "00:01:00"), "pole zvonenie udava \"" + d23 + "\"" + dlhe, ""},
           {vl("201", "0903123456", "L1", "0", d20), "pole trvanie udava \"" + d20 + "\"" + dlhe, ""},
           {vl("201", "0903123456", "L1", "0", "-00:01:00"), "pole trvanie je zaporne trvanie \"-00:01:00\"", ""},
           {vl(k5000, "0903123456", "L1", "7", "60"), "pole klapka ma 5000 znakov (najviac 20)", ""},
           {vl("201", c60, "L1", "7", "60"), "pole cislo ma 60 znakov (najviac 50)", ""},
           {vl("201", "0903123456", "L\x1b[2J", "7", "60"), "pole linka obsahuje riadiaci znak \\x1b",
            vl("201", "0903123456", "L\\x1b[2J", "7", "60")},
       },
       {vl("201", "0903123456", "L1", "7", "00:01:00")},
       {"201 0903123456 60 67"}},
      {"avaya-ipoffice",
       "",
       {
           {av("00:01:05", "7", "201",
               "0\0"s
               "123456789",
               "E201", "Jana"),
            "pole volane obsahuje riadiaci znak \\x00", av("00:01:05", "7", "201", "0\\x00123456789", "E201", "Jana")},
           {av("00:01:00", d23, "201", "0123456789", "E201", "Jana"), "pole zvonenie udava \"" + d23 + "\"" + dlhe, ""},
           {av(d20, "0", "201", "0123456789", "E201", "Jana"), "pole trvanie udava \"" + d20 + "\"" + dlhe, ""},
           {av("-00:01:00", "0", "201", "0123456789", "E201", "Jana"), "pole trvanie je zaporne trvanie \"-00:01:00\"",
            ""},
           {av("00:01:05", "7", k5000, "0123456789", "E201", "Jana"), "pole volajuci ma 5000 znakov (najviac 128)", ""},
           {av("00:01:05", "7", "201", "0123456789", "E" + k5000, "Jana"),
            "pole zariadenie ma 5001 znakov (najviac 64)", ""},
           {av("00:01:05", "7", "201", c60, "E201", "Jana"), "pole cislo ma 60 znakov (najviac 50)", ""},
           {av("00:01:05", "7", "201", "0123456789", "E201", "Ja\x07na"),
            "pole nazov zariadenia obsahuje riadiaci znak \\x07",
            av("00:01:05", "7", "201", "0123456789", "E201", "Ja\\x07na")},
       },
       {av("00:01:05", "7", "201", "0123456789", "E201", "Jana")},
       {"201 0123456789 65 72"}},
      {"openscape",
       "",
       {
           {os("201", "5", "120",
               "09\0"s
               "03123456",
               "2"),
            "pole cislo obsahuje riadiaci znak \\x00", os("201", "5", "120", "09\\x0003123456", "2")},
           {os("201", d23, "00:01:00", "0903123456", "2"), "pole zvonenie udava \"" + d23 + "\"" + dlhe, ""},
           {os("201", "0", d20, "0903123456", "2"), "pole trvanie udava \"" + d20 + "\"" + dlhe, ""},
           {os("201", "0", "-00:01:00", "0903123456", "2"), "pole trvanie je zaporne trvanie \"-00:01:00\"", ""},
           {os(k5000, "5", "120", "0903123456", "2"), "pole klapka ma 5000 znakov (najviac 20)", ""},
           {os("201", "5", "120", c60, "2"), "pole cislo ma 60 znakov (najviac 50)", ""},
           {os("201", "5", "120", "0903123456", "0000000002"), "pole kod ma 10 znakov (najviac 8)", ""},
       },
       {os("201", "00:00:05", "00:02:00", "0903123456", "2")},
       {"201 0903123456 120 125"}},
      // The built-in layouts name what each field holds: a line they do not
      // match is no call, and the raw-line log keeps it.
      {"panasonic-ns",
       "",
       {
           {pa("101",
               "09\0"s
               "23456789",
               "00:02:15"),
            "", pa("101", "09\\x0023456789", "00:02:15")},
           {pa("101", std::string(30, '1'), "00:02:15"), "", ""},
           {pa(k5000, "0123456789", "00:02:15"), "", ""},
           {pa("101", "0123456789", "-00:02:15"), "", ""},
       },
       {pa("101", "0123456789", "00:02:15")},
       {"101 0123456789 135 135"}},
      {"alcatel-oxo",
       "",
       {
           {al("0903123456",
               "L\x1b"
               "01"),
            "pole linka obsahuje riadiaci znak \\x1b", al("0903123456", "L\\x1b01")},
           {al("09\0"s
               "03123456",
               "L01"),
            "", al("09\\x0003123456", "L01")},
           {al(c60, "L01"), "", ""},
           {"A101  --> L01 12/05/2026 09:15:22 00:02:15     3   " + c60, "pole cislo ma 60 znakov (najviac 50)", ""},
       },
       {al("0903123456", "L01")},
       {"201 0903123456 65 65"}},
  };
  for (const Profil& p : profily) {
    // Each profile gets a fresh directory, log capture and port, so raw lines and notice counts
    // from one profile cannot leak into the next.
    DocasnyPriecinok d;
    ZachytenyLog log;
    int port = VolnyPort();
    Config c = Nastavenie(p.profil, "listen", "127.0.0.1", port);
    // An empty pattern leaves the profile's built-in layout in use; only the custom profile
    // supplies its own regex.
    c.SMDR.Pattern = p.vzor;
    c.SMDR.SurovyLog = d.cesta() + "/surovy.log";
    // The collector must already be listening before the simulated exchange connects below.
    auto k = Kolektor(c);
    // Every hostile line, the first one twice, then the good lines.
    std::string text;
    for (const Zly& z : p.zle) text += z.riadok + "\n";
    // Resending the first hostile line checks two things: its notice is not repeated, and the
    // raw-line log still records both copies.
    text += p.zle[0].riadok + "\n";
    // Good lines end in CRLF while the hostile ones end in LF, so both terminators go through the
    // same reader.
    for (const auto& r : p.dobre) text += r + "\r\n";
    {
      auto pbx = SpojenieUstredne::Pripoj(port);
      ASSERT_TRUE(pbx) << p.profil;
      ASSERT_TRUE(pbx->Posli(text)) << p.profil;
    }
    // Waiting for the close notice ensures every sent line has been processed before the queue and
    // logs are inspected.
    ASSERT_TRUE(CakajNaLog(log, "spojenie zavrela")) << p.profil;
    auto f = k->Fetch(Cas());
    ASSERT_TRUE(f) << p.profil;
    std::vector<std::string> hovory;
    for (const auto& h : *f) {
      // Formatting matches the "ext dst talk length" strings in the table.
      hovory.push_back(fmt::format("{} {} {} {}", h.Ext, h.Dst, h.BillSec, h.Duration));
    }
    EXPECT_EQ(hovory, p.hovory) << p.profil;
    std::vector<std::string> ocakavane;
    int oznamov = 0;
    for (const Zly& z : p.zle) {
      // The raw log escapes control bytes, so a case that sets surovy expects the escaped text
      // instead of the bytes that were sent.
      ocakavane.push_back(z.surovy.empty() ? z.riadok : z.surovy);
      // Lines the layout does not match at all have no reason, so they add no expected notice.
      if (z.dovod.empty()) continue;
      ++oznamov;
      // Each reason once, the line quoted after it: the line sent twice is named once.
      EXPECT_EQ(log.Pocet("SMDR: riadok sa nezapisuje ako hovor, lebo " + z.dovod + ". Riadok je v surovom logu: "), 1)
          << p.profil << ": " << z.dovod;
    }
    // The repeated first line was sent after all other hostile lines and before the good ones. It
    // therefore ends the raw log, and the test expects no good line to appear there.
    ocakavane.push_back(ocakavane[0]);
    EXPECT_EQ(SurovyLog(c.SMDR.SurovyLog), ocakavane) << p.profil;
    // The total count equals the number of reasons, so a duplicate line or a line rejected without
    // a reason must not add any notice.
    EXPECT_EQ(log.Pocet("riadok sa nezapisuje ako hovor"), oznamov) << p.profil;
  }
}
