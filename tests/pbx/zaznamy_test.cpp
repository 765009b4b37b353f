#include "pbx/zaznamy.h"

#include <gtest/gtest.h>

#include "pbx/collector.h"
#include "pbx/prenos/odpovede.h"

using namespace brevlin;

TEST(Classify, DirectionAndExtensionWithFourDigitExtensions) {
  struct Pripad {
    const char *src, *dst, *smer, *ext;
  };
  for (Pripad p : {Pripad{"201", "0903123456", "out", "201"}, Pripad{"0903123456", "201", "in", "201"},
                   Pripad{"201", "202", "internal", "201"}, Pripad{"12345", "201", "in", "201"},
                   Pripad{"", "", "in", ""}, Pripad{"+201", "0903123456", "in", ""},
                   Pripad{"20 1", "0903123456", "in", ""}, Pripad{" 201", "202", "in", "202"}}) {
    Smer s = classify(p.src, p.dst, 4);
    EXPECT_EQ(s.direction, p.smer) << p.src << " -> " << p.dst;
    EXPECT_EQ(s.ext, p.ext) << p.src << " -> " << p.dst;
  }
  EXPECT_FALSE(isExtension("201", 0));
  EXPECT_FALSE(isExtension("201", -1));
  EXPECT_TRUE(isExtension("2015", 4));
  EXPECT_FALSE(isExtension("20150", 4));
}

TEST(TrvanieNaSekundy, EveryFormThePBXsWrite) {
  struct Pripad {
    const char* text;
    std::int64_t s;
  };
  for (Pripad p : {Pripad{"83", 83},
                   Pripad{"1:23", 83},
                   Pripad{"00:01:23", 83},
                   Pripad{"00:01:23.456", 83},
                   Pripad{"1.02:03:04", 93784},
                   Pripad{"12.5", 0},
                   Pripad{"dlho", 0},
                   Pripad{"  0:05 ", 5},
                   Pripad{"1:2:3:4", 3723},
                   Pripad{"-7", -7},
                   Pripad{"+7", 7},
                   Pripad{"", 0},
                   Pripad{"1:x", 0},
                   Pripad{"1: 05", 65},
                   Pripad{"x.00:00:05", 0},
                   Pripad{".00:00:05", 0},
                   Pripad{"2.00:00:05", 172805},
                   Pripad{"99999999999999999999", kPrilisDlheTrvanie},
                   Pripad{"00:02'14", 134},
                   Pripad{"0'07", 7},
                   Pripad{"5'15", 315},
                   Pripad{"01:00'00", 3600},
                   Pripad{"0'0'7", 0},
                   Pripad{"00'02:14", 0}}) {
    EXPECT_EQ(trvanieNaSekundy(p.text), p.s) << p.text;
  }
}

TEST(TrvanieNaSekundy, NoReadingWrapsAndBeyondAWeekIsTooLong) {
  struct Pripad {
    const char* text;
    std::int64_t s;
  };
  const std::int64_t prilis = kPrilisDlheTrvanie;
  for (Pripad p : {
           Pripad{"604800", 604800},
           Pripad{"168:00:00", 604800},
           Pripad{"7.00:00:00", 604800},
           Pripad{"P1W", 604800},
           Pripad{"PT168H", 604800},
           // One second more, and what used to wrap.
           Pripad{"604801", prilis},
           Pripad{"10080:01", prilis},
           Pripad{"168:00'01", prilis},
           Pripad{"7.00:00:01", prilis},
           Pripad{"P1WT1S", prilis},
           Pripad{"10000000000000", prilis},
           Pripad{"9223372036854775807:00", prilis},
           Pripad{"9223372036854775807:9223372036854775807:9223372036854775807", prilis},
           Pripad{"9223372036854775807.00:00:00", prilis},
           Pripad{"PT10000000000000S", prilis},
           Pripad{"PT99999999999999999999S", prilis},
           Pripad{"P999999999999W999999999999W999999999999W", prilis},
           Pripad{"-9223372036854775808", -prilis},
           Pripad{"-9223372036854775807:00", -prilis},
           Pripad{"-PT10000000000000S", -prilis},
           Pripad{"-99999999999999999999", -prilis},
           // A part that does not read still makes the whole unreadable.
           Pripad{"9223372036854775807:x", 0},
       }) {
    EXPECT_EQ(trvanieNaSekundy(p.text), p.s) << p.text;
  }
}

