#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/cesty.h"
#include "core/log.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;

namespace {
class Zachytavac : public ZapisovacLogu {
public:
  Hotovo Zapis(std::string_view r) override {
    riadky.emplace_back(r);
    return {};
  }
  std::vector<std::string> riadky;
};
}  // namespace

TEST(Log, LineFormat) {
  auto z = std::make_shared<Zachytavac>();
  logovanie::NastavZapisovac(z);
  logovanie::NastavHodiny([] { return Cas::ZLokalnehoDatumu({2026, 3, 5, 7, 8, 9}); });
  Loguj("UPOZORNENIE: {} {}", "text", 5);
  Loguj("uz s koncom\n");
  logovanie::NastavHodiny(nullptr);
  logovanie::NastavZapisovac(nullptr);
  ASSERT_EQ(z->riadky.size(), 2u);
  EXPECT_EQ(z->riadky[0], "2026/03/05 07:08:09 UPOZORNENIE: text 5\n");
  EXPECT_EQ(z->riadky[1], "2026/03/05 07:08:09 uz s koncom\n");
}

TEST(Log, OneFilePerDaySwitchedAtTheFirstLineAfterMidnight) {
  DocasnyPriecinok d;
  // An older version left the folder and the day's file readable to all.
  ASSERT_TRUE(VytvorPriecinky(d / "logy"));
  test::Zapis(d / "logy/brevlin-2026-03-05.log", "");
  ASSERT_EQ(::chmod((d / "logy").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((d / "logy/brevlin-2026-03-05.log").c_str(), 0644), 0);
  Cas teraz = Cas::ZLokalnehoDatumu({2026, 3, 5, 23, 59, 0});
  auto l = RotujuciLog::Novy(d / "logy", 0, [&] { return teraz; });
  ASSERT_TRUE(l) << l.error().text();
  ASSERT_TRUE((*l)->Zapis("prvy\n"));
  teraz = Cas::ZLokalnehoDatumu({2026, 3, 7, 0, 0, 1});  // a day without lines leaves no file
  ASSERT_TRUE((*l)->Zapis("druhy\n"));
  EXPECT_EQ(test::Precitaj(d / "logy/brevlin-2026-03-05.log"), "prvy\n");
  EXPECT_EQ(test::Precitaj(d / "logy/brevlin-2026-03-07.log"), "druhy\n");
  EXPECT_EQ(test::Zoznam(d / "logy"), (std::vector<std::string>{"brevlin-2026-03-05.log", "brevlin-2026-03-07.log"}));
  // The log names numbers and extensions: the owner's alone.
  for (const char* c : {"logy", "logy/brevlin-2026-03-05.log", "logy/brevlin-2026-03-07.log"}) {
    struct stat st {};
    ASSERT_EQ(::stat((d / c).c_str(), &st), 0) << c;
    EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << c;
  }

  // After Close the bytes are dropped and reported as written.
  ASSERT_TRUE((*l)->Close());
  EXPECT_TRUE((*l)->Zapis("po zatvoreni\n"));
  EXPECT_EQ(test::Precitaj(d / "logy/brevlin-2026-03-07.log"), "druhy\n");
}

TEST(Log, ExpiredFilesAreDeletedAndNothingElse) {
  DocasnyPriecinok d;
  ASSERT_TRUE(VytvorPriecinky(d / "logy/brevlin-2026-01-01.log"));  // a folder with a log's name
  for (const char* m : {"brevlin-2026-03-02.log", "brevlin-2026-03-03.log", "brevlin-2026-03-04.log", "brevlin-.log",
                        "brevlin-2026-02-01.txt", "ine-2026-01-01.log", "brevlin-2026-13-01.log"}) {
    test::Zapis(d / "logy" + "/" + m, "x");
  }
  // log_days 7 at 2026-03-10 12:00 local (11:00 UTC): the cut-off is 2026-03-03 11:00 UTC.
  Cas teraz = Cas::ZLokalnehoDatumu({2026, 3, 10, 12, 0, 0});
  auto l = RotujuciLog::Novy(d / "logy", 7, [&] { return teraz; });
  ASSERT_TRUE(l);
  EXPECT_EQ(test::Zoznam(d / "logy"),
            (std::vector<std::string>{"brevlin-.log", "brevlin-2026-01-01.log", "brevlin-2026-02-01.txt",
                                      "brevlin-2026-03-04.log", "brevlin-2026-03-10.log", "brevlin-2026-13-01.log",
                                      "ine-2026-01-01.log"}));

  // 0 or less keeps 30 days.
  test::Zapis(d / "logy/brevlin-2026-02-09.log", "x");
  test::Zapis(d / "logy/brevlin-2026-02-07.log", "x");
  auto l30 = RotujuciLog::Novy(d / "logy", 0, [&] { return teraz; });
  ASSERT_TRUE(l30);
  auto z = test::Zoznam(d / "logy");
  EXPECT_NE(std::find(z.begin(), z.end(), "brevlin-2026-02-09.log"), z.end());
  EXPECT_EQ(std::find(z.begin(), z.end(), "brevlin-2026-02-07.log"), z.end());
}

TEST(Log, OutputFallsBackToStandardErrorWhenTheFolderCannotBeMade) {
  DocasnyPriecinok d;
  test::Zapis(d / "subor", "x");
  auto v = VystupLogu(d / "subor/logy", 0, false);
  ASSERT_TRUE(v.chyba);
  EXPECT_EQ(v.chyba->text().rfind(
                "log sa nedá zapisovať do " + d / "subor/logy" + ": do priecinok s logmi sa neda zapisat (", 0),
            0u)
      << v.chyba->text();
  ASSERT_NE(v.chyba->pricina(), nullptr);
  EXPECT_TRUE(v.hodnota.zapisovac);
  v.hodnota.zatvor();

  auto ok = VystupLogu(d / "logy", 0, false);
  ASSERT_FALSE(ok.chyba);
  ASSERT_TRUE(ok.hodnota.zapisovac->Zapis("riadok\n"));
  ok.hodnota.zatvor();
  auto subory = test::Zoznam(d / "logy");
  ASSERT_EQ(subory.size(), 1u);
  EXPECT_EQ(test::Precitaj(d / "logy/" + subory[0]), "riadok\n");
}

TEST(Log, ADaysFileWhosePathNoLongerNamesItIsOpenedAgainWhereTheLinesAreFound) {
  struct Pripad {
    const char* nazov;
    const char* zmena;      // shell commands in the test's folder
    const char* priecinok;  // where the next line is to be found; empty: nowhere
  };
  const Pripad pripady[] = {
      {"log folder deleted", "rm -rf data/logy", "data/logy"},
      {"log folder replaced by another", "mkdir ine && mv data/logy stare && mv ine data/logy", "data/logy"},
      {"day's file deleted", "rm data/logy/*", "data/logy"},
      // The data folder itself is never made again: a restore brings it back whole.
      {"data folder deleted", "rm -rf data", ""},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazov);
    DocasnyPriecinok d;
    Cas teraz = Cas::ZLokalnehoDatumu({2026, 3, 5, 10, 0, 0});
    auto l = RotujuciLog::Novy(d / "data/logy", 0, [&] { return teraz; });
    ASSERT_TRUE(l) << l.error().text();
    ASSERT_TRUE((*l)->Zapis("prvy\n"));
    ASSERT_EQ(std::system(("cd '" + d.cesta() + "' && " + p.zmena).c_str()), 0);
    (*l)->OverCiel();
    Hotovo h = (*l)->Zapis("druhy\n");
    if (*p.priecinok == '\0') {
      EXPECT_FALSE(h);
      EXPECT_FALSE(Existuje(d / "data"));
      continue;
    }
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(test::Precitaj(d / p.priecinok + "/brevlin-2026-03-05.log"), "druhy\n");
    EXPECT_TRUE((*l)->Zapis("treti\n"));
    EXPECT_EQ(test::Precitaj(d / p.priecinok + "/brevlin-2026-03-05.log"), "druhy\ntreti\n");
  }
}

TEST(Log, ALineTheWriterDidNotTakeGoesToStandardError) {
  class Odmieta : public ZapisovacLogu {
  public:
    Hotovo Zapis(std::string_view) override { return Zlyhanie("priecinok s logmi chyba"); }
  };
  logovanie::NastavZapisovac(std::make_shared<Odmieta>());
  testing::internal::CaptureStderr();
  Loguj("CHYBA: {}", "hovory sa neukladaju");
  std::string err = testing::internal::GetCapturedStderr();
  logovanie::NastavZapisovac(nullptr);
  EXPECT_NE(err.find(" CHYBA: hovory sa neukladaju\n"), std::string::npos) << err;
}
