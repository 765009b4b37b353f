/*
 * Tests of password storage and login: ZahashujHeslo makes a text of the form
 * "pbkdf2-sha256:count:salt:key", OverHeslo checks a typed password against such a text or, when
 * the text is not a hash, against a readable password compared exactly, JeHash tells the two forms
 * apart, and OverPrihlasenie checks user and password together against the configured pair.
 */
#include "web/heslo.h"

#include <gtest/gtest.h>

#include <string>

#include "base/retazce.h"

namespace brevlin {
namespace {

TEST(Heslo, ANewHashHasItsFormAndVerifiesOnlyItsOwnPassword) {
  auto h = ZahashujHeslo("Tajne-heslo.1");
  ASSERT_TRUE(h) << h.error().text();
  // 14 bytes of prefix, "210000:" (7), a 22-character salt, a colon and a 43-character key make
  // 87; unpadded base64 of 22 and 43 characters holds 16 and 32 bytes.
  EXPECT_EQ(h->size(), 87u);
  EXPECT_TRUE(ZacinaNa(*h, "pbkdf2-sha256:210000:"));
  auto polia = Rozdel(*h, ':');
  ASSERT_EQ(polia.size(), 4u);
  EXPECT_EQ(polia[2].size(), 22u);
  EXPECT_EQ(polia[3].size(), 43u);
  // Salt and key are base64 without padding, so no '=' appears.
  EXPECT_EQ(h->find('='), std::string::npos);
  EXPECT_TRUE(JeHash(*h));
  EXPECT_TRUE(OverHeslo(*h, "Tajne-heslo.1"));
  EXPECT_FALSE(OverHeslo(*h, "Tajne-heslo.2"));
  EXPECT_FALSE(OverHeslo(*h, ""));
  // Two hashes of one password differ in their salt.
  auto h2 = ZahashujHeslo("Tajne-heslo.1");
  ASSERT_TRUE(h2);
  EXPECT_NE(*h, *h2);
}

// The count is read back from the hash text itself, so a hash made with 1000 rounds still
// verifies.
TEST(Heslo, AnotherIterationCountIsVerifiedWithThatCount) {
  auto h = ZahashujHeslo("heslo", 1000);
  ASSERT_TRUE(h);
  EXPECT_TRUE(ZacinaNa(*h, "pbkdf2-sha256:1000:"));
  EXPECT_TRUE(OverHeslo(*h, "heslo"));
  EXPECT_FALSE(OverHeslo(*h, "Heslo"));
}

// A published vector: PBKDF2-HMAC-SHA256("password", "salt", 1 round, 32 bytes)
// = 120fb6cf..., in the stored form (salt "salt" = "c2FsdA").
TEST(Heslo, AKnownPbkdf2Vector) {
  std::string h = "pbkdf2-sha256:1:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs";
  EXPECT_TRUE(OverHeslo(h, "password"));
  EXPECT_FALSE(OverHeslo(h, "passwore"));
  // A key cut short checks only as many bytes as it has.
  EXPECT_TRUE(OverHeslo("pbkdf2-sha256:1:c2FsdA:Eg+2z/w", "password"));
}

TEST(Heslo, AnUnreadableHashAcceptsNothing) {
  const std::string dobry = "pbkdf2-sha256:1:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs";
  struct Pripad {
    std::string ulozene;
    std::string zadane;
  } pripady[] = {
      {"pbkdf2-sha256:", "pbkdf2-sha256:"},
      {"pbkdf2-sha256:1000", "pbkdf2-sha256:1000"},
      {"pbkdf2-sha256:1000", "1000"},
      {"pbkdf2-sha256:1:c2FsdA", "password"},
      {dobry + ":x", "password"},
      {"pbkdf2-sha256:0:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "password"},
      {"pbkdf2-sha256:-1:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "password"},
      {"pbkdf2-sha256:x:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "password"},
      {"pbkdf2-sha256:1:c2Fsd*:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "password"},
      {"pbkdf2-sha256:1:c2FsdA==:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "password"},
      {"pbkdf2-sha256:1:c2FsdA:", "password"},
      {"pbkdf2-sha256:1:c2FsdA:E", "password"},
      {"", ""},
  };
  // Each case breaks the form in one way: missing or extra fields, a count of zero, negative or
  // not a number, a salt with a foreign or padding character, or an empty or one-character key;
  // each must refuse.
  for (const auto& p : pripady) {
    EXPECT_FALSE(OverHeslo(p.ulozene, p.zadane)) << p.ulozene;
  }
  // The well-formed hash still accepts, so the refusals above come from the form alone.
  EXPECT_TRUE(OverHeslo(dobry, "password"));
}

TEST(Heslo, AReadablePasswordMatchesOnlyExactly) {
  EXPECT_TRUE(OverHeslo("Kamen7", "Kamen7"));
  EXPECT_FALSE(OverHeslo("Kamen7", "Kamen"));
  EXPECT_FALSE(OverHeslo("Kamen7", "kamen7"));
  EXPECT_FALSE(OverHeslo("Kamen7", "Kamen77"));
  // An empty stored password refuses even an empty one.
  EXPECT_FALSE(OverHeslo("", ""));
  EXPECT_FALSE(JeHash("Kamen7"));
  // The prefix is matched with its case, so upper case reads as a plain password.
  EXPECT_FALSE(JeHash("PBKDF2-SHA256:1:a:b"));
}

TEST(Heslo, LoginChecksTheUserAndThePassword) {
  struct Pripad {
    std::string nastaveneMeno, nastaveneHeslo, meno, heslo;
    bool ok;
  } pripady[] = {
      {"", "tajne", "admin", "tajne", true},
      {"", "tajne", "Admin", "tajne", false},
      {"", "tajne", "", "tajne", false},
      {"spravca", "tajne", "spravca", "tajne", true},
      {"spravca", "tajne", "admin", "tajne", false},
      {"spravca", "tajne", "spravca", "tajn", false},
      {"spravca", "", "spravca", "", false},
      {"spravca", "pbkdf2-sha256:1:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "spravca", "password", true},
      {"spravca", "pbkdf2-sha256:1:c2FsdA:Eg+2z/z4syxD5yJSVsT4N6hlSMkszDVICAWYfLcL4Xs", "spravc", "password", false},
  };
  // Per the cases, an empty configured user stands for "admin", and an empty configured password
  // refuses every login.
  for (const auto& p : pripady) {
    EXPECT_EQ(OverPrihlasenie(p.nastaveneMeno, p.nastaveneHeslo, p.meno, p.heslo), p.ok)
        << p.nastaveneMeno << "/" << p.meno << "/" << p.heslo;
  }
}

}  // namespace
}  // namespace brevlin
