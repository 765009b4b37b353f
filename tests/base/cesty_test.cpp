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
