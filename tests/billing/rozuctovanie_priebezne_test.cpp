#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include <fmt/format.h>

#include "billing/fakturacia.h"
#include "billing/porovnanie.h"
#include "fakturacia_pomocky.h"
#include "pomocky.h"

using namespace brevlin;
using brevlin::test::Adresar;
using brevlin::test::Hovor;
using brevlin::test::Kedy;

namespace {

// One call as handed over, every field to the last bit.
std::string Riadok(const HovorRozuctovania& c) {
  return fmt::format("{} {} {} {} {} {} {:a} {} {} {} {}", c.Ext, c.Start.Unix(), c.Direction, c.Dst, c.Status,
                     c.BillSec, c.Cost, c.Trunk, c.DstName, c.Sukromny, c.Zaznamov);
}

// The allocation of one part, the calls in the order they came, and how
// often the store began it: once when the calls came in the one pass,
// twice when it gave up and read again.
class Odber : public OdberRozuctovania {
public:
  Odber(const Config& cfg, const ExtNameStore& names) : r(cfg, names) {}
  void Zacni() override {
    ++zaciatkov;
    r.Zacni();
    poradie.clear();
  }
  void Pridaj(const HovorRozuctovania& c) override {
    r.Pridaj(c);
    poradie.push_back(Riadok(c));
  }
  ZberRozuctovania r;
  std::vector<std::string> poradie;
  int zaciatkov = 0;
};

// The calls of the allocation's own read in the order it walks them.
std::vector<std::string> Poradie(const std::vector<HovorRozuctovania>& hovory) {
  std::vector<std::string> v;
  for (const HovorRozuctovania* c : PoradieRozuctovania(hovory)) v.push_back(Riadok(*c));
  return v;
}

// Four days of a busy site: calls of their own and linked calls of one to
// four legs, some of whose legs ring an hour or two later (a transfer
// across the hour), many calls in the same seconds, legs without an
// extension, private legs; stored in three batches that split the legs of
// linked calls, then some deleted.
std::vector<Call> Dni() {
  std::mt19937 rng(4711);
  auto medzi = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const Cas od = Kedy("2026-03-09T00:00:00+01:00");
  std::vector<Call> v;
  const char* smery[] = {"in", "out", "internal"};
  for (int i = 0; i < 1500; ++i) {
    // Starts on whole half minutes: calls of one second are common.
    const std::int64_t start = od.Unix() + 30 * medzi(0, 4 * 24 * 120 - 1);
    const int nohy = medzi(0, 2) == 0 ? 1 : medzi(1, 4);
    const std::string linked = nohy == 1 && medzi(0, 1) == 0 ? "" : fmt::format("L{}", i);
    for (int n = 0; n < nohy; ++n) {
      const bool neskor = n > 0 && medzi(0, 9) == 0;
      const std::int64_t kedy = start + (neskor ? 3600 * medzi(1, 2) : 30 * medzi(0, 1));
      const bool prijaty = medzi(0, 3) != 0;
      const std::string smer = smery[medzi(0, 2)];
      Call c = Hovor({.uid = fmt::format("u{}-{}", i, n),
                      .ext = medzi(0, 15) == 0 ? "" : std::to_string(101 + medzi(0, 9)),
                      .start = Cas::ZUnix(kedy, 0),
                      .billsec = prijaty ? medzi(1, 400) : 0,
                      .cost = prijaty && smer == "out" ? medzi(1, 900) / 1000.0 : 0,
                      .dst_name = smer == "out" ? (medzi(0, 1) ? "Mobil" : "Pevna") : "",
                      .trunk = medzi(0, 1) ? "A" : "B",
                      .direction = smer,
                      .status = prijaty ? "ANSWERED" : "NO ANSWER",
                      .sukromny = medzi(0, 19) == 0,
                      .linked_id = linked});
      v.push_back(c);
    }
  }
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

Config Nastavenie() {
  Config c;
  c.RoundDecimals = 2;
  c.VATRate = 20;
  c.Trunks["A"].FreeMinutes = 300;
  c.Trunks["A"].MonthlyFee = 10;
  c.Predaj.Zapnute = true;
  c.Predaj.Predvolene = {.Sposob = "prirazka", .Percent = 15, .ZaMinutu = 0.01};
  return c;
}

std::string Json(const Rozuctovanie& r) { return nlohmann::ordered_json(r).dump(); }

}  // namespace

// Every allocation handed over during the read is the one of the calls that
// the established reads give: the allocation's own read (each sum to the
// last bit) and the call list's calls with the billing functions.
TEST(RozuctovaniePriebezne, EachPartIsTheAllocationOfTheCallListsCalls) {
  brevlin::test::DocasnyPriecinok dir;
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  const std::vector<Call> hovory = Dni();
  const std::span<const Call> vsetky(hovory);
  const std::size_t tretina = vsetky.size() / 3;
  for (std::size_t i = 0; i < vsetky.size(); i += tretina) {
    ASSERT_FALSE((*store)->InsertCalls(vsetky.subspan(i, std::min(tretina, vsetky.size() - i))).chyba);
  }
  CallFilter zmaz;
  zmaz.From = Kedy("2026-03-10T08:00:00+01:00");
  zmaz.To = Kedy("2026-03-10T09:00:00+01:00");
  ASSERT_TRUE((*store)->ZmazHovory(zmaz, "test"));

  const Config cfg = Nastavenie();
  Adresar names({{.Ext = "101", .Name = "Horná", .Skupina = "Predaj", .Limit = 5},
                 {.Ext = "102", .Skupina = "Predaj"},
                 {.Ext = "103", .Skupina = "Sklad", .Limit = 1}});
  struct Pripad {
    const char* nazov;
    bool zoskupit, prepojene;
    const char* od;
    const char* po;
    void (*uprav)(CallFilter&);
    int zaciatkov;  // 2: read otherwise, after the pass declined
  };
  const char* const kOd = "2026-03-09T00:00:00+01:00";
  const char* const kPo = "2026-03-13T00:00:00+01:00";
  const Pripad pripady[] = {
      {"every linked leg grouped", true, true, kOd, kPo, nullptr, 1},
      {"incoming legs grouped", true, false, kOd, kPo, nullptr, 1},
      {"legs", false, false, kOd, kPo, nullptr, 1},
      {"from half past, linked calls cut", true, true, "2026-03-09T10:30:00+01:00", "2026-03-11T17:30:00+01:00",
       nullptr, 1},
      {"hidden extension left out", true, true, kOd, kPo, [](CallFilter& f) { f.BezKlapiek = {"105"}; }, 1},
      {"a department", true, false, kOd, kPo,
       [](CallFilter& f) {
         f.Klapky = {"101", "102"};
       },
       1},
      {"outgoing", true, true, kOd, kPo, [](CallFilter& f) { f.Direction = "out"; }, 1},
      {"private only", true, true, kOd, kPo, [](CallFilter& f) { f.Sukromne = "1"; }, 1},
      {"deleted only", true, true, kOd, kPo, [](CallFilter& f) { f.Zmazane = true; }, 1},
      {"a search", true, true, kOd, kPo, [](CallFilter& f) { f.Search = "Mob"; }, 1},
      {"one extension", true, true, kOd, kPo, [](CallFilter& f) { f.Ext = "103"; }, 2},
  };
  for (const Pripad& p : pripady) {
    SCOPED_TRACE(p.nazov);
    CallFilter f;
    f.From = Kedy(p.od);
    f.To = Kedy(p.po);
    f.Zoskupit = p.zoskupit;
    f.ZoskupitPrepojene = p.prepojene;
    f.Limit = 1'000'000;
    if (p.uprav) p.uprav(f);
    StranaRozuctovania strucne = (*store)->HovoryNaRozuctovanie(f, true);
    StranaHovorov plne = (*store)->QueryCalls(f);
    ASSERT_FALSE(strucne.chyba);
    ASSERT_FALSE(plne.chyba);
    ASSERT_GT(plne.hodnota.hovory.size(), 0u);
    Odber o(cfg, *names);
    const CastRozuctovania cast{f.From, f.To, f.Zoskupit, f.ZoskupitPrepojene, &o};
    ASSERT_TRUE((*store)->Rozuctuj(f, {&cast, 1}, true));
    EXPECT_EQ(o.zaciatkov, p.zaciatkov);
    EXPECT_EQ(o.poradie, Poradie(strucne.hodnota.hovory));
    const std::string cele = Json(o.r.Vysledok());
    EXPECT_EQ(cele, Json(ZostavRozuctovanie(strucne.hodnota.hovory, cfg, *names)));
    EXPECT_EQ(cele, Json(ZostavRozuctovanie(plne.hodnota.hovory, cfg, *names)));
  }
}

// Parts of different ranges and groupings share one pass and each gets its
// own calls; a leg the pass cannot place (a start written with an offset)
// makes it read every part again, with the same answers.
TEST(RozuctovaniePriebezne, PartsShareOnePassAndAnOddStartReadsThemAgain) {
  brevlin::test::DocasnyPriecinok dir;
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  ASSERT_FALSE((*store)->InsertCalls(Dni()).chyba);
  const Config cfg = Nastavenie();
  Adresar names({{.Ext = "101", .Name = "Horná", .Skupina = "Predaj", .Limit = 5}});
  struct Cast {
    const char* od;
    const char* po;
    bool zoskupit, prepojene;
  };
  const Cast casti[] = {
      {"2026-03-09T00:00:00+01:00", "2026-03-10T00:00:00+01:00", true, false},
      {"2026-03-09T12:00:00+01:00", "2026-03-12T00:00:00+01:00", true, true},
      {"2026-03-11T00:00:00+01:00", "2026-03-13T00:00:00+01:00", false, false},
      {"2026-03-20T00:00:00+01:00", "2026-03-21T00:00:00+01:00", true, false},  // no calls
  };
  auto over = [&](int zaciatkov) {
    std::vector<std::unique_ptr<Odber>> odbery;
    std::vector<CastRozuctovania> c;
    for (const Cast& k : casti) {
      odbery.push_back(std::make_unique<Odber>(cfg, *names));
      c.push_back({Kedy(k.od), Kedy(k.po), k.zoskupit, k.prepojene, odbery.back().get()});
    }
    CallFilter f;
    ASSERT_TRUE((*store)->Rozuctuj(f, c));
    for (std::size_t i = 0; i < c.size(); ++i) {
      SCOPED_TRACE(casti[i].od);
      CallFilter g;
      g.From = c[i].From;
      g.To = c[i].To;
      g.Zoskupit = c[i].Zoskupit;
      g.ZoskupitPrepojene = c[i].ZoskupitPrepojene;
      g.Limit = 1'000'000;
      EXPECT_EQ(odbery[i]->zaciatkov, zaciatkov);
      const StranaRozuctovania s = (*store)->HovoryNaRozuctovanie(g);
      EXPECT_EQ(odbery[i]->poradie, Poradie(s.hodnota.hovory));
      EXPECT_EQ(Json(odbery[i]->r.Vysledok()), Json(ZostavRozuctovanie(s.hodnota.hovory, cfg, *names)));
    }
  };
  over(1);
  ASSERT_TRUE((*store)->Pouzi([](Spojenie& db) {
    return db.Vykonaj("UPDATE calls SET start_time = '2026-03-10T10:00:30+01:00' WHERE id = 7");
  }));
  over(2);
}

// The comparison taken during the read, begun again halfway (as the store
// does when it gives up its pass), is the comparison of the call list's
// calls; a list that cannot be read is refused before any call.
TEST(RozuctovaniePriebezne, TheComparisonTakenDuringTheReadIsThatOfTheCallList) {
  brevlin::test::DocasnyPriecinok dir;
  auto store = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  ASSERT_FALSE((*store)->InsertCalls(Dni()).chyba);
  test::Zapis(dir / "b.csv", "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n09;Mobil;B;0.12;0;60;60\n");
  const Config cfg = Nastavenie();
  Adresar names(std::vector<ExtNameRow>{{.Ext = "101", .Skupina = "Predaj"}});
  const std::vector<Alternativa> alt = {{"B", dir / "b.csv", 5, 10}};
  CallFilter f;
  f.From = Kedy("2026-03-09T00:00:00+01:00");
  f.To = Kedy("2026-04-03T00:00:00+02:00");  // two billing months
  f.Zoskupit = f.ZoskupitPrepojene = true;
  f.Limit = 1'000'000;
  auto porovnanie = PriebeznePorovnanie::Zaloz(f.From, f.To, cfg, *names, alt);
  ASSERT_TRUE(porovnanie) << porovnanie.error().text();
  StranaRozuctovania s = (*store)->HovoryNaRozuctovanie(f, true);
  const std::vector<const HovorRozuctovania*> poradie = PoradieRozuctovania(s.hodnota.hovory);
  for (std::size_t i = 0; i < poradie.size() / 2; ++i) (*porovnanie)->Pridaj(*poradie[i]);
  const CastRozuctovania cast{f.From, f.To, true, true, porovnanie->get()};
  ASSERT_TRUE((*store)->Rozuctuj(f, {&cast, 1}, true));
  auto plne = Porovnaj((*store)->QueryCalls(f).hodnota.hovory, f.From, f.To, cfg, *names, alt);
  ASSERT_TRUE(plne) << plne.error().text();
  EXPECT_EQ(nlohmann::ordered_json((*porovnanie)->Vyhodnot()).dump(), nlohmann::ordered_json(*plne).dump());

  const std::vector<Alternativa> chybna = {{"Zla", dir / "neexistuje.csv", 0, 0}};
  EXPECT_FALSE(PriebeznePorovnanie::Zaloz(f.From, f.To, cfg, *names, chybna));
}
