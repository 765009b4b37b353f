#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "core/cesty.h"
#include "core/secret.h"
#include "pomocky.h"
#include "windows/platforma.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;

TEST(Secret, RoundTripUnderThisUsersKey) {
  auto z = EncryptSecret("heslo s diakritikou: žltý kôň");
  ASSERT_TRUE(z) << z.error().text();
  EXPECT_TRUE(IsEncrypted(*z));
  EXPECT_EQ(z->find("heslo"), std::string::npos);
  auto o = DecryptSecret(*z);
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(*o, "heslo s diakritikou: žltý kôň");
  // Each protection uses a fresh nonce.
  EXPECT_NE(*EncryptSecret("x"), *EncryptSecret("x"));

  std::string kluc = platforma::PouzivatelskyKonfiguracnyPriecinok() + "/Brevlin/ochrana-hesiel.kluc";
  struct stat st {};
  ASSERT_EQ(::stat(kluc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Secret, ReadableValuesPassThrough) {
  for (const char* v : {"", "heslo", "DPAPI:abc", "dpapi"}) {
    EXPECT_FALSE(IsEncrypted(v)) << v;
    auto o = DecryptSecret(v);
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, v);
  }
}

TEST(Secret, BrokenOrForeignBlobsFailWithTheirTexts) {
  auto zly = DecryptSecret("dpapi:nie je base64!");
  ASSERT_FALSE(zly);
  EXPECT_EQ(zly.error().text(), "zasifrovane heslo ma chybny format (base64)");

  auto z = EncryptSecret("tajne");
  ASSERT_TRUE(z);

  // Another user (another home, another key) cannot read it.
  DocasnyPriecinok iny;
  std::string stary = getenv("XDG_CONFIG_HOME");
  std::string staryDomov = getenv("HOME");
  setenv("HOME", iny.cesta().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (iny / ".config").c_str(), 1);
  ASSERT_TRUE(EncryptSecret("kluc druheho pouzivatela"));
  auto cudzi = DecryptSecret(*z);
  setenv("HOME", staryDomov.c_str(), 1);
  setenv("XDG_CONFIG_HOME", stary.c_str(), 1);
  ASSERT_FALSE(cudzi);
  const std::string zaciatok = "heslo sa nepodarilo desifrovat (";
  const std::string koniec = ") - zasifrovane bolo pod inym pouzivatelskym uctom alebo na inom pocitaci";
  EXPECT_EQ(cudzi.error().text().rfind(zaciatok, 0), 0u) << cudzi.error().text();
  EXPECT_EQ(cudzi.error().text().substr(cudzi.error().text().size() - koniec.size()), koniec);

  // A user without any key yet gets the same text.
  DocasnyPriecinok bez;
  setenv("HOME", bez.cesta().c_str(), 1);
  setenv("XDG_CONFIG_HOME", bez.cesta().c_str(), 1);
  auto bezKluca = DecryptSecret(*z);
  setenv("HOME", staryDomov.c_str(), 1);
  setenv("XDG_CONFIG_HOME", stary.c_str(), 1);
  ASSERT_FALSE(bezKluca);
  EXPECT_EQ(bezKluca.error().text().rfind(zaciatok, 0), 0u);

  // A changed byte or other bound-in entropy fails too.
  auto bajty = ZBase64(z->substr(6));
  ASSERT_TRUE(bajty);
  std::string zmeneny = *bajty;
  zmeneny[zmeneny.size() / 2] ^= 1;
  EXPECT_FALSE(DecryptSecret("dpapi:" + Base64(zmeneny)));
  EXPECT_FALSE(platforma::OdkryData(*bajty, "ina entropia"));
  EXPECT_TRUE(platforma::OdkryData(*bajty, "mevlor-kx-tajne-q7-zeb"));
}

// Runs `f` with HOME and XDG_CONFIG_HOME as given (nullptr: unset), then
// puts them back.
template <class F> void SProstredim(const char* domov, const char* konfiguracia, F f) {
  std::string h = getenv("HOME"), x = getenv("XDG_CONFIG_HOME");
  auto nastav = [](const char* meno, const char* hodnota) {
    if (hodnota == nullptr)
      unsetenv(meno);
    else
      setenv(meno, hodnota, 1);
  };
  nastav("HOME", domov);
  nastav("XDG_CONFIG_HOME", konfiguracia);
  f();
  setenv("HOME", h.c_str(), 1);
  setenv("XDG_CONFIG_HOME", x.c_str(), 1);
}

TEST(Secret, EveryCopyOfTheUserFindsTheSameKeyWhateverXdgConfigHomeSays) {
  DocasnyPriecinok d;
  std::string domov = d / "domov";
  ASSERT_EQ(::mkdir(domov.c_str(), 0700), 0);
  std::string zasifrovane;
  // Protected in a session that points its configuration folder elsewhere...
  SProstredim(domov.c_str(), (d / "sedenie").c_str(), [&] {
    auto z = EncryptSecret("tajne");
    ASSERT_TRUE(z) << z.error().text();
    zasifrovane = *z;
  });
  EXPECT_TRUE(Existuje(domov + "/.config/Brevlin/ochrana-hesiel.kluc"));
  EXPECT_FALSE(Existuje(d / "sedenie/Brevlin/ochrana-hesiel.kluc"));
  // ...and read by a cron copy that sets none.
  SProstredim(domov.c_str(), nullptr, [&] {
    auto o = DecryptSecret(zasifrovane);
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(*o, "tajne");
  });
}

TEST(Secret, AKeyAnOlderVersionMadeUnderXdgConfigHomeIsMovedToTheOnePlace) {
  DocasnyPriecinok d;
  std::string domov = d / "domov";
  ASSERT_EQ(::mkdir(domov.c_str(), 0700), 0);
  std::string stary = d / "sedenie/Brevlin";
  ASSERT_EQ(::mkdir((d / "sedenie").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(stary.c_str(), 0700), 0);
  // The old key, made where the session's XDG_CONFIG_HOME pointed.
  std::string kluc(32, 'k');
  test::Zapis(stary + "/ochrana-hesiel.kluc", kluc);
  std::string zasifrovane;
  SProstredim(domov.c_str(), (d / "sedenie").c_str(), [&] {
    auto z = platforma::ChranData("tajne", "e");
    ASSERT_TRUE(z) << z.error().text();
    zasifrovane = *z;
  });
  EXPECT_EQ(test::Precitaj(domov + "/.config/Brevlin/ochrana-hesiel.kluc"), kluc);
  struct stat st {};
  ASSERT_EQ(::stat((domov + "/.config/Brevlin/ochrana-hesiel.kluc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  SProstredim(domov.c_str(), nullptr, [&] {
    auto o = platforma::OdkryData(zasifrovane, "e");
    ASSERT_TRUE(o) << o.error().text();
    EXPECT_EQ(*o, "tajne");
  });
}
