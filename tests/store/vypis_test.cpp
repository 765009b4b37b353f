// The selection read piece by piece (the export's): call for call the list
// that QueryCalls reads at once, whatever order ties and odd values leave,
// and fixed at its opening while the store changes between the pieces.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hovory.h"
#include "store/dotazy.h"

namespace brevlin::test {
namespace {

CallFilter Marec() {
  CallFilter f;
  f.From = Kedy("2026-03-01T00:00:00+01:00");
  f.To = Kedy("2026-04-01T00:00:00+02:00");
  f.Limit = 1000000;
  return f;
}

std::string Riadok(const Call& c) {
  return fmt::format("{} {} {} {} {} {:.17g} {} {} {}", c.ID, c.UniqueID, c.Start.Unix(), c.Zaznamov, c.Duration,
                     c.Cost, c.BillSec, c.Src, c.Sukromny);
}

class Vypis : public SkladTest {
protected:
  // Every call of the read, in pieces of `n`.
  std::vector<std::string> Precitaj(const CallFilter& f, std::size_t n) {
    std::vector<std::string> v;
    auto vypis = store->OtvorVypis(f);
    EXPECT_TRUE(vypis.has_value()) << (vypis ? "" : vypis.error().text());
    if (!vypis) return v;
    std::vector<Call> kus;
    for (;;) {
      auto r = (*vypis)->Dalsie(n, kus);
      EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
      if (!r || kus.empty()) break;
      for (const Call& c : kus) v.push_back(Riadok(c));
    }
    return v;
  }
  std::vector<std::string> Naraz(const CallFilter& f) {
    StranaHovorov s = store->QueryCalls(f);
    EXPECT_FALSE(s.chyba);
    std::vector<std::string> v;
    for (const Call& c : s.hodnota.hovory) v.push_back(Riadok(c));
    return v;
  }
};

// Three legs in every second, linked calls among them, legs of one call
// alike in score, a NULL billsec, start times in another text form, costs
// whose sum depends on the order added; legs scattered by extension so that
// a piece's row ids are far apart.
TEST_F(Vypis, EveryReadIsTheListCallForCall) {
  std::vector<Call> h;
  for (int i = 0; i < 3000; ++i) {
    Call c =
        Hovor({.uid = "h" + std::to_string(i), .ext = std::to_string(100 + i % 11), .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy((i / 3) * 41);
    c.Direction = i % 3 == 0 ? "out" : (i % 3 == 1 ? "in" : "internal");
    if (i % 4 != 0) c.LinkedID = "L" + std::to_string((i * 7) % 900);
    if (i % 13 == 0) c.Ext = "";
    c.Status = i % 5 == 0 ? "ANSWERED" : "NO ANSWER";
    c.BillSec = i % 6 == 0 ? 40 : (i * 7) % 300;
    c.Duration = c.BillSec + 5;
    c.Cost = 0.1 * (i % 10) + 0.0001 * (i % 7);
    c.Sukromny = i % 17 == 0;
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  SQL("UPDATE calls SET billsec = NULL WHERE id % 29 = 0");
  SQL("UPDATE calls SET start_time = replace(replace(start_time, 'T', ' '), 'Z', '') WHERE id % 31 = 0");
  SQL("UPDATE calls SET deleted_at = '2026-03-20T00:00:00Z' WHERE id % 37 = 0");
  struct Pripad {
    const char* popis;
    bool zoskupit, prepojene;
    std::string ext, smer;
    std::int64_t limit, offset;
  } pripady[] = {
      {"legs", false, false, "", "", 1000000, 0},
      {"incoming legs grouped", true, false, "", "", 1000000, 0},
      {"linked legs grouped", true, true, "", "", 1000000, 0},
      {"one extension", true, true, "104", "", 1000000, 0},
      {"incoming, far apart", true, true, "", "in", 1000000, 0},
      {"offset and limit", true, true, "", "", 2500, 333},
      {"legs, offset and limit", false, false, "", "", 2100, 120},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.popis);
    CallFilter f = Marec();
    f.Zoskupit = p.zoskupit;
    f.ZoskupitPrepojene = p.prepojene;
    f.Ext = p.ext;
    f.Direction = p.smer;
    f.BezKlapiek = {"107"};
    f.Limit = p.limit;
    f.Offset = p.offset;
    const auto naraz = Naraz(f);
    ASSERT_GT(naraz.size(), 40u);
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{500}}) EXPECT_EQ(Precitaj(f, n), naraz) << n;
    // A range of more legs than the export's own pass holds is grouped by
    // the one statement.
    const std::int64_t najviac = dotazy::najviacNohVypisu;
    dotazy::najviacNohVypisu = 10;
    EXPECT_EQ(Precitaj(f, 500), naraz);
    dotazy::najviacNohVypisu = najviac;
  }
}

// Opening fixes the calls and their sums: calls stored later, legs added
// to a call, edits and removals between the pieces do not change which
// calls come or what a call adds up to; a call removed is left out. So
// too for a selection kept in a table.
class VypisOtvorenia : public Vypis, public ::testing::WithParamInterface<std::int64_t> {
protected:
  void SetUp() override {
    Vypis::SetUp();
    najviac_ = dotazy::najviacNohVypisu;
    dotazy::najviacNohVypisu = GetParam();
  }
  void TearDown() override { dotazy::najviacNohVypisu = najviac_; }

private:
  std::int64_t najviac_ = 0;
};
INSTANTIATE_TEST_SUITE_P(VPamatiAjVTabulke, VypisOtvorenia, ::testing::Values(dotazy::najviacNohVypisu, 10));

TEST_P(VypisOtvorenia, TheCallsAreThoseOfItsOpening) {
  std::vector<Call> h;
  for (int i = 0; i < 40; ++i) {
    Call c = Hovor({.uid = "h" + std::to_string(i), .ext = "100", .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy(i * 60);
    c.LinkedID = "L" + std::to_string(i / 2);
    c.Cost = 0.25;
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  CallFilter f = Marec();
  f.Zoskupit = f.ZoskupitPrepojene = true;
  const auto pred = Naraz(f);
  ASSERT_EQ(pred.size(), 20u);
  auto vypis = store->OtvorVypis(f);
  ASSERT_TRUE(vypis.has_value());
  EXPECT_EQ((*vypis)->Pocet(), 20u);
  std::vector<Call> kus;
  ASSERT_TRUE((*vypis)->Dalsie(5, kus).has_value());
  ASSERT_EQ(kus.size(), 5u);
  std::vector<std::string> precitane;
  for (const Call& c : kus) precitane.push_back(Riadok(c));

  // A new call, a further leg of an older call, and a call gone.
  Call novy = Hovor({.uid = "novy", .ext = "100", .start = "2026-03-02T09:00:30Z"});
  Call dalsiaNoha = Hovor({.uid = "noha", .ext = "100", .start = "2026-03-02T08:01:30Z"});
  dalsiaNoha.LinkedID = "L0";
  dalsiaNoha.Cost = 9;
  ASSERT_FALSE(store->InsertCalls(std::vector<Call>{novy, dalsiaNoha}).chyba);
  SQL("DELETE FROM calls WHERE linked_id = 'L3'");
  for (;;) {
    ASSERT_TRUE((*vypis)->Dalsie(5, kus).has_value());
    if (kus.empty()) break;
    for (const Call& c : kus) precitane.push_back(Riadok(c));
  }
  std::vector<std::string> ocakavane = pred;
  // L3 is the 17th newest call (L19 the newest).
  ocakavane.erase(ocakavane.begin() + 16);
  EXPECT_EQ(precitane, ocakavane);
  EXPECT_EQ((*vypis)->Citani(), 4);
}

// Selections of large ranges side by side, read in turns, each give their
// own calls from tables of their own, and leave no table behind.
TEST_F(Vypis, LargeSelectionsSideBySideKeepTheirOwnTablesAndLeaveNone) {
  std::vector<Call> h;
  for (int i = 0; i < 60; ++i) {
    Call c = Hovor({.uid = "h" + std::to_string(i), .ext = "100", .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy(i * 60);
    if (i % 3 != 0) c.LinkedID = "L" + std::to_string(i / 3);
    c.Cost = 0.1 * (i % 4);
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  const std::int64_t najviac = dotazy::najviacNohVypisu;
  dotazy::najviacNohVypisu = 10;
  CallFilter skupiny = Marec();
  skupiny.Zoskupit = skupiny.ZoskupitPrepojene = true;
  CallFilter nohy = Marec();
  nohy.Offset = 7;
  const auto ocakavaneSkupiny = Naraz(skupiny), ocakavaneNohy = Naraz(nohy);
  ASSERT_EQ(ocakavaneSkupiny.size(), 40u);
  ASSERT_EQ(ocakavaneNohy.size(), 53u);
  {
    auto a = store->OtvorVypis(skupiny);
    auto b = store->OtvorVypis(nohy);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ((*a)->Pocet(), 40u);
    EXPECT_EQ((*b)->Pocet(), 53u);
    EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'table'"), "2");
    std::vector<std::string> zA, zB;
    std::vector<Call> kus;
    for (bool dalej = true; dalej;) {
      dalej = false;
      for (auto [v, z] : {std::pair{a->get(), &zA}, std::pair{b->get(), &zB}}) {
        ASSERT_TRUE(v->Dalsie(4, kus).has_value());
        for (const Call& c : kus) z->push_back(Riadok(c));
        dalej = dalej || !kus.empty();
      }
    }
    EXPECT_EQ(zA, ocakavaneSkupiny);
    EXPECT_EQ(zB, ocakavaneNohy);
  }
  EXPECT_EQ(Hodnota("SELECT COUNT(*) FROM sqlite_temp_master"), "0");
  dotazy::najviacNohVypisu = najviac;
}

}  // namespace
}  // namespace brevlin::test
