// The memory of verified logins: keys that tell every login apart, a
// bounded number of entries, and the time an entry counts.
#include "web/server/pamat_prihlaseni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pomocky.h"
#include "web/klient.h"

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
  // Every entry was used at `teraz`: it counts for kTrvanie from then, and
  // is forgotten after it.
  EXPECT_TRUE(p.Pozna(kluce[5], teraz + PamatPrihlaseni::kTrvanie - 1s));
  EXPECT_FALSE(p.Pozna(kluce[6], teraz + PamatPrihlaseni::kTrvanie));
  EXPECT_EQ(p.Pocet(), PamatPrihlaseni::kMaxZaznamov - 1);
}

TEST(PamatPrihlaseni, ALoginInUseStaysRememberedOneLeftAloneIsForgotten) {
  PamatPrihlaseni p;
  PamatPrihlaseni::Okamih t{};
  t += 1000h;
  auto k = p.KlucPrihlasenia("spravca", "hash", "spravca", "heslo");
  ASSERT_TRUE(k);
  p.Zapamataj(*k, t);
  // Used every four minutes for an hour, long past five minutes from the check.
  for (auto u = 4min; u <= 60min; u += 4min) ASSERT_TRUE(p.Pozna(*k, t + u)) << u.count();
  // Then left alone: known until five minutes after the last use.
  EXPECT_TRUE(p.Pozna(*k, t + 60min + PamatPrihlaseni::kTrvanie - 1s));
  EXPECT_FALSE(p.Pozna(*k, t + 60min + 2 * PamatPrihlaseni::kTrvanie - 1s));
  EXPECT_EQ(p.Pocet(), 0u);
}

TEST(PamatPrihlaseni, RequestsWithOneLoginWaitForItsOneCheckAndShareTheOutcome) {
  struct Pripad {
    const char* co;
    std::optional<bool> vysledok;  // of the first request's check
    PamatPrihlaseni::Stav ostatni;
  } pripady[] = {
      {"verified", true, PamatPrihlaseni::Stav::Overene},
      {"found wrong", false, PamatPrihlaseni::Stav::Zamietnute},
      // Refused before its check: one of the waiting checks it, the rest wait for that one.
      {"not checked", std::nullopt, PamatPrihlaseni::Stav::Overene},
  };
  constexpr int kCakajucich = 5;
  for (const auto& c : pripady) {
    PamatPrihlaseni p;
    auto hodiny = [] { return PamatPrihlaseni::Okamih{} + 1000h; };
    auto k = p.KlucPrihlasenia("spravca", "hash", "spravca", "heslo");
    ASSERT_TRUE(k);
    ASSERT_EQ(p.Zacni(*k, hodiny), PamatPrihlaseni::Stav::Overit) << c.co;
    // Another login is not held up by this one's check.
    auto ina = p.KlucPrihlasenia("spravca", "hash", "spravca", "ine");
    ASSERT_TRUE(ina);
    EXPECT_EQ(p.Zacni(*ina, hodiny), PamatPrihlaseni::Stav::Overit) << c.co;
    p.Skonci(*ina, false, hodiny());

    std::mutex mu;
    std::vector<PamatPrihlaseni::Stav> stavy;
    std::atomic<int> overujucich{0};
    {
      std::vector<std::jthread> vlakna;
      for (int i = 0; i < kCakajucich; ++i) {
        vlakna.emplace_back([&] {
          auto s = p.Zacni(*k, hodiny);
          if (s == PamatPrihlaseni::Stav::Overit) {
            // The one that checks it after a refusal finds it right.
            ++overujucich;
            p.Skonci(*k, true, hodiny());
          }
          std::lock_guard<std::mutex> g(mu);
          stavy.push_back(s);
        });
      }
      test::CakajNa([&] { return p.Cakajucich() >= kCakajucich; }, "the waiting checks");
      ASSERT_EQ(p.Cakajucich(), kCakajucich) << c.co;
      {
        std::lock_guard<std::mutex> g(mu);
        EXPECT_TRUE(stavy.empty()) << c.co;
      }
      p.Skonci(*k, c.vysledok, hodiny());
    }
    EXPECT_EQ(overujucich.load(), c.vysledok ? 0 : 1) << c.co;
    std::size_t ostatnych = std::count(stavy.begin(), stavy.end(), c.ostatni);
    EXPECT_EQ(ostatnych, static_cast<std::size_t>(kCakajucich - overujucich.load())) << c.co;
    EXPECT_EQ(p.Cakajucich(), 0) << c.co;
    EXPECT_EQ(p.Pozna(*k, hodiny()), c.ostatni == PamatPrihlaseni::Stav::Overene) << c.co;
  }
}

}  // namespace
}  // namespace brevlin
