// The edits with more ids than one statement may bind: the same legs
// change, each counted once, as with a short list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "hovory.h"

namespace brevlin::test {
namespace {

class UpravyVelkehoZoznamu : public SkladTest, public ::testing::WithParamInterface<int> {};

// Ten linked calls of three legs and five single legs; the list names one
// leg of each linked call twice, far apart, plus unknown ids.
TEST_P(UpravyVelkehoZoznamu, EveryLegOnceLinkedOnesIncluded) {
  std::vector<Call> v;
  for (int i = 0; i < 10; ++i) {
    for (int n = 0; n < 3; ++n) {
      Call c = Hovor({.uid = "L" + std::to_string(i) + "-" + std::to_string(n),
                      .ext = "100",
                      .start = "2026-03-10T09:0" + std::to_string(i) + ":0" + std::to_string(n) + "+01:00"});
      c.LinkedID = "L" + std::to_string(i);
      v.push_back(c);
    }
  }
  for (int i = 0; i < 5; ++i) {
    v.push_back(Hovor(
        {.uid = "S" + std::to_string(i), .ext = "100", .start = "2026-03-11T10:0" + std::to_string(i) + ":00+01:00"}));
  }
  Vloz(v);
  if (GetParam() > 0) {
    store->Pouzi([&](Spojenie& db) { return sqlite3_limit(db.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, GetParam()); });
  }
  auto id = [&](const std::string& uid) {
    return std::stoll(Hodnota("SELECT id FROM calls WHERE unique_id='" + uid + "'"));
  };

  CallFilter f;
  f.From = test::Kedy("2026-03-01T00:00:00+01:00");
  f.To = test::Kedy("2026-04-01T00:00:00+02:00");
  for (int i = 0; i < 10; ++i) f.IDs.push_back(id("L" + std::to_string(i) + "-1"));
  for (std::int64_t x = 100000; x < 100100; ++x) f.IDs.push_back(x);
  for (int i = 0; i < 10; ++i) f.IDs.push_back(id("L" + std::to_string(i) + "-2"));
  for (int i = 0; i < 3; ++i) f.IDs.push_back(id("S" + std::to_string(i)));

  EXPECT_EQ(Ok(store->OznacSukromne(f, "eva", true)), 33);
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM calls WHERE private = 1 AND private_by = 'eva'"), "33");
  EXPECT_EQ(Ok(store->ZmazHovory(f, "eva")), 33);
  EXPECT_EQ(Ok(store->ZmazHovory(f, "eva")), 0);
  EXPECT_EQ(Hodnota("SELECT group_concat(unique_id) FROM calls WHERE deleted_at IS NULL"), "S3,S4");
  // The other conditions still apply to the chosen ids.
  CallFilter jedenDen = f;
  jedenDen.To = test::Kedy("2026-03-11T00:00:00+01:00");
  EXPECT_EQ(Ok(store->ObnovHovory(jedenDen)), 30);
  EXPECT_EQ(Ok(store->ObnovHovory(f)), 3);
  EXPECT_FALSE(VTransakcii());
}

// 0: the default bound; 20: far fewer than the list holds.
INSTANTIATE_TEST_SUITE_P(Hranice, UpravyVelkehoZoznamu, ::testing::Values(0, 20));

}  // namespace
}  // namespace brevlin::test
