/*
 * Tests the path helpers: readable texts for failed writes, checking whether two paths name the
 * same place, copying that never overwrites, atomic replacement of a file, preparing the data
 * folder, and choosing the data home from the environment. Each test builds its own temporary
 * folder through DocasnyPriecinok, so no test sees another's files. Files are made and read back
 * with the test helpers Zapis and Precitaj. Only the last test changes XDG_DATA_HOME, and it sets
 * the variable again before it ends.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "core/cesty.h"
#include "core/priecinky.h"
#include "pomocky.h"
#include "store/store.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;

// A plain write failure is one line: the target kind, the path in brackets, then the system error
// with its operation and path, here the system's message for ENOSPC.
TEST(Cesty, WriteErrorTexts) {
  Chyba bezne = ChybaSystemu(ENOSPC, "write", "/x");
  EXPECT_EQ(ChybaZapisu("konfiguracny subor", "/srv/config.json", bezne).text(),
            "do konfiguracny subor sa neda zapisat (/srv/config.json): write /x: No space left on device");

  // A permission denial gets a longer text than the plain case; Obal keeps the system error as the
  // cause beneath the outer message.
  Chyba odmietnute = Chyba::Obal("open /srv/x: Permission denied", ChybaSystemu(EACCES, "open", "/srv/x"));
  std::string t = ChybaZapisu("datovy priecinok", "/srv/data", odmietnute).text();
  // The layout is fixed at exactly three line breaks: the denial, the hint about the data folder,
  // and the lines below it.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 3) << t;
  // rfind at position 0 returning 0 is a starts-with check. The hint names PriecinokDat(), which
  // depends on the environment when the test runs.
  EXPECT_EQ(t.rfind("do datovy priecinok sa neda zapisat (/srv/data): system tam zapis nepovolil.\nAk je Brevlin "
                    "nainstalovany v priecinku spravcu systemu (napriklad /opt), data tam nepatria - patria do " +
                        PriecinokDat() + ".\n",
                    0),
            0u)
      << t;
  // The wrapped error's own text still appears below the hint.
  EXPECT_NE(t.find("Povodna chyba: open /srv/x: Permission denied"), std::string::npos);
}

// jeTenIsty compares places rather than spellings, so a link, a trailing slash and a ".." step all
// lead to the same folder.
TEST(Cesty, SamePlace) {
  DocasnyPriecinok d;
  ASSERT_TRUE(VytvorPriecinky(d / "Ceny"));
  // The link points at Ceny, so its path must match the folder's own path.
  ASSERT_EQ(::symlink((d / "Ceny").c_str(), (d / "odkaz").c_str()), 0);
  // Expected to match although the second spelling differs only in letter case and was never
  // created.
  EXPECT_TRUE(jeTenIsty(d / "Ceny", d / "ceny"));
  EXPECT_TRUE(jeTenIsty(d / "odkaz", d / "Ceny/"));
  EXPECT_TRUE(jeTenIsty(d / "Ceny/../Ceny", d / "Ceny"));
  // A name that does not exist and differs from Ceny is not the same place.
  EXPECT_FALSE(jeTenIsty(d / "Ceny", d / "Ine"));
}

// skopirujSubor fails when the target already exists and leaves that target as it was.
TEST(Cesty, CopyNeverOverwrites) {
  DocasnyPriecinok d;
  test::Zapis(d / "a", "zdroj");
  test::Zapis(d / "b", "moje");
  EXPECT_FALSE(skopirujSubor(d / "a", d / "b"));
  EXPECT_EQ(test::Precitaj(d / "b"), "moje");
  ASSERT_TRUE(skopirujSubor(d / "a", d / "c"));
  EXPECT_EQ(test::Precitaj(d / "c"), "zdroj");
  // A missing source fails as well and leaves no empty target behind.
  EXPECT_FALSE(skopirujSubor(d / "chyba", d / "e"));
  EXPECT_FALSE(Existuje(d / "e"));
}

// The parent folder "pod" is never made by the test, so zapisAtomicky must create it. It writes a
// temporary file named after the given pattern and then renames it over the target.
TEST(Cesty, AtomicWriteReplacesWholeOrNothing) {
  DocasnyPriecinok d;
  std::string ciel = d / "pod/klapky.csv";
  ASSERT_TRUE(zapisAtomicky(ciel, ".klapky-*.tmp", "prvy"));
  ASSERT_TRUE(zapisAtomicky(ciel, ".klapky-*.tmp", "druhy obsah"));
  EXPECT_EQ(test::Precitaj(ciel), "druhy obsah");
  struct stat st {};
  ASSERT_EQ(::stat(ciel.c_str(), &st), 0);
  // The replaced file ends with mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The target is a non-empty folder: the rename fails, the temporary file is gone.
  ASSERT_TRUE(VytvorPriecinky(d / "pod/zlozka/x"));
  // A rename cannot replace a non-empty folder. The error names only the last path part, "zlozka".
  auto r = zapisAtomicky(d / "pod/zlozka", ".z-*.tmp", "obsah");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("do zlozka sa neda zapisat ("), std::string::npos) << r.error().text();
  // Only the two earlier entries remain, so the temporary file was removed after the failed
  // rename.
  EXPECT_EQ(test::Zoznam(d / "pod"), (std::vector<std::string>{"klapky.csv", "zlozka"}));

  // A folder that cannot be made names "priecinok pre" and the file.
  test::Zapis(d / "subor", "x");
  // The parent "subor" is a regular file, so the folder for a.csv cannot be made, and the error
  // says so rather than naming the write.
  auto r2 = zapisAtomicky(d / "subor/a.csv", ".a-*.tmp", "x");
  ASSERT_FALSE(r2);
  EXPECT_NE(r2.error().text().find("do priecinok pre a.csv sa neda zapisat"), std::string::npos) << r2.error().text();
}

// PripravDatovyPriecinok creates DataDir and copies the sample price lists into the folder of
// cfg.Pricelist. A file already there is kept, and subfolders of the sample folder are skipped.
TEST(Cesty, PreparingTheDataFolderSeedsMissingPriceLists) {
  DocasnyPriecinok d;
  ASSERT_TRUE(VytvorPriecinky(d / "program/pricelists/podpriecinok"));
  test::Zapis(d / "program/pricelists/sk_vzor.csv", "vzor sk");
  test::Zapis(d / "program/pricelists/cz_vzor.csv", "vzor cz");

  Config cfg;
  cfg.DataDir = d / "domov/data";
  cfg.Pricelist = d / "domov/pricelists/sk_vzor.csv";
  ASSERT_TRUE(VytvorPriecinky(d / "domov/pricelists"));
  // A copy the user has changed exists before preparation, and it must survive it.
  test::Zapis(d / "domov/pricelists/sk_vzor.csv", "zmeneny pouzivatelom");

  ASSERT_TRUE(PripravDatovyPriecinok(cfg, d / "program/pricelists"));
  EXPECT_TRUE(Existuje(d / "domov/data"));
  EXPECT_EQ(test::Precitaj(d / "domov/pricelists/sk_vzor.csv"), "zmeneny pouzivatelom");
  EXPECT_EQ(test::Precitaj(d / "domov/pricelists/cz_vzor.csv"), "vzor cz");
  EXPECT_FALSE(Existuje(d / "domov/pricelists/podpriecinok"));

  // The price-list folder is the sample folder itself: nothing to copy.
  Config vedla;
  vedla.DataDir = d / "program/data";
  vedla.Pricelist = d / "program/pricelists/sk_vzor.csv";
  // The price list lies inside the sample folder itself, so nothing is copied onto itself and the
  // call still succeeds.
  ASSERT_TRUE(PripravDatovyPriecinok(vedla, d / "program/pricelists"));

  // No sample folder and an empty price list: the data folder is still made.
  Config bez;
  bez.DataDir = d / "iny/data";
  bez.Pricelist = d / "iny/ceny/x.csv";
  // A missing sample folder is not an error. The data folder is made, but the price-list folder is
  // not.
  ASSERT_TRUE(PripravDatovyPriecinok(bez, d / "neexistuje"));
  EXPECT_TRUE(Existuje(d / "iny/data"));
  EXPECT_FALSE(Existuje(d / "iny/ceny"));
  // An empty Pricelist also succeeds, with the sample folder present.
  bez.Pricelist.clear();
  ASSERT_TRUE(PripravDatovyPriecinok(bez, d / "program/pricelists"));

  // A data folder that cannot be made is a readable write error.
  test::Zapis(d / "zablokovane", "x");
  // A regular file stands where the parent folder of DataDir should be, so the folder cannot be
  // created. The error begins with the data-folder prefix and the full path.
  Config zle;
  zle.DataDir = d / "zablokovane/data";
  auto r = PripravDatovyPriecinok(zle, d / "program/pricelists");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("do datovy priecinok sa neda zapisat (" + d / "zablokovane/data" + "): ", 0), 0u)
      << r.error().text();
}

namespace {
// Returns the permission bits, or 01000 when stat fails. That value lies outside 0777, so a
// missing file never equals an expected mode.
unsigned Mod(const std::string& cesta) {
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) return 01000;  // not there
  return st.st_mode & 0777;
}
}  // namespace

// Preparation leaves the data folder and the store's files readable by their owner only.
TEST(Cesty, TheDataFolderAndItsCallFilesBelongToTheOwnerAlone) {
  DocasnyPriecinok d;
  // A fresh installation: the folder and an empty store file are made
  // owner-only, so that SQLite's -wal and -shm are born so too.
  Config novy;
  novy.DataDir = d / "novy/data";
  ASSERT_TRUE(PripravDatovyPriecinok(novy, d / "ziadne-vzory"));
  // A new data folder is 0700, and the store file is created empty with mode 0600.
  EXPECT_EQ(Mod(d / "novy/data"), 0700u);
  EXPECT_EQ(Mod(CestaDatabazy(novy)), 0600u);
  EXPECT_EQ(test::Precitaj(CestaDatabazy(novy)), "");
  {
    // Opening the store creates its -wal and -shm files next to it, and both must also come out
    // 0600.
    auto store = OpenStore(CestaDatabazy(novy));
    ASSERT_TRUE(store) << store.error().text();
    for (const char* s : {"brevlin.db", "brevlin.db-wal", "brevlin.db-shm"}) {
      EXPECT_EQ(Mod(d / (std::string("novy/data/") + s)), 0600u) << s;
    }
  }

  // What an older version left readable is narrowed; what the owner made
  // narrower stays, and a file that is not the store's is not touched.
  Config stary;
  // The raw SMDR log lives outside the data folder, yet its mode is still narrowed along with the
  // store files.
  stary.DataDir = d / "stary/data";
  stary.SMDR.SurovyLog = d / "inde/smdr.log";
  stary.ThreeCXCDR.SurovyLog = d / "stary/data/3cx-cdr-neprecitane.log";
  // Each row gives a path, the mode set before preparation and the mode expected after it. The
  // 0400 log shows that a narrower mode is kept, and straz.json shows that unrelated files stay
  // 0644.
  struct Subor {
    std::string cesta;
    unsigned pred, po;
  } subory[] = {
      {"stary/data", 0755, 0700},
      {"stary/data/brevlin.db", 0644, 0600},
      {"stary/data/brevlin.db-wal", 0664, 0600},
      {"stary/data/brevlin.db-shm", 0644, 0600},
      {"stary/data/logy", 0750, 0700},
      {"stary/data/logy/brevlin-2026-01-02.log", 0640, 0600},
      {"stary/data/logy/brevlin-2026-01-03.log", 0400, 0400},
      {"stary/data/3cx-cdr-neprecitane.log", 0644, 0600},
      {"inde/smdr.log", 0666, 0600},
      {"stary/data/straz.json", 0644, 0644},
  };
  ASSERT_TRUE(VytvorPriecinky(d / "stary/data/logy"));
  ASSERT_TRUE(VytvorPriecinky(d / "inde"));
  for (const Subor& s : subory) {
    // Rows that are not already folders are created as empty files. The folders made above already
    // exist and are skipped.
    if (!Existuje(d / s.cesta)) test::Zapis(d / s.cesta, "");
  }
  // Modes are set only after every entry exists.
  for (const Subor& s : subory) ASSERT_EQ(::chmod((d / s.cesta).c_str(), s.pred), 0) << s.cesta;
  ASSERT_TRUE(PripravDatovyPriecinok(stary, d / "ziadne-vzory"));
  for (const Subor& s : subory) EXPECT_EQ(Mod(d / s.cesta), s.po) << s.cesta;
}

// PriecinokDat is XDG_DATA_HOME followed by "/Brevlin" when the variable is set, and otherwise
// HOME followed by "/.local/share/Brevlin".
TEST(Cesty, DataHomeFollowsTheUserFolders) {
  // Keeps the caller's value, or an empty text when the variable is unset, so it can be set back
  // at the end.
  std::string stare = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", "/srv/zdielane", 1);
  EXPECT_EQ(PriecinokDat(), "/srv/zdielane/Brevlin");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(PriecinokDat(), std::string(getenv("HOME")) + "/.local/share/Brevlin");
  setenv("XDG_DATA_HOME", stare.c_str(), 1);
  // The program folder resolves to a real path, not the bare ".".
  EXPECT_NE(PriecinokProgramu(), ".");
}
