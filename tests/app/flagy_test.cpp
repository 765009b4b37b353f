#include <gtest/gtest.h>

#include "app/flagy.h"
#include "app/start.h"

using namespace brevlin;

namespace {
Flagy Nove() {
  Flagy f("brevlin");
  DefinujFlagy(f);
  return f;
}
}  // namespace

TEST(Flagy, Forms) {
  struct Pripad {
    std::vector<std::string> args;
    Flagy::Vysledok vysledok;
    std::string config;
    int mesiace;
    bool zoznam;
  };
  const Pripad pripady[] = {
      {{}, Flagy::Vysledok::Ok, "config.json", 6, false},
      {{"-config", "a.json"}, Flagy::Vysledok::Ok, "a.json", 6, false},
      {{"--config=b.json"}, Flagy::Vysledok::Ok, "b.json", 6, false},
      {{"-list-trunks", "-list-trunks-months", "12"}, Flagy::Vysledok::Ok, "config.json", 12, true},
      {{"--list-trunks=false", "-list-trunks-months=3"}, Flagy::Vysledok::Ok, "config.json", 3, false},
      {{"-list-trunks=1"}, Flagy::Vysledok::Ok, "config.json", 6, true},
      {{"-nezname"}, Flagy::Vysledok::Chyba, "", 0, false},
      {{"-list-trunks-months", "sest"}, Flagy::Vysledok::Chyba, "", 0, false},
      {{"-list-trunks=mozno"}, Flagy::Vysledok::Chyba, "", 0, false},
      {{"-config"}, Flagy::Vysledok::Chyba, "", 0, false},
      {{"-h"}, Flagy::Vysledok::Pomoc, "", 0, false},
      {{"--help"}, Flagy::Vysledok::Pomoc, "", 0, false},
      {{"-List-Trunks"}, Flagy::Vysledok::Chyba, "", 0, false},
  };
  for (const auto& p : pripady) {
    Flagy f = Nove();
    auto v = f.Parsuj(p.args);
    ASSERT_EQ(v, p.vysledok) << (p.args.empty() ? "" : p.args[0]);
    if (v != Flagy::Vysledok::Ok) {
      EXPECT_NE(f.Hlasenie().find("Usage of brevlin:"), std::string::npos);
      continue;
    }
    EXPECT_EQ(f.TextHodnota("config"), p.config);
    EXPECT_EQ(f.CisloHodnota("list-trunks-months"), p.mesiace);
    EXPECT_EQ(f.Zapnuty("list-trunks"), p.zoznam);
  }
}

TEST(Flagy, UsageAndMessages) {
  Flagy f = Nove();
  ASSERT_EQ(f.Parsuj({"-x"}), Flagy::Vysledok::Chyba);
  EXPECT_EQ(f.Hlasenie().rfind("flag provided but not defined: -x\nUsage of brevlin:\n", 0), 0u);
  std::string u = f.Pouzitie();
  EXPECT_NE(u.find("  -config string\n    \tcesta ku konfiguračnému súboru (default \"config.json\")\n"),
            std::string::npos);
  EXPECT_NE(u.find("  -list-trunks-months int\n    \tkoľko mesiacov dozadu hľadať linky (default 6)\n"),
            std::string::npos);
  EXPECT_NE(u.find("  -spusti\n    \tspustí program na pozadí bez terminálu a skončí (inštalátor, ponuka aplikácií)\n"),
            std::string::npos);
  EXPECT_NE(u.find("  -workdir string\n    \tpracovný priečinok (nastavuje ho automatické spúšťanie)\n"),
            std::string::npos);
  EXPECT_LT(u.find("-config"), u.find("-workdir"));

  Flagy g = Nove();
  ASSERT_EQ(g.Parsuj({"-doplnit-zoskupenie", "x"}), Flagy::Vysledok::Chyba);
  EXPECT_EQ(g.Hlasenie().rfind("invalid value \"x\" for flag -doplnit-zoskupenie: parse error\n", 0), 0u);

  Flagy h = Nove();
  ASSERT_EQ(h.Parsuj({"-config", "c.json", "zvysok", "-list-trunks"}), Flagy::Vysledok::Ok);
  EXPECT_TRUE(h.Zadany("config"));
  EXPECT_FALSE(h.Zadany("workdir"));
  EXPECT_FALSE(h.Zapnuty("list-trunks"));  // parsing stops at the first argument that is not a flag
}

TEST(Start, ConsoleCommandsAndWebAddress) {
  struct Pripad {
    std::vector<std::string> args;
    bool konzola;
  };
  const Pripad pripady[] = {
      {{"-list-trunks-months", "3"}, false}, {{"-LIST-TRUNKS"}, true}, {{"--encrypt-password=1"}, true},
      {{"-doplnit-zoskupenie", "0"}, true},  {{"-h"}, true},           {{"list-trunks"}, false},
      {{"-config", "x", "-Help"}, true},     {{"-spusti"}, false},
  };
  for (const auto& p : pripady) EXPECT_EQ(RezimSKonzolou(p.args), p.konzola) << p.args[0];

  Config c;
  c.Listen = "0.0.0.0:9000";
  EXPECT_EQ(webAdresa(c), "http://localhost:9000");
  c.Listen = "";
  EXPECT_EQ(webAdresa(c), "http://localhost:8088");
  c.Listen = "9090";
  EXPECT_EQ(webAdresa(c), "http://localhost:9090");
  c.Listen = ":8443";
  c.TLSCert = "c.pem";
  EXPECT_EQ(webAdresa(c), "http://localhost:8443");
  c.TLSKey = "k.pem";
  EXPECT_EQ(webAdresa(c), "https://localhost:8443");
}