TEST(TrvanieNaSekundy, ReadsTheIso8601FormOf3CXV20) {
  struct Pripad {
    const char* text;
    std::int64_t s;
  };
  for (Pripad p : {Pripad{"PT1M16.46S", 76}, Pripad{"PT2M", 120}, Pripad{"PT0.03S", 0}, Pripad{"PT0S", 0},
                   Pripad{"PT1M12.577027S", 72}, Pripad{" PT1H2M3S ", 3723}, Pripad{"P1DT1S", 86401},
                   Pripad{"PT36H", 129600}, Pripad{"-PT5S", -5}, Pripad{"P", 0}, Pripad{"PT", 0}, Pripad{"PTS", 0},
                   Pripad{"PT5", 0}, Pripad{"PT1.5M", 0}, Pripad{"P5S", 0}, Pripad{"PT5D", 0}, Pripad{"Pause", 0}}) {
    EXPECT_EQ(trvanieNaSekundy(p.text), p.s) << p.text;
  }
}

TEST(CisloZPopisu, NumberInsideBracketsOrBeforeParenthesis) {
  struct Pripad {
    const char *text, *cislo;
  };
  for (Pripad p : {Pripad{"Jana Mala <201>", "201"}, Pripad{"201 (Jana Mala)", "201"},
                   Pripad{"(Jana) 201", "(Jana) 201"}, Pripad{"Jana <>", ""}, Pripad{"  0903123456  ", "0903123456"},
                   Pripad{"a <1> b <2>", "2"}, Pripad{"a <1> b <2", "a <1> b <2"}, Pripad{"Recepcia < 100 >", "100"}}) {
    EXPECT_EQ(cisloZPopisu(p.text), p.cislo) << p.text;
  }
}

TEST(NormalizujStav, FourStatusesAndTheRestUpperCased) {
  struct Pripad {
    const char *text, *stav;
  };
  for (Pripad p : {Pripad{" no answer ", "NO ANSWER"}, Pripad{"", "ANSWERED"}, Pripad{"Answer", "ANSWERED"},
                   Pripad{"voicemail", "ANSWERED"}, Pripad{"no_answer", "NO ANSWER"}, Pripad{"Missed", "NO ANSWER"},
                   Pripad{"noanswer", "NO ANSWER"}, Pripad{"busy", "BUSY"}, Pripad{"congestion", "FAILED"},
                   Pripad{"fail", "FAILED"}, Pripad{"transferred", "TRANSFERRED"}}) {
    EXPECT_EQ(normalizujStav(p.text), p.stav) << p.text;
  }
}

TEST(RozdelMimoUvodzoviek, CommasInsideQuotesStay) {
  using V = std::vector<std::string>;
  EXPECT_EQ(rozdelMimoUvodzoviek(""), V{});
  EXPECT_EQ(rozdelMimoUvodzoviek("a,,b"), (V{"a", "", "b"}));
  EXPECT_EQ(rozdelMimoUvodzoviek("a,b,"), (V{"a", "b"}));
  EXPECT_EQ(rozdelMimoUvodzoviek("x=\"1,2\",y"), (V{"x=\"1,2\"", "y"}));
  EXPECT_EQ(rozdelMimoUvodzoviek(" a , b"), (V{" a ", " b"}));
  EXPECT_EQ(rozdelMimoUvodzoviek(","), (V{""}));
}

