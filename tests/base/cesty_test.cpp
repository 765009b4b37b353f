#include <gtest/gtest.h>

#include "base/cesty.h"

using namespace brevlin;

TEST(Cesty, Cleaning) {
  struct Pripad {
    const char* vstup;
    const char* vystup;
  };
  const Pripad pripady[] = {
      {"", "."},
      {".", "."},
      {"a/b/../c", "a/c"},
      {"/a//b/./c/", "/a/b/c"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/..", "."},
      {"/", "/"},
      {"a/../../b", "../b"},
  };
  for (const auto& p : pripady) EXPECT_EQ(CistaCesta(p.vstup), p.vystup) << p.vstup;
  EXPECT_EQ(SpojCesty("/data", "ceny/t1.csv"), "/data/ceny/t1.csv");
  EXPECT_EQ(SpojCesty("/data/x", "../y"), "/data/y");
  EXPECT_EQ(PriecinokCesty("/a/b/config.json"), "/a/b");
  EXPECT_EQ(PriecinokCesty("config.json"), ".");
  EXPECT_EQ(MenoSuboru("/a/b/klapky.csv"), "klapky.csv");
}

TEST(Cesty, FileNamesWithAndWithoutBackslashes) {
  struct Pripad {
    const char* vstup;
    const char* menoSuboru;
    const char* zaLomkou;
  };
  const Pripad pripady[] = {
      {"klapky.csv", "klapky.csv", "klapky.csv"},
      {"/a/b/klapky.csv", "klapky.csv", "klapky.csv"},
      {"C:\\Brevlin\\cz_t1.csv", "C:\\Brevlin\\cz_t1.csv", "cz_t1.csv"},
      {"/data/x\\pl_t2.csv", "x\\pl_t2.csv", "pl_t2.csv"},
      {"/a/b/", "b", ""},
      {"/", "/", ""},
      {"", ".", ""},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(MenoSuboru(p.vstup), p.menoSuboru) << p.vstup;
    EXPECT_EQ(MenoZaLomkou(p.vstup), p.zaLomkou) << p.vstup;
  }
}

TEST(Cesty, RelativePaths) {
  struct Pripad {
    const char* zaklad;
    const char* ciel;
    std::optional<std::string> vysledok;
  };
  const Pripad pripady[] = {
      {"/srv/brevlin", "/srv/brevlin/data", "data"},
      {"/srv/brevlin", "/srv/brevlin", "."},
      {"/srv/brevlin", "/srv/data", "../data"},
      {"/srv/brevlin", "/srv/brevlin/ceny/t1.csv", "ceny/t1.csv"},
      {"/", "/etc/x", "etc/x"},
      {"/srv/a", "relativna", std::nullopt},
  };
  for (const auto& p : pripady) EXPECT_EQ(RelativnaCesta(p.zaklad, p.ciel), p.vysledok) << p.ciel;
}

// The Windows style, a pure function of the text: the same answers on every
// system the tests run on.
TEST(Cesty, WindowsPaths) {
  constexpr auto W = StylCesty::Windows;
  struct Pripad {
    const char* vstup;
    const char* cista;
    bool absolutna;
    const char* priecinok;
    const char* meno;
  };
  const Pripad pripady[] = {
      {R"(C:\Program Files\Brevlin\brevlin.exe)", R"(C:\Program Files\Brevlin\brevlin.exe)", true,
       R"(C:\Program Files\Brevlin)", "brevlin.exe"},
      {"D:/Dáta/config.json", R"(D:\Dáta\config.json)", true, R"(D:\Dáta)", "config.json"},
      {R"(C:\a/b\\c\.\..\d\)", R"(C:\a\b\d)", true, R"(C:\a\b\d)", "d"},
      {R"(C:\..\x)", R"(C:\x)", true, R"(C:\)", "x"},
      {R"(C:\)", R"(C:\)", true, R"(C:\)", R"(\)"},
      {"C:", "C:.", false, "C:.", R"(\)"},
      {"C:data\\x", R"(C:data\x)", false, "C:data", "x"},
      {R"(\\server\share\brevlin\config.json)", R"(\\server\share\brevlin\config.json)", true,
       R"(\\server\share\brevlin)", "config.json"},
      {"//server/share/x/../y", R"(\\server\share\y)", true, R"(\\server\share\)", "y"},
      {R"(\\server\share)", R"(\\server\share\)", true, R"(\\server\share\)", R"(\)"},
      {R"(\\server\share\..\..)", R"(\\server\share\)", true, R"(\\server\share\)", ".."},
      {R"(\data\x)", R"(\data\x)", false, R"(\data)", "x"},
      {R"(data\..\..\x)", R"(..\x)", false, "..", "x"},
      {"config.json", "config.json", false, ".", "config.json"},
      {"", ".", false, ".", "."},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(CistaCesta(p.vstup, W), p.cista) << p.vstup;
    EXPECT_EQ(JeAbsolutna(p.vstup, W), p.absolutna) << p.vstup;
    EXPECT_EQ(PriecinokCesty(p.vstup, W), p.priecinok) << p.vstup;
    EXPECT_EQ(MenoSuboru(p.vstup, W), p.meno) << p.vstup;
  }
  // The same texts read the POSIX way: a drive letter and a backslash are
  // plain characters of a name.
  EXPECT_FALSE(JeAbsolutna(R"(C:\Program Files)", StylCesty::Posix));
  EXPECT_EQ(PriecinokCesty(R"(D:\Data\config.json)", StylCesty::Posix), ".");
  EXPECT_EQ(VolumeCesty(R"(\\server\share\x)", W), R"(\\server\share)");
  EXPECT_EQ(VolumeCesty("d:\\x", W), "d:");
  EXPECT_EQ(VolumeCesty(R"(\\server)", W), "");
}

TEST(Cesty, WindowsJoiningAndAbsolutePaths) {
  constexpr auto W = StylCesty::Windows;
  EXPECT_EQ(SpojCesty(R"(C:\Program Files\Brevlin)", "config.json", W), R"(C:\Program Files\Brevlin\config.json)");
  EXPECT_EQ(SpojCesty(R"(D:\Dáta)", "../ceny/t1.csv", W), R"(D:\ceny\t1.csv)");
  EXPECT_EQ(SpojCesty("C:", "x", W), "C:x");
  struct Pripad {
    const char* pracovny;
    const char* vstup;
    const char* vystup;
  };
  const Pripad pripady[] = {
      {R"(C:\Brevlin)", "data", R"(C:\Brevlin\data)"},
      {R"(C:\Brevlin)", R"(..\Data\config.json)", R"(C:\Data\config.json)"},
      {R"(C:\Brevlin)", R"(\Data)", R"(C:\Data)"},
      {R"(C:\Brevlin)", R"(c:data)", R"(C:\Brevlin\data)"},
      {R"(C:\Brevlin)", "D:data", R"(D:\data)"},
      {R"(C:\Brevlin)", R"(D:\x\..\y)", R"(D:\y)"},
      {R"(\\server\share\brevlin)", R"(\logy)", R"(\\server\share\logy)"},
      {R"(\\server\share\brevlin)", "data", R"(\\server\share\brevlin\data)"},
  };
  for (const auto& p : pripady) EXPECT_EQ(AbsolutnaCestaOd(p.pracovny, p.vstup, W), p.vystup) << p.vstup;
}

TEST(Cesty, WindowsRelativePathsAndComparison) {
  constexpr auto W = StylCesty::Windows;
  struct Pripad {
    const char* zaklad;
    const char* ciel;
    std::optional<std::string> vysledok;
  };
  const Pripad pripady[] = {
      {R"(D:\Dáta)", R"(D:\Dáta\pricelists\cennik.csv)", R"(pricelists\cennik.csv)"},
      {R"(D:\Dáta)", R"(d:\DÁTA\x)", R"(..\DÁTA\x)"},  // only A to Z fold
      {R"(D:\Data)", R"(d:\DATA\logy)", "logy"},
      {R"(D:\Data)", R"(D:\Ine)", R"(..\Ine)"},
      {R"(D:\Data)", R"(C:\Data)", std::nullopt},
      {R"(\\server\share\a)", R"(\\SERVER\share\b)", R"(..\b)"},
      {R"(\\server\share\a)", R"(\\other\share\a)", std::nullopt},
      {R"(C:\)", R"(C:\x)", "x"},
  };
  for (const auto& p : pripady) EXPECT_EQ(RelativnaCesta(p.zaklad, p.ciel, W), p.vysledok) << p.ciel;
  EXPECT_TRUE(RovnakoZapisane(R"(C:\Program Files\Brevlin)", R"(c:\PROGRAM FILES\brevlin)", W));
  EXPECT_FALSE(RovnakoZapisane("/opt/Brevlin", "/opt/brevlin", StylCesty::Posix));
}
