// The language switch against the real server: codes in any case, unknown
// and missing codes, a GET that only shows another language, a settings
// file that cannot be read and a request from another site.
#include "web/jazyk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server_webu.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

class Jazyk : public test::WebSoStore {
protected:
  std::string UlozenyJazyk() {
    auto n = loadConfig(dir / "config.json");
    EXPECT_FALSE(n.chyba);
    return n.hodnota.Language;
  }
  std::string AktualnyKod() { return Json("/api/lang")["kod"]; }
};

TEST_F(Jazyk, APostSwitchesToTheValidCodeAndSavesItFirst) {
  Spusti();
  struct Pripad {
    std::string dotaz;
    std::string kod;
  };
  const std::vector<Pripad> pripady = {
      {"?l=DE", "de"}, {"?l=%20cs%20", "cs"}, {"?l=fr", "sk"}, {"?l=en", "en"}, {"", "sk"}, {"?l=xx", "xx"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.dotaz);
    auto o = Ziadaj("/api/jazyk" + p.dotaz, "POST");
    ASSERT_EQ(o.status, 200) << o.telo;
    json j = json::parse(o.telo, nullptr, false);
    EXPECT_EQ(j["kod"], p.kod);
    EXPECT_TRUE(j["texty"].is_object());
    EXPECT_EQ(UlozenyJazyk(), p.kod);
    EXPECT_EQ(AktualnyKod(), p.kod);
  }
}

TEST_F(Jazyk, AGetWithACodeAnswersThatLanguageWithoutSwitching) {
  Spusti();  // the interface speaks English
  struct Pripad {
    std::string ciel, metoda, kod;
  };
  const std::vector<Pripad> pripady = {
      {"/api/lang?l=de", "GET", "de"}, {"/api/jazyk?l=HU", "GET", "hu"},
      {"/api/lang?l=fr", "GET", "sk"}, {"/api/lang?l=", "GET", "en"},
      {"/api/lang", "PUT", "en"},      {"/api/lang?l=de", "post", "de"},  // only exactly "POST" switches
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.metoda + " " + p.ciel);
    auto o = Ziadaj(p.ciel, p.metoda);
    ASSERT_EQ(o.status, 200) << o.telo;
    EXPECT_EQ(json::parse(o.telo, nullptr, false)["kod"], p.kod);
    EXPECT_EQ(AktualnyKod(), "en");
    EXPECT_EQ(UlozenyJazyk(), "en");
  }
}

TEST_F(Jazyk, ASwitchThatCannotBeSavedOrComesFromAnotherSiteChangesNothing) {
  Spusti();
  // Another site's page, and a browser that says so.
  for (const std::string h : {"Origin: http://zly.example", "Sec-Fetch-Site: cross-site"}) {
    SCOPED_TRACE(h);
    auto o = Ziadaj("/api/jazyk?l=de", "POST", std::nullopt, {h});
    EXPECT_EQ(o.status, 403);
    EXPECT_EQ(o.telo, "A request from another site was refused.\n");
  }
  EXPECT_EQ(AktualnyKod(), "en");
  EXPECT_EQ(UlozenyJazyk(), "en");
  // This server's own page may.
  auto o = Ziadaj("/api/jazyk?l=de", "POST", std::nullopt,
                  {"Origin: http://127.0.0.1:" + std::to_string(web.Port()), "Sec-Fetch-Site: same-origin"});
  EXPECT_EQ(o.status, 200) << o.telo;
  EXPECT_EQ(AktualnyKod(), "de");

  // A file that is no longer readable settings, and one that is a folder.
  test::Zapis(dir / "config.json", "{ nie je to json");
  o = Ziadaj("/api/jazyk?l=en", "POST");
  EXPECT_EQ(o.status, 500);
  EXPECT_NE(o.telo.find("riadku 1"), std::string::npos) << o.telo;
  EXPECT_EQ(AktualnyKod(), "de");
  ASSERT_EQ(std::remove((dir / "config.json").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "config.json").c_str(), 0700), 0);
  o = Ziadaj("/api/jazyk?l=en", "POST");
  EXPECT_EQ(o.status, 500);
  EXPECT_EQ(AktualnyKod(), "de");
}

}  // namespace
}  // namespace brevlin