TEST(ZrozumitelnaOdpoved, ShortReadableTexts) {
  EXPECT_EQ(zrozumitelnaOdpoved("<html><head><title> 502 Bad Gateway </title></head><body>x</body></html>"),
            "502 Bad Gateway");
  EXPECT_EQ(zrozumitelnaOdpoved("<html><body><h1>Chyba</h1>\n  <p>Server   je\tpreťažený</p></body></html>"),
            "Chyba Server je preťažený");
  // A title with attributes is not recognised: the page text is used.
  EXPECT_EQ(zrozumitelnaOdpoved("<HTML><TITLE lang=en>T</TITLE>obsah</HTML>"), "T obsah");
  EXPECT_EQ(zrozumitelnaOdpoved("<HTML><TITLE>Velke</TITLE></HTML>"), "Velke");
  std::string dlhy(500, 'a');
  EXPECT_EQ(zrozumitelnaOdpoved(dlhy), std::string(200, 'a') + "…");
  EXPECT_EQ(zrozumitelnaOdpoved(std::string(200, 'b')), std::string(200, 'b'));
  EXPECT_EQ(zrozumitelnaOdpoved(" \n\t "), "");
  EXPECT_EQ(zrozumitelnaOdpoved("<html><body>400 The plain HTTP request was sent to HTTPS port</body></html>"),
            "ústredňa na tomto porte očakáva HTTPS – zapnite voľbu HTTPS v nastavení pripojenia");
  EXPECT_EQ(orez("  abc  ", 2), "ab…");
}

TEST(VysvetliSpojenie, OnlyForPlainHTTPOnATLSPort) {
  Chyba tls =
      Chyba::Obal("Yeastar: prihlasenie zlyhalo", Chyba("tls: first record does not look like a TLS handshake"));
  EXPECT_EQ(vysvetliSpojenie(&tls),
            "ústredňa na tomto porte hovorí obyčajným HTTP – vypnite voľbu HTTPS v nastavení pripojenia");
  Chyba ina("connection refused");
  EXPECT_EQ(vysvetliSpojenie(&ina), "");
  EXPECT_EQ(vysvetliSpojenie(nullptr), "");
}

TEST(NewCollector, KindsAreComparedExactly) {
  Config cfg = defaultConfig();
  struct Pripad {
    const char *typ, *chyba;
  };
  const char* nezname = " (podporovane: freepbx, yeastar, 3cx, 3cx-cdr, grandstream, smdr)";
  for (Pripad p : {Pripad{"FreePBX", "neznamy typ ustredne: \"FreePBX\""},
                   Pripad{" freepbx", "neznamy typ ustredne: \" freepbx\""}, Pripad{"", "neznamy typ ustredne: \"\""},
                   Pripad{"avaya\n", "neznamy typ ustredne: \"avaya\\n\""}}) {
    cfg.PBXType = p.typ;
    auto k = NewCollector(cfg);
    ASSERT_FALSE(k) << p.typ;
    EXPECT_EQ(k.error().text(), std::string(p.chyba) + nezname);
  }
  // "yeastar" reaches the Yeastar constructor, which finds no address in the defaults.
  cfg.PBXType = "yeastar";
  auto y = NewCollector(cfg);
  ASSERT_FALSE(y);
  EXPECT_EQ(y.error().text(), "nie je zadaná adresa ústredne Yeastar");
  // Both names of 3CX reach its constructor, which finds no address either.
  for (const char* typ : {"3cx", "threecx"}) {
    cfg.PBXType = typ;
    auto k = NewCollector(cfg);
    ASSERT_FALSE(k) << typ;
    EXPECT_EQ(k.error().text(), "nie je zadaná adresa 3CX (napr. https://ustredna.firma.sk:5001)");
  }
  // Grandstream has its own tests; every other kind reaches its collector,
  // which finds the empty section incomplete.
  // The SMDR kinds reach their collector, which finds the empty section incomplete.
  for (const char* typ : {"smdr", "avaya", "alcatel", "panasonic"}) {
    cfg.PBXType = typ;
    auto k = NewCollector(cfg);
    ASSERT_FALSE(k) << typ;
    EXPECT_EQ(k.error().text(), "nie je zadaný profil ústredne ani vlastný vzor riadku") << typ;
  }
  for (const char* typ : {"3cx-cdr", "threecx-cdr"}) {
    cfg.PBXType = typ;
    auto k = NewCollector(cfg);
    ASSERT_FALSE(k) << typ;
    EXPECT_EQ(k.error().text(), "nie je zadaná adresa 3CX pre CDR socket") << typ;
  }
}

