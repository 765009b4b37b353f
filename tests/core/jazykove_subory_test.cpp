// The built-in language files: complete, consistent with each other and
// with the key vocabulary, and described as the language chooser expects.

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/retazce.h"
#include "core/i18n.h"
#include "jazyky_subory.h"
#include "slovnik_textov.h"

namespace brevlin {
namespace {

const char* const kJazyky[] = {"sk", "en", "cs", "pl", "hu", "de"};

// A file as built into the program, key -> text.
std::map<std::string, std::string> Vstavany(const std::string& cesta) {
  auto obsah = jazyky_subory::Najdi(cesta);
  if (!obsah) {
    ADD_FAILURE() << cesta << " is not built in";
    return {};
  }
  return nlohmann::json::parse(*obsah).get<std::map<std::string, std::string>>();
}
std::map<std::string, std::string> Subor(const std::string& kod) { return Vstavany("lang/" + kod + ".json"); }
// The Linux wording laid over it.
std::map<std::string, std::string> Prekrytie(const std::string& kod) { return Vstavany("lang/linux/" + kod + ".json"); }

std::set<int> Zastupne(const std::string& text) {
  std::set<int> s;
  static const std::regex vzor(R"(\{(\d+)\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), vzor); it != std::sregex_iterator(); ++it) {
    s.insert(std::stoi((*it)[1].str()));
  }
  return s;
}

TEST(JazykoveSubory, SixLanguagesAreBuiltIn) {
  ASSERT_TRUE(StavJazykov().has_value()) << StavJazykov().error().text();
  std::set<std::string> subory;
  for (const std::string& c : jazyky_subory::Zoznam()) {
    if (ZacinaNa(c, "lang/")) subory.insert(c);
  }
  EXPECT_EQ(subory,
            (std::set<std::string>{"lang/cs.json", "lang/de.json", "lang/en.json", "lang/hu.json", "lang/pl.json",
                                   "lang/linux/cs.json", "lang/linux/de.json", "lang/linux/en.json",
                                   "lang/linux/hu.json", "lang/linux/pl.json", "lang/linux/sk.json", "lang/sk.json"}));
}

// The Linux wording only rewords: each of its texts stands for a key of the
// base file, takes the same placeholders, and is what the program shows.
TEST(JazykoveSubory, TheLinuxWordingRewordsTextsOfTheBaseFile) {
  for (const char* kod : kJazyky) {
    auto zaklad = Subor(kod);
    auto linux = Prekrytie(kod);
    EXPECT_FALSE(linux.empty()) << kod;
    for (const auto& [kluc, text] : linux) {
      auto z = zaklad.find(kluc);
      if (z == zaklad.end()) {
        ADD_FAILURE() << kod << ": kľúč mimo lang/" << kod << ".json " << kluc;
        continue;
      }
      EXPECT_FALSE(ZacinaNa(kluc, "_")) << kod << ": " << kluc;
      EXPECT_FALSE(Orez(text).empty()) << kod << ": " << kluc;
      EXPECT_EQ(Zastupne(text), Zastupne(z->second)) << kod << ": " << kluc;
      if (!ZacinaNa(kluc, "setup.")) {
        EXPECT_EQ(text.find('<'), std::string::npos) << kod << ": " << kluc;
      }
      EXPECT_EQ(T(kod, kluc), text) << kod << ": " << kluc;
    }
  }
}

// Linux has no tray, no logon start of Windows and none of its tools: no
// text the Linux build shows names them.
TEST(JazykoveSubory, TheLinuxBuildNamesNoWindowsThings) {
  const std::vector<std::string> vsade = {"Windows", ".exe", "schtasks", "taskkill", "netstat", "Program Files"};
  // The tray in each language's words ("lišta" alone is also the page's bar).
  const std::map<std::string, std::vector<std::string>> lista = {
      {"sk", {"ikon"}},  {"cs", {"ikon"}},       {"pl", {"ikon", "pasku zadań"}},
      {"hu", {"tálca"}}, {"de", {"Taskleiste"}}, {"en", {"tray"}},
  };
  for (const char* kod : kJazyky) {
    std::vector<std::string> slova = vsade;
    for (const auto& s : lista.at(kod)) slova.push_back(s);
    for (const auto& [kluc, text] : TextyPre(kod)) {
      for (const auto& s : slova) EXPECT_EQ(text.find(s), std::string::npos) << kod << ": " << kluc << ": " << text;
    }
  }
}

TEST(JazykoveSubory, EveryLanguageHasEveryKey) {
  for (const char* kod : kJazyky) {
    auto texty = Subor(kod);
    for (const auto& k : test::kSlovnik) {
      auto it = texty.find(std::string(k.kluc));
      if (it == texty.end()) {
        ADD_FAILURE() << kod << ": chýba kľúč " << k.kluc;
      } else {
        EXPECT_FALSE(Orez(it->second).empty()) << kod << ": prázdny text " << k.kluc;
      }
    }
  }
}

TEST(JazykoveSubory, NoKeyOutsideTheDictionary) {
  std::set<std::string> slovnik;
  for (const auto& k : test::kSlovnik) slovnik.emplace(k.kluc);
  const std::set<std::string> popis = {"_jazyk", "_locale", "_mena", "_status"};
  for (const char* kod : kJazyky) {
    for (const auto& [kluc, text] : Subor(kod)) {
      EXPECT_TRUE(slovnik.count(kluc) != 0 || popis.count(kluc) != 0) << kod << ": kľúč mimo slovníka " << kluc;
    }
  }
}

TEST(JazykoveSubory, PlaceholdersAreTheSameInEveryLanguage) {
  std::map<std::string, std::map<std::string, std::string>> subory;
  for (const char* kod : kJazyky) subory[kod] = Subor(kod);
  for (const auto& k : test::kSlovnik) {
    std::set<int> ocakavane;
    for (int i = 0; i < k.zastupnych; ++i) ocakavane.insert(i);
    for (const char* kod : kJazyky) {
      EXPECT_EQ(Zastupne(subory[kod][std::string(k.kluc)]), ocakavane) << kod << ": " << k.kluc;
    }
  }
}

// Mails, CSV files, message boxes and error answers are plain text; only
// the setup wizard's own texts carry markup that its page inserts.
TEST(JazykoveSubory, MarkupOnlyInTheWizardsTexts) {
  for (const char* kod : kJazyky) {
    for (const auto& [kluc, text] : Subor(kod)) {
      if (ZacinaNa(kluc, "setup.")) continue;
      EXPECT_EQ(text.find('<'), std::string::npos) << kod << ": " << kluc;
    }
  }
}

TEST(JazykoveSubory, EveryLanguageDescribesItself) {
  struct Riadok {
    const char* kod;
    const char* nazov;
    const char* locale;
    const char* mena;
    const char* status;
    bool draft;
  };
  const Riadok tabulka[] = {
      {"sk", "Slovenčina", "sk-SK", "EUR", "zdroj", false},
      {"en", "English", "en-GB", "EUR", "reviewed", false},
      {"cs", "Čeština", "cs-CZ", "CZK", "machine-draft", true},
      {"pl", "Polski", "pl-PL", "PLN", "machine-draft", true},
      {"hu", "Magyar", "hu-HU", "HUF", "machine-draft", true},
      {"de", "Deutsch", "de-DE", "EUR", "machine-draft", true},
  };
  for (const auto& r : tabulka) {
    auto subor = Subor(r.kod);
    EXPECT_EQ(subor["_status"], r.status) << r.kod;
    Jazyk j = InfoJazyka(r.kod);
    EXPECT_EQ(j.Kod, r.kod);
    EXPECT_EQ(j.Nazov, r.nazov) << r.kod;
    EXPECT_EQ(j.Locale, r.locale) << r.kod;
    EXPECT_EQ(j.Mena, r.mena) << r.kod;
    EXPECT_EQ(j.Draft, r.draft) << r.kod;
  }
}

// Texts that other parts of the system rely on word for word.
TEST(JazykoveSubory, TheBindingTextsStandAsTheyAre) {
  struct Riadok {
    const char* kod;
    const char* kluc;
    const char* text;
  };
  const Riadok tabulka[] = {
      {"sk", "lista.nespustil", "Brevlin sa nespustil"},
      {"sk", "chyba.telo", "Chybný formát požiadavky: {0}"},
      {"sk", "chyba.metoda", "Nepodporovaná metóda"},
      {"sk", "chyba.prihlasenie", "Prihlásenie"},
      {"en", "chyba.prihlasenie", "Sign in"},
      {"en", "chyba.telo", "Malformed request: {0}"},
      {"en", "chyba.json", "Content-Type: application/json expected"},
      {"sk", "export.subor", "hovory_{0}.csv"},
      {"en", "export.subor", "calls_{0}.csv"},
      {"sk", "posta.test_predmet", "Brevlin – skúšobný e-mail"},
      {"sk", "posta.test_telo",
       "Odosielanie e-mailov z programu Brevlin funguje.\n\nTúto správu vyvolalo tlačidlo „Poslať skúšobný "
       "e-mail“ v sprievodcovi nastavením."},
      {"en", "posta.chyba.ssl_miesto_starttls",
       "The server on port 465 expects encryption from the very start – choose the \"SSL/TLS (port 465)\" "
       "security option ({0})"},
      {"sk", "prehlad.neznama_destinacia", "Neznáma destinácia"},
      {"sk", "porovnanie.skutocnost", "Skutočnosť"},
      {"en", "fraud.pravidlo.P6", "A series of short calls to the same foreign number"},
      {"sk", "setup.pripojenie_funguje", "<b>Pripojenie funguje.</b>"},
  };
  for (const auto& r : tabulka) EXPECT_EQ(T(r.kod, r.kluc), r.text) << r.kod << " " << r.kluc;
}

}  // namespace
}  // namespace brevlin
