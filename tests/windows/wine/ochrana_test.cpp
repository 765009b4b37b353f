// Protected secrets through the system's data protection (DPAPI).
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "core/secret.h"
#include "windows/platforma.h"

namespace brevlin {
namespace {

TEST(ProtectedSecret, RoundTripsThroughTheDataProtectionService) {
  for (const std::string& plain :
       std::vector<std::string>{"heslo", "x", "dlhé heslo s diakritikou a \"úvodzovkami\"", std::string("a\0b", 3)}) {
    auto z = EncryptSecret(plain);
    ASSERT_TRUE(z.has_value()) << z.error().text();
    EXPECT_EQ(z->substr(0, 6), "dpapi:");
    EXPECT_NE(*z, "dpapi:" + Base64(plain)) << "the stored form is not the readable bytes";
    auto d = DecryptSecret(*z);
    ASSERT_TRUE(d.has_value()) << d.error().text();
    EXPECT_EQ(*d, plain);
  }
}

TEST(ProtectedSecret, BlobMadeWithOtherEntropyOrTamperedIsRefusedWithTheSystemsMessage) {
  auto cudzi = platforma::ChranData("heslo", "ina-entropia");
  ASSERT_TRUE(cudzi.has_value()) << cudzi.error().text();
  auto zly = *platforma::ChranData("heslo", "mevlor-kx-tajne-q7-zeb");
  zly.back() = static_cast<char>(zly.back() ^ 0x55);  // the signature at its end
  for (const std::string& blob : {*cudzi, zly, std::string("nie je blob")}) {
    auto d = DecryptSecret("dpapi:" + Base64(blob));
    ASSERT_FALSE(d.has_value()) << "blob of " << blob.size() << " bytes: " << Base64(blob);
    const std::string& t = d.error().text();
    EXPECT_EQ(t.rfind("heslo sa nepodarilo desifrovat (", 0), 0u) << t;
    EXPECT_NE(t.find(") - zasifrovane bolo pod inym pouzivatelskym uctom alebo na inom pocitaci"), std::string::npos);
    // The parentheses hold the system's own text, not nothing.
    EXPECT_GT(t.find(')'), std::string("heslo sa nepodarilo desifrovat (").size()) << t;
  }
}

TEST(ProtectedSecret, ReadableValuesAndBadBase64NeverReachTheSystem) {
  EXPECT_EQ(*DecryptSecret("citatelne"), "citatelne");
  EXPECT_EQ(*DecryptSecret("DPAPI:abc"), "DPAPI:abc");
  auto zly = DecryptSecret("dpapi:***");
  ASSERT_FALSE(zly.has_value());
  EXPECT_EQ(zly.error().text(), "zasifrovane heslo ma chybny format (base64)");
}

}  // namespace
}  // namespace brevlin
