// The import with the real per-trunk rating and privacy settings: numbers in
// the national form of the trunk's plan, help-line prefixes written in any
// form found, answered outgoing calls priced by the list.
#include "core/import.h"

#include <gtest/gtest.h>

#include "billing/rating.h"
#include "core/collector.h"
#include "hovor.h"
#include "pomocky.h"
#include "security/sukromie.h"

using namespace brevlin;
using brevlin::test::DocasnyPriecinok;
using brevlin::test::Hovor;

namespace {

// Collector that hands the import a fixed batch of calls; Fetch ignores the time it is given and
// returns a copy of the same list each time.
class Davky : public Collector {
public:
  explicit Davky(std::vector<Call> h) : h_(std::move(h)) {}
  Vysledok<std::vector<Call>> Fetch(const Cas&) override { return h_; }
  std::string Name() const override { return "davky"; }

private:
  std::vector<Call> h_;
};

TEST(ImportSCennikomASukromim, NormalisesDropsHelpLinesAndPrices) {
  DocasnyPriecinok dir;
  // Price list: numbers starting 09 cost 0,10 per minute, billed in 60-second steps, and the empty
  // prefix catches every other number at 0,50.
  test::Zapis(dir / "cennik.csv",
              "# plan: sk\nprefix;nazov;operator;cena_za_minutu;poplatok_za_hovor;prvy_interval;dalsi_interval\n"
              "09;Mobilne siete;;0,10;0;60;60\n;Ostatne;;0,50;0;60;60\n");
  auto def = LoadPricelist(dir / "cennik.csv");
  ASSERT_TRUE(def) << def.error().text();
  Config cfg = defaultConfig();
  cfg.Trunks["O2"].Operator = "O2 Slovakia";
  // Trunk O2 gets its operator name from cfg, and that name is what the test later expects on the
  // stored outgoing call.
  auto rating = NewTrunkRating(cfg, std::make_shared<const Rater>(std::move(*def)));
  ASSERT_TRUE(rating) << rating.error().text();
  SukromieConfig s;
  // Help-line prefixes are given in two forms; the test expects t:2 (from 116111) and t:3 (to
  // 00421800…, the +421800 prefix written with 00) to be dropped.
  s.LinkyPomoci = {"116111", "+421800"};
  auto sukromie = NoveSukromie(s, nullptr);
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();

  Davky k({Hovor({.uid = "t:1",
                  .ext = "201",
                  .start = Cas::ZLokalnehoDatumu({2026, 5, 20, 9, 0, 0}),
                  .billsec = 120,
                  .duration = 130,
                  .trunk = "O2",
                  .dst = "+421903123456"}),
           Hovor({.uid = "t:2",
                  .start = Cas::ZLokalnehoDatumu({2026, 5, 20, 9, 0, 0}),
                  .billsec = 120,
                  .duration = 130,
                  .trunk = "O2",
                  .direction = "in",
                  .src = "116111",
                  .dst = "201"}),
           Hovor({.uid = "t:3",
                  .ext = "202",
                  .start = Cas::ZLokalnehoDatumu({2026, 5, 20, 9, 0, 0}),
                  .billsec = 120,
                  .duration = 130,
                  .trunk = "O2",
                  .dst = "00421800123456"}),
           Hovor({.uid = "t:4",
                  .start = Cas::ZLokalnehoDatumu({2026, 5, 20, 9, 0, 0}),
                  .billsec = 120,
                  .duration = 130,
                  .trunk = "O2",
                  .direction = "in",
                  .src = "+421250101010",
                  .dst = "203"})});
  auto r = ImportCalls(**store, k, &*rating, cfg, sukromie.get());
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  // Only t:1 and t:4 should be stored; the two help-line calls are left out.
  EXPECT_EQ(r.hodnota.vlozenych, 2);

  CallFilter f;
  f.From = Cas::ZUnix(0, 0);
  // The range runs from the epoch to a far-off bound, so every test call falls inside it.
  f.To = Cas::ZUnix(4102444800, 0);
  auto ulozene = (*store)->QueryCalls(f).hodnota.hovory;
  ASSERT_EQ(ulozene.size(), 2u);
  for (const Call& c : ulozene) {
    if (c.UniqueID == "t:1") {
      // +421903123456 becomes the national form 0903123456, which then matches the 09 prefix.
      EXPECT_EQ(c.Dst, "0903123456");
      EXPECT_EQ(c.DstName, "Mobilne siete");
      EXPECT_EQ(c.Operator, "O2 Slovakia");
      // 120 billed seconds in 60-second steps make 2 minutes, and 2 × 0,10 gives 0.20; the
      // 130-second duration plays no part.
      EXPECT_DOUBLE_EQ(c.Cost, 0.20);
    } else {
      EXPECT_EQ(c.UniqueID, "t:4");
      // The +421 country code is replaced by the national leading 0.
      EXPECT_EQ(c.Src, "0250101010");
      EXPECT_EQ(c.DstName, "");  // incoming calls are not priced
      EXPECT_DOUBLE_EQ(c.Cost, 0);
    }
  }
}

}  // namespace
