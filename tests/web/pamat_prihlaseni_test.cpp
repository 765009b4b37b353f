// The memory of verified logins: keys that tell every login apart, a
// bounded number of entries, and the time an entry counts.
#include "web/pamat_prihlaseni.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlin {
namespace {

using namespace std::chrono_literals;

TEST(PamatPrihlaseni, KeysTellLoginsApartAndHoldNoCredentials) {
  PamatPrihlaseni p;
  auto k = p.KlucPrihlasenia("spravca", "hash", "spravca", "heslo");
  ASSERT_TRUE(k);
  EXPECT_EQ(p.KlucPrihlasenia("spravca", "hash", "spravca", "heslo"), k);
  // A boundary moved between the parts, another configured password, another name.
  EXPECT_NE(p.KlucPrihlasenia("spravca", "hash", "spravcah", "eslo"), k);
  EXPECT_NE(p.KlucPrihlasenia("spravca", "hash2", "spravca", "heslo"), k);
  EXPECT_NE(p.KlucPrihlasenia("admin", "hash", "spravca", "heslo"), k);
  // Another process draws another key.
  PamatPrihlaseni ina;
  EXPECT_NE(ina.KlucPrihlasenia("spravca", "hash", "spravca", "heslo"), k);
  std::string bajty(k->begin(), k->end());
  EXPECT_EQ(bajty.find("heslo"), std::string::npos);
}

TEST(PamatPrihlaseni, BoundedTheLongestKnownGoesFirst) {
  PamatPrihlaseni p;
  PamatPrihlaseni::Okamih t{};
  t += 1000h;
  std::vector<PamatPrihlaseni::Kluc> kluce;
  for (std::size_t i = 0; i < PamatPrihlaseni::kMaxZaznamov + 5; ++i) {
    auto k = p.KlucPrihlasenia("spravca", "hash", "spravca", "heslo" + std::to_string(i));
    ASSERT_TRUE(k);
    kluce.push_back(*k);
    p.Zapamataj(*k, t + std::chrono::seconds(i));
  }
  EXPECT_EQ(p.Pocet(), PamatPrihlaseni::kMaxZaznamov);
  auto teraz = t + std::chrono::seconds(60);
  for (std::size_t i = 0; i < kluce.size(); ++i) EXPECT_EQ(p.Pozna(kluce[i], teraz), i >= 5) << i;
  // An entry counts for kTrvanie from its check, and is forgotten after it.
  EXPECT_TRUE(p.Pozna(kluce[5], t + 5s + PamatPrihlaseni::kTrvanie - 1s));
  EXPECT_FALSE(p.Pozna(kluce[5], t + 5s + PamatPrihlaseni::kTrvanie));
  EXPECT_EQ(p.Pocet(), PamatPrihlaseni::kMaxZaznamov - 1);
}

}  // namespace
}  // namespace brevlin
