// Looking texts up: language codes, fallback, the pseudo-language,
// placeholders, PBX-kind variants, number, currency and date forms, and the
// bundle the pages load.

#include "core/i18n.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slovnik_textov.h"

namespace brevlin {
namespace {

// Tests text lookup: how a language code is checked, the fallback chain, the ## marking of the
// pseudo-language xx, numbered placeholders, PBX-kind variants, number, currency and date forms,
// and the JSON bundle for the pages. Some tests use the built-in tables through T, NovyPrekladac,
// InfoJazyka, TextyPre and JazykovyBalik. Others build a TabulkaJazykov from in-memory files with
// Fixture or Nacitaj, so fallback and load errors can be checked against known contents. kJazyky
// lists the six shipped codes in the order DostupneJazyky must report them.
const char* const kJazyky[] = {"sk", "en", "cs", "pl", "hu", "de"};

// A small set of languages in which some texts are missing or empty.
TabulkaJazykov Fixture(std::vector<std::pair<std::string, std::string_view>> subory = {}) {
  // With no files given, three languages are used whose gaps hit each fallback step: "b" is empty
  // in cs, "c" exists only in sk, "d" is empty in sk, and "e" exists only in en.
  if (subory.empty()) {
    subory = {
        {"sk.json", R"({"_jazyk": "Slovenčina", "_mena": "EUR", "a": "sk-a", "b": "sk-b", "c": "sk-c",
                        "d": "", "v": "sk-v", "v.3cx": "sk-v-3cx"})"},
        {"en.json", R"({"_jazyk": "English", "a": "en-a", "b": "en-b", "e": "en-e"})"},
        {"cs.json", R"({"_jazyk": "Čeština", "_status": "machine-draft", "a": "cs-a", "b": ""})"},
    };
  }
  auto t = TabulkaJazykov::Nacitaj(subory);
  // A load error fails the test with its message, but an empty table is still returned so the
  // calling test runs on and fails on its own checks.
  EXPECT_TRUE(t.has_value()) << (t ? "" : t.error().text());
  return t ? *t : TabulkaJazykov();
}

TEST(Preklady, ACodeIsTrimmedAndLowerCasedAndAnUnknownOneFallsBackToSlovak) {
  struct Riadok {
    const char* vstup;
    const char* vysledok;
  };
  // Surrounding whitespace is trimmed and case is lowered; "xx" is accepted as the
  // pseudo-language; unknown codes, the empty string, full names and codes with an inner space all
  // become "sk".
  const Riadok tabulka[] = {
      {" EN ", "en"},   {"Hu", "hu"}, {"xx", "xx"}, {"XX", "xx"},     {"de", "de"},
      {"\tcs\n", "cs"}, {"fr", "sk"}, {"", "sk"},   {"slovak", "sk"}, {"e n", "sk"},
  };
  for (const auto& r : tabulka) EXPECT_EQ(PlatnyJazyk(r.vstup), r.vysledok) << '"' << r.vstup << '"';
}

TEST(Preklady, TheFallbackLanguageComesFirstThenTheKey) {
  TabulkaJazykov t = Fixture();
  EXPECT_EQ(t.Text("cs", "a", {}), "cs-a");
  // An empty text counts as missing, so the lookup moves to English; the order is language,
  // English, Slovak, then the key itself.
  EXPECT_EQ(t.Text("cs", "b", {}), "en-b");  // empty in Czech
  EXPECT_EQ(t.Text("cs", "c", {}), "sk-c");  // missing in Czech and English
  EXPECT_EQ(t.Text("cs", "e", {}), "en-e");
  EXPECT_EQ(t.Text("cs", "d", {}), "d");  // empty everywhere
  EXPECT_EQ(t.Text("cs", "nikde", {}), "nikde");
  // Slovak also tries English before giving up and returning the bare key.
  EXPECT_EQ(t.Text("sk", "e", {}), "en-e");  // Slovak falls back to English too
  EXPECT_EQ(t.Text("fr", "a", {}), "sk-a");  // an unknown code is Slovak
}

TEST(Preklady, ThePseudoLanguageMarksEveryText) {
  // xx takes the Slovak text and wraps it in "##" on both sides.
  EXPECT_EQ(T("xx", "obec.ano"), "##" + T("sk", "obec.ano") + "##");
  EXPECT_EQ(T("xx", "obec.ano"), "##áno##");
  // A missing key comes back bare, without the marks.
  EXPECT_EQ(T("xx", "neexistuje.nikde"), "neexistuje.nikde");
  // Placeholders are filled before the marks are added, so the numbers sit inside them.
  EXPECT_EQ(T("xx", "suhrn.minut_z", 5, 30), "##5 z 30 min##");
  TabulkaJazykov t = Fixture();
  // "e" has no Slovak text; xx follows the Slovak chain to English and then marks the result.
  EXPECT_EQ(t.Text("xx", "e", {}), "##en-e##");  // the Slovak text with its fallback
  EXPECT_EQ(t.Text("xx", "d", {}), "d");
}

TEST(Preklady, PlaceholdersAreFilledIn) {
  EXPECT_EQ(T("sk", "suhrn.minut_z", 5, 30), "5 z 30 min");
  // A placeholder with no matching argument is left as written.
  EXPECT_EQ(T("sk", "suhrn.minut_z", 5), "5 z {1} min");
  EXPECT_EQ(T("sk", "suhrn.minut_z"), "{0} z {1} min");
  EXPECT_EQ(T("sk", "suhrn.minut_z", 5, 30, 99), "5 z 30 min");  // surplus arguments are ignored
  EXPECT_EQ(T("en", "chyba.telo", std::string("bad json")), "Malformed request: bad json");
  EXPECT_EQ(T("en", "chyba.telo", std::string_view("x")), "Malformed request: x");
  // A Chyba argument is inserted as its text.
  EXPECT_EQ(T("en", "chyba.telo", Chyba("pricina")), "Malformed request: pricina");
}

// An argument is inserted as it is, even when it looks like a placeholder:
// an extension may be named anything.
TEST(Preklady, AnArgumentIsNotSubstitutedAgain) {
  // Substitution is a single pass over the template, so "{1}" coming from an argument is not
  // replaced by the second argument.
  EXPECT_EQ(T("sk", "suhrn.minut_z", "{1}", 30), "{1} z 30 min");
  EXPECT_EQ(T("sk", "suhrn.minut_z", "{0}{1}", "{0}"), "{0}{1} z {0} min");
  EXPECT_EQ(T("xx", "suhrn.minut_z", "{1}", "x"), "##{1} z x min##");
}

TEST(Preklady, PlaceholderSubstitutionTable) {
  struct Riadok {
    const char* text;
    std::vector<std::string> argumenty;
    const char* vysledok;
  };
  // Only an index of plain decimal digits without a leading zero is replaced. "{01}", "{}", "{a}",
  // "{-1}", an unclosed "{0" and a trailing "{" stay literal. An index too large to fit stays
  // literal too. In "{{0}}" only the inner "{0}" is replaced, giving "{x}". Two-digit indexes
  // work: "{12}" takes the thirteenth argument.
  const Riadok tabulka[] = {
      {"{0}{0}-{1}", {"a", "b"}, "aa-b"},
      {"{1} {0}", {"a", "b"}, "b a"},
      {"{01} {}", {"a", "b"}, "{01} {}"},
      {"{a} {-1} {0", {"x"}, "{a} {-1} {0"},
      {"{{0}}", {"x"}, "{x}"},
      {"{12}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "dvanast"}, "dvanast"},
      {"{99999999999999999999}", {"x"}, "{99999999999999999999}"},
      {"koniec {", {"x"}, "koniec {"},
      {"", {"x"}, ""},
  };
  for (const auto& r : tabulka) EXPECT_EQ(NahradZastupne(r.text, r.argumenty), r.vysledok) << r.text;
}

TEST(Preklady, WholeNumbersOfEveryTypeAreWrittenInDecimal) {
  // Integers of any width and signedness, up to the largest uint64, are written in plain decimal
  // with no grouping.
  EXPECT_EQ(T("sk", "suhrn.minut_z", std::int64_t{-12}, 7u), "-12 z 7 min");
  EXPECT_EQ(T("sk", "suhrn.minut_z", short{3}, std::uint64_t{18446744073709551615u}), "3 z 18446744073709551615 min");
  long dlhe = 1234567890123L;
  EXPECT_EQ(T("en", "hlavicka.pred_sek", dlhe), "1234567890123 s ago");
}

TEST(Preklady, APbxSpecificTextWinsOverTheGeneralOne) {
  Prekladac p = NovyPrekladac("sk");
  // TUstredna first looks up the key with "." and the PBX kind appended.
  EXPECT_EQ(p.TUstredna("fraud.blok.tiesnove_text", "3cx"), p.T("fraud.blok.tiesnove_text.3cx"));
  // This makes sure the variant differs, so the line above proves the variant was picked.
  EXPECT_NE(p.T("fraud.blok.tiesnove_text.3cx"), p.T("fraud.blok.tiesnove_text"));
  // A kind with no variant of its own, or an empty kind, falls back to the plain key.
  EXPECT_EQ(p.TUstredna("fraud.blok.tiesnove_text", "yeastar"), p.T("fraud.blok.tiesnove_text"));
  EXPECT_EQ(p.TUstredna("fraud.blok.tiesnove_text", ""), p.T("fraud.blok.tiesnove_text"));
  EXPECT_EQ(p.TUstredna("fraud.blok.nedostupne", "3cx-cdr"), p.T("fraud.blok.nedostupne.3cx-cdr"));
  EXPECT_EQ(p.TUstredna("fraud.blok.nedostupne", "freepbx"), p.T("fraud.blok.nedostupne"));
  // Placeholder arguments pass through TUstredna unchanged.
  EXPECT_EQ(NovyPrekladac("en").TUstredna("fraud.blok.mail.strop_telo", "3cx", 2),
            NovyPrekladac("en").T("fraud.blok.mail.strop_telo", 2));
  // The pseudo-language marks the variant text as well.
  EXPECT_EQ(NovyPrekladac("xx").TUstredna("fraud.blok.tiesnove_text", "3cx"),
            "##" + p.T("fraud.blok.tiesnove_text.3cx") + "##");
}

TEST(Preklady, NumbersUseTheLanguagesDecimalMark) {
  struct Riadok {
    double hodnota;
    int desatinne;
    const char* ciarka;  // every language but English
    const char* bodka;   // English
  };
  // Each row gives a value, a number of decimals and the expected comma and point forms. Exact
  // ties round to the even digit: 0.125 becomes 0.12, 2.5 becomes 2, 3.5 becomes 4 and -1.5
  // becomes -2. A decimals value of -1 gives the shortest form with no trailing zeros, and 1e21 is
  // written out in full, with no exponent.
  const Riadok tabulka[] = {
      {12.5, 2, "12,50", "12.50"},
      {0.125, 2, "0,12", "0.12"},  // an exact tie goes to the even digit
      {0.375, 2, "0,38", "0.38"},
      {2.675, 2, "2,67", "2.67"},  // the double lies just below 2.675
      {2, 0, "2", "2"},
      {2.5, 0, "2", "2"},
      {3.5, 0, "4", "4"},
      {-1.5, 0, "-2", "-2"},
      {1234567.891, 2, "1234567,89", "1234567.89"},
      {0.1, 4, "0,1000", "0.1000"},
      {12.5, -1, "12,5", "12.5"},
      {0.1, -1, "0,1", "0.1"},
      {2, -1, "2", "2"},
      {1e21, -1, "1000000000000000000000", "1000000000000000000000"},
  };
  for (const char* kod : kJazyky) {
    Prekladac p = NovyPrekladac(kod);
    for (const auto& r : tabulka) {
      EXPECT_EQ(p.Cislo(r.hodnota, r.desatinne), std::string(kod) == "en" ? r.bodka : r.ciarka)
          << kod << " " << r.hodnota << " " << r.desatinne;
    }
  }
  EXPECT_EQ(NovyPrekladac("en").DesatinnyOddelovac(), ".");
  EXPECT_EQ(NovyPrekladac("sk").DesatinnyOddelovac(), ",");
  // The pseudo-language uses the Slovak comma.
  EXPECT_EQ(NovyPrekladac("xx").DesatinnyOddelovac(), ",");
}

TEST(Preklady, EachLanguageHasItsDefaultCurrency) {
  struct Riadok {
    const char* kod;
    const char* predvolena;
  };
  const Riadok tabulka[] = {{"sk", "EUR"}, {"en", "EUR"}, {"de", "EUR"}, {"cs", "CZK"},
                            {"pl", "PLN"}, {"hu", "HUF"}, {"xx", "EUR"}, {"fr", "EUR"}};
  for (const auto& r : tabulka) {
    Prekladac p = NovyPrekladac(r.kod);
    // Mena trims a given currency and keeps it; an empty or blank one is replaced by the language
    // default, which is EUR for xx and for unknown codes.
    EXPECT_EQ(p.Mena(" CZK "), "CZK") << r.kod;
    EXPECT_EQ(p.Mena(""), r.predvolena) << r.kod;
    EXPECT_EQ(p.Mena(" \t "), r.predvolena) << r.kod;
  }
}

TEST(Preklady, EachLanguageHasItsDateLayout) {
  // 08:05:09 with an offset of 3600 seconds.
  Cas c = Cas::ZDatumu(Datum{2026, 3, 1, 8, 5, 9}, 3600);
  for (const char* kod : kJazyky) {
    RozlozenieDatumu f = NovyPrekladac(kod).FormatDatumu();
    bool en = std::string(kod) == "en";
    // English uses year-month-day with dashes; every other language uses day.month.year with dots.
    // All fields are zero-padded.
    EXPECT_EQ(f.Formatuj(c), en ? "2026-03-01 08:05:09" : "01.03.2026 08:05:09") << kod;
    EXPECT_EQ(f.FormatujDen(c), en ? "2026-03-01" : "01.03.2026") << kod;
    // A default-constructed Cas formats as an empty string.
    EXPECT_EQ(f.Formatuj(Cas()), "") << kod;
  }
  // The time is shown in its own offset.
  Cas utc = Cas::ZDatumu(Datum{2025, 12, 31, 23, 59, 59}, 0);
  // Formatuj shows the time in the offset stored in the Cas, not in the local zone.
  EXPECT_EQ(NovyPrekladac("de").FormatDatumu().Formatuj(utc), "31.12.2025 23:59:59");
  // After Lokalne the same instant shows one hour later, so this test expects the local zone to be
  // one hour ahead of UTC at that moment.
  EXPECT_EQ(NovyPrekladac("de").FormatDatumu().Formatuj(utc.Lokalne()), "01.01.2026 00:59:59");
}

TEST(Preklady, ANewTranslatorHasAValidCode) {
  // The code is checked the same way as in PlatnyJazyk: trimmed, lower-cased, and unknown codes
  // become "sk".
  EXPECT_EQ(NovyPrekladac(" PL ").Kod, "pl");
  EXPECT_EQ(NovyPrekladac("xx").Kod, "xx");
  EXPECT_EQ(NovyPrekladac("klingon").Kod, "sk");
  EXPECT_EQ(NovyPrekladac("HU").T("obec.ano"), T("hu", "obec.ano"));
}

TEST(Preklady, TheAvailableLanguagesInTheirOrder) {
  std::vector<std::string> kody;
  for (const Jazyk& j : DostupneJazyky()) kody.push_back(j.Kod);
  EXPECT_EQ(kody, (std::vector<std::string>{"sk", "en", "cs", "pl", "hu", "de"}));

  // Further languages follow by code; a file named like the pseudo-language is never offered.
  TabulkaJazykov t = Fixture({{"zz.json", R"({"a": "z"})"},
                              {"en.json", R"({"a": "e"})"},
                              {"it.json", R"({"a": "i"})"},
                              {"xx.json", R"({"a": "x"})"},
                              {"sk.json", R"({"a": "s"})"},
                              {"Zz.json", R"({"a": "Z"})"}});
  kody.clear();
  for (const Jazyk& j : t.DostupneJazyky()) kody.push_back(j.Kod);
  EXPECT_EQ(kody, (std::vector<std::string>{"sk", "en", "Zz", "it", "zz"}));
}

TEST(Preklady, LanguageInfoOfKnownAndUnknownCodes) {
  // The pseudo-language has a fixed description: Slovak locale, EUR, and always marked as a draft.
  Jazyk xx = InfoJazyka("xx");
  EXPECT_EQ(xx.Kod, "xx");
  EXPECT_EQ(xx.Nazov, "##pseudo##");
  EXPECT_EQ(xx.Locale, "sk-SK");
  EXPECT_EQ(xx.Mena, "EUR");
  EXPECT_TRUE(xx.Draft);

  EXPECT_EQ(InfoJazyka(" FR ").Kod, "sk");
  EXPECT_EQ(InfoJazyka(" FR ").Nazov, "Slovenčina");

  // Without any Slovak file the fixed Slovak description stands in.
  TabulkaJazykov bezSk = Fixture({{"en.json", R"({"_jazyk": "English", "a": "e"})"}});
  // The name is empty because no file supplies "_jazyk" for Slovak; locale, currency and draft
  // come from the fixed Slovak defaults.
  Jazyk j = bezSk.InfoJazyka("fr");
  EXPECT_EQ(j.Kod, "sk");
  EXPECT_EQ(j.Nazov, "");
  EXPECT_EQ(j.Locale, "sk-SK");
  EXPECT_EQ(j.Mena, "EUR");
  EXPECT_FALSE(j.Draft);
  EXPECT_TRUE(bezSk.TextyPre("en").empty());  // the key set comes from the Slovak file
}

TEST(Preklady, DraftOnlyForTheExactStatus) {
  struct Riadok {
    const char* subor;
    bool draft;
  };
  // Draft is true only for exactly "machine-draft". A different case, a trailing space, an extra
  // suffix, another status or no status at all each give false.
  const Riadok tabulka[] = {
      {R"({"_status": "machine-draft"})", true},   {R"({"_status": "Machine-draft"})", false},
      {R"({"_status": "machine-draft "})", false}, {R"({"_status": "machine-drafts"})", false},
      {R"({"_status": "reviewed"})", false},       {R"({})", false},
  };
  for (const auto& r : tabulka) {
    TabulkaJazykov t = Fixture({{"sk.json", R"({"a": "s"})"}, {"cs.json", r.subor}});
    EXPECT_EQ(t.InfoJazyka("cs").Draft, r.draft) << r.subor;
  }
}

TEST(Preklady, ABrokenLanguageFileIsRefusedWithItsReason) {
  struct Riadok {
    const char* obsah;
    const char* zaciatok;
  };
  // Truncated JSON, a top-level array, a non-string value and empty content are all refused.
  const Riadok tabulka[] = {
      {R"({"a": )", "preklad cs.json je pokazeny: "},
      {R"(["a"])", "preklad cs.json je pokazeny: "},
      {R"({"a": 1})", "preklad cs.json je pokazeny: "},
      {"", "preklad cs.json je pokazeny: "},
  };
  for (const auto& r : tabulka) {
    auto t = TabulkaJazykov::Nacitaj({{"sk.json", R"({"a": "s"})"}, {"cs.json", r.obsah}});
    ASSERT_FALSE(t.has_value()) << r.obsah;
    // rfind with position 0 is a starts-with check on the message prefix.
    EXPECT_EQ(t.error().text().rfind(r.zaciatok, 0), 0u) << t.error().text();
  }
  // Only files whose name ends in ".json" are languages.
  auto t = TabulkaJazykov::Nacitaj({{"sk.json", R"({"a": "s"})"}, {"README.md", "# nie je jazyk"}});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->DostupneJazyky().size(), 1u);
}

// An overlay at "dir/lang.json" replaces texts of keys its language already has, and loading does
// not depend on the order of the files.
TEST(Preklady, AnOverlayRewordsTextsOfItsLanguageOnly) {
  // The overlay may come before its language.
  auto t = TabulkaJazykov::Nacitaj({{"linux/sk.json", R"({"a": "sk-a linux"})"},
                                    {"sk.json", R"({"_jazyk": "Slovenčina", "a": "sk-a", "b": "sk-b"})"},
                                    {"en.json", R"({"a": "en-a"})"}});
  ASSERT_TRUE(t.has_value()) << t.error().text();
  EXPECT_EQ(t->Text("sk", "a", {}), "sk-a linux");
  EXPECT_EQ(t->Text("sk", "b", {}), "sk-b");
  EXPECT_EQ(t->Text("en", "a", {}), "en-a");
  EXPECT_EQ(t->TextyPre("sk"), (std::map<std::string, std::string>{{"a", "sk-a linux"}, {"b", "sk-b"}}));
  EXPECT_EQ(t->InfoJazyka("sk").Nazov, "Slovenčina");

  struct Riadok {
    const char* meno;
    const char* obsah;
    const char* chyba;
  };
  // Overlay errors use exact messages: a key missing from the base file (checked for en as well as
  // sk), an overlay for a language that is not loaded, a non-string value, and a top level that is
  // not an object.
  const Riadok tabulka[] = {
      {"linux/sk.json", R"({"c": "nove"})", "preklad linux/sk.json je pokazeny: kluc \"c\" nie je v sk.json"},
      {"linux/en.json", R"({"b": "en-b"})", "preklad linux/en.json je pokazeny: kluc \"b\" nie je v en.json"},
      {"linux/cs.json", R"({"a": "cs-a"})", "preklad linux/cs.json je pokazeny: jazyk cs nie je nacitany"},
      {"linux/sk.json", R"({"a": 1})", "preklad linux/sk.json je pokazeny: hodnota kluca \"a\" nie je text"},
      {"linux/sk.json", R"(["a"])", "preklad linux/sk.json je pokazeny: nie je to objekt textov"},
  };
  for (const auto& r : tabulka) {
    auto z = TabulkaJazykov::Nacitaj(
        {{"sk.json", R"({"a": "s", "b": "s"})"}, {"en.json", R"({"a": "e"})"}, {r.meno, r.obsah}});
    ASSERT_FALSE(z.has_value()) << r.meno << " " << r.obsah;
    EXPECT_EQ(z.error().text(), r.chyba);
  }
}

TEST(Preklady, TheTextsOfALanguageCoverTheDictionary) {
  // For every language, including xx, TextyPre has one entry per dictionary key and none of the
  // underscore metadata keys.
  for (const char* kod : {"sk", "en", "cs", "pl", "hu", "de", "xx"}) {
    auto texty = TextyPre(kod);
    EXPECT_EQ(texty.size(), std::size(test::kSlovnik)) << kod;
    for (const char* popis : {"_jazyk", "_locale", "_mena", "_status"}) EXPECT_EQ(texty.count(popis), 0u) << kod;
    for (const auto& k : test::kSlovnik) {
      auto it = texty.find(std::string(k.kluc));
      ASSERT_NE(it, texty.end()) << kod << " " << k.kluc;
      // Each value equals T called with no arguments, so the placeholders stay in the text.
      EXPECT_EQ(it->second, T(kod, k.kluc)) << kod << " " << k.kluc;  // placeholders stay in
    }
  }
  EXPECT_EQ(TextyPre("xx")["obec.nie"], "##nie##");
}

TEST(Preklady, ThePageBundleHoldsEveryKeyOfTheDictionary) {
  std::set<std::string> slovnik;
  for (const auto& k : test::kSlovnik) slovnik.emplace(k.kluc);
  for (const char* kod : {"sk", "en", "cs", "pl", "hu", "de", "xx"}) {
    // ordered_json keeps insertion order, so the order of the top-level keys is checked as well as
    // their presence.
    nlohmann::ordered_json b = JazykovyBalik(kod, "");
    std::vector<std::string> kluce;
    for (auto it = b.begin(); it != b.end(); ++it) kluce.push_back(it.key());
    EXPECT_EQ(kluce, (std::vector<std::string>{"kod", "nazov", "locale", "mena", "draft", "jazyky", "texty"}));
    Jazyk info = InfoJazyka(kod);
    EXPECT_EQ(b["kod"], kod);
    EXPECT_EQ(b["nazov"], info.Nazov);
    EXPECT_EQ(b["locale"], info.Locale);
    EXPECT_EQ(b["mena"], info.Mena);
    EXPECT_EQ(b["draft"], info.Draft);
    std::set<std::string> texty;
    for (auto it = b["texty"].begin(); it != b["texty"].end(); ++it) {
      texty.insert(it.key());
      EXPECT_TRUE(it.value().is_string());
    }
    EXPECT_EQ(texty, slovnik) << kod;
    // "jazyky" lists the six shipped languages, and each entry has the same five fields in a fixed
    // order.
    ASSERT_EQ(b["jazyky"].size(), 6u);
    for (const auto& j : b["jazyky"]) {
      std::vector<std::string> k;
      for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
      EXPECT_EQ(k, (std::vector<std::string>{"kod", "nazov", "locale", "mena", "draft"}));
    }
  }
  // The code and the currency are trimmed, and a given currency replaces the top-level "mena".
  nlohmann::ordered_json hu = JazykovyBalik(" HU ", " USD ");
  EXPECT_EQ(hu["kod"], "hu");
  EXPECT_EQ(hu["mena"], "USD");
  // The shipped Hungarian file is expected to be marked as a draft.
  EXPECT_EQ(hu["draft"], true);
  EXPECT_EQ(hu["jazyky"][4]["kod"], "hu");
  // Index 4 is hu in the shipped order; the list keeps each language's own currency whatever the
  // top-level override.
  EXPECT_EQ(hu["jazyky"][4]["mena"], "HUF");  // each language's own currency
  EXPECT_EQ(hu["texty"]["obec.ano"], "igen");
  EXPECT_EQ(JazykovyBalik("fr", "")["kod"], "sk");
  EXPECT_EQ(JazykovyBalik("xx", "")["nazov"], "##pseudo##");
}

}  // namespace
}  // namespace brevlin