TEST(PodporovaneUstredne, TableInOrderWithTheHiddenKindMarked) {
  auto typy = PodporovaneUstredneV(NovyPrekladac("en"));
  nlohmann::ordered_json j = typy;
  ASSERT_EQ(j.size(), 6u);
  std::vector<std::string> kody;
  for (const auto& t : j) kody.push_back(t["kod"]);
  EXPECT_EQ(kody, (std::vector<std::string>{"freepbx", "yeastar", "3cx", "3cx-cdr", "grandstream", "smdr"}));
  EXPECT_EQ(j[3].dump(), nlohmann::ordered_json({{"kod", "3cx-cdr"},
                                                 {"nazov", "3CX – CDR socket"},
                                                 {"popis", NovyPrekladac("en").T("ustredna.3cx_cdr")},
                                                 {"historia", false},
                                                 {"skryty", true}})
                             .dump());
  EXPECT_FALSE(j[0].contains("skryty"));
  EXPECT_EQ(j[0]["historia"], true);
  EXPECT_EQ(j[5]["historia"], false);
  EXPECT_EQ(typy[0].Popis, NovyPrekladac("en").T("ustredna.freepbx"));
}

TEST(LokalnyCasVTvare, TheRepeatedHourReadsTheSameWhateverCameBefore) {
  // Europe/Bratislava: 02:30 on 25 October 2026 is first read in summer time.
  const std::int64_t prva0230 = 1792888200;
  for (const char* predtym : {"2026-10-25 01:50:00", "2026-10-25 03:10:00", "2026-10-25 02:30:00"}) {
    ASSERT_TRUE(LokalnyCasVTvare(predtym, '-', PoradieDatumu::RMD));
    auto c = LokalnyCasVTvare("2026-10-25 02:30:00", '-', PoradieDatumu::RMD);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Unix(), prva0230) << "after " << predtym;
  }
  // The hour skipped in spring: later by the gap.
  auto jar = LokalnyCasVTvare("2026-03-29 02:30:00", '-', PoradieDatumu::RMD);
  ASSERT_TRUE(jar);
  EXPECT_EQ(FormatujRFC3339(*jar), "2026-03-29T03:30:00+02:00");
}

// The header names the configured kind as the wizard lists it, whichever of
// its spellings the configuration uses.
TEST(PodporovaneUstredne, TheConfiguredKindsDisplayNameComesFromTheWizardsList) {
  const std::pair<const char*, const char*> pripady[] = {
      {"freepbx", "FreePBX / Asterisk"},
      {"yeastar", "Yeastar P-Series"},
      {"3cx", "3CX V20"},
      {"threecx", "3CX V20"},
      {"3cx-cdr", "3CX – CDR socket"},
      {"threecx-cdr", "3CX – CDR socket"},
      {"grandstream", "Grandstream UCM"},
      {"ucm", "Grandstream UCM"},
      {"avaya", "OpenScape Business, Alcatel OXO, Panasonic KX-NS, Avaya IP Office"},
      {"neznama", "neznama"},
      {"", ""},
  };
  for (const auto& [typ, nazov] : pripady) EXPECT_EQ(NazovUstredne(typ), nazov) << typ;
  for (const TypUstredne& t : PodporovaneUstredneV(NovyPrekladac("en")))
    EXPECT_EQ(NazovUstredne(t.Kod), t.Nazov) << t.Kod;
}
