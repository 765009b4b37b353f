#include "store/dotazy.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>

#include "hovory.h"

namespace brevlin::test {
namespace {

std::string Text(const HodnotaDB& h) {
  if (std::holds_alternative<std::monostate>(h)) return "NULL";
  if (const auto* n = std::get_if<std::int64_t>(&h)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&h)) return std::to_string(*d);
  return "'" + std::get<std::string>(h) + "'";
}

std::string Argumenty(const Podmienka& p) {
  std::string s;
  for (const auto& a : p.argumenty) s += (s.empty() ? "" : " ") + Text(a);
  return s;
}

TEST(Podmienka, EveryFieldInAFixedOrder) {
  const std::string zaklad = "WHERE start_time >= ? AND start_time < ? AND deleted_at IS NULL";
  const std::string rozsah = "'2026-02-28T23:00:00Z' '2026-03-31T22:00:00Z'";
  struct Pripad {
    const char* nazov;
    std::function<void(CallFilter&)> nastav;
    std::string text, argumenty;
  };
  const Pripad pripady[] = {
      {"nic", [](CallFilter&) {}, zaklad, rozsah},
      {"zmazane", [](CallFilter& f) { f.Zmazane = true; },
       "WHERE start_time >= ? AND start_time < ? AND deleted_at IS NOT NULL", rozsah},
      {"sukromne 1", [](CallFilter& f) { f.Sukromne = "1"; }, zaklad + " AND COALESCE(private,0) = 1", rozsah},
      {"sukromne 0", [](CallFilter& f) { f.Sukromne = "0"; }, zaklad + " AND COALESCE(private,0) = 0", rozsah},
      {"sukromne ine", [](CallFilter& f) { f.Sukromne = "ano"; }, zaklad, rozsah},
      {"klapky",
       [](CallFilter& f) {
         f.Klapky = {"101", "102"};
       },
       zaklad + " AND ext IN (?,?)", rozsah + " '101' '102'"},
      {"bez klapiek",
       [](CallFilter& f) {
         f.BezKlapiek = {"900", "901"};
       },
       zaklad + " AND ext <> ? AND ext <> ?", rozsah + " '900' '901'"},
      {"bez mnohych klapiek",
       [](CallFilter& f) {
         for (int i = 0; i < 17; ++i) f.BezKlapiek.push_back(std::to_string(900 + i));
       },
       zaklad + " AND ext NOT IN (" + zastupneZnaky(17) + ")",
       rozsah +
           " '900' '901' '902' '903' '904' '905' '906' '907' '908' '909' '910' '911' '912' '913' '914' '915' '916'"},
      {"id",
       [](CallFilter& f) {
         f.IDs = {5, 7, 9};
       },
       zaklad + " AND id IN (?,?,?)", rozsah + " 5 7 9"},
      {"linked", [](CallFilter& f) { f.LinkedID = "L1"; }, zaklad + " AND linked_id = ?", rozsah + " 'L1'"},
      {"ext", [](CallFilter& f) { f.Ext = "101"; }, zaklad + " AND ext = ?", rozsah + " '101'"},
      {"smer", [](CallFilter& f) { f.Direction = "in"; }, zaklad + " AND direction = ?", rozsah + " 'in'"},
      {"trunk", [](CallFilter& f) { f.Trunk = "O2"; }, zaklad + " AND trunk = ?", rozsah + " 'O2'"},
      {"hladanie", [](CallFilter& f) { f.Search = "0903' OR 1=1 --"; },
       zaklad + " AND (dst LIKE ? OR src LIKE ? OR dst_name LIKE ?)",
       rozsah + " '%0903' OR 1=1 --%' '%0903' OR 1=1 --%' '%0903' OR 1=1 --%'"},
      {"vsetko",
       [](CallFilter& f) {
         f.Search = "x";
         f.Trunk = "t";
         f.Direction = "out";
         f.Ext = "e";
         f.LinkedID = "l";
         f.IDs = {1};
         f.BezKlapiek = {"b"};
         f.Klapky = {"k"};
         f.Sukromne = "0";
       },
       zaklad + " AND COALESCE(private,0) = 0 AND ext IN (?) AND ext <> ? AND id IN (?) AND linked_id = ? AND "
                "ext = ? AND direction = ? AND trunk = ? AND (dst LIKE ? OR src LIKE ? OR dst_name LIKE ?)",
       rozsah + " 'k' 'b' 1 'l' 'e' 'out' 't' '%x%' '%x%' '%x%'"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    CallFilter f = FilterMarca();
    p.nastav(f);
    Podmienka pod = podmienka(f);
    EXPECT_EQ(pod.text, p.text);
    EXPECT_EQ(Argumenty(pod), p.argumenty);
  }
}

// The statement run once per call of a grouped page writes a department's
// extensions as comparisons too, up to a bound.
TEST(Podmienka, TheConditionOfOneCallWritesItsListsAsComparisons) {
  const std::string zaklad = "WHERE start_time >= ? AND start_time < ? AND deleted_at IS NULL";
  CallFilter f = FilterMarca();
  f.Klapky = {"101", "102", "103"};
  f.BezKlapiek = {"102"};
  Podmienka pod = dotazy::PodmienkaHovoru(f);
  EXPECT_EQ(pod.text, zaklad + " AND (ext = ? OR ext = ? OR ext = ?) AND ext <> ?");
  EXPECT_EQ(Argumenty(pod), "'2026-02-28T23:00:00Z' '2026-03-31T22:00:00Z' '101' '102' '103' '102'");
  f.Klapky.clear();
  for (int i = 0; i < 65; ++i) f.Klapky.push_back(std::to_string(100 + i));
  EXPECT_EQ(dotazy::PodmienkaHovoru(f).text, zaklad + " AND ext IN (" + zastupneZnaky(65) + ") AND ext <> ?");
}

TEST(Podmienka, PlaceholderListsOfEachLength) {
  EXPECT_EQ(zastupneZnaky(0), "NULL");
  EXPECT_EQ(zastupneZnaky(-3), "NULL");
  EXPECT_EQ(zastupneZnaky(1), "?");
  EXPECT_EQ(zastupneZnaky(4), "?,?,?,?");
}

// A small month of legs with one feature each, for the filter table.
class Filtre : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    std::vector<Call> h;
    auto pridaj = [&](const std::string& uid, const std::string& start, auto zmen) {
      Call c = Hovor({.uid = uid, .ext = "100", .start = start});
      zmen(c);
      h.push_back(c);
    };
    auto nic = [](Call&) {};
    pridaj("pred", "2026-02-28T22:59:59Z", nic);  // one second before From
    pridaj("od", "2026-02-28T23:00:00Z", nic);    // exactly From
    pridaj("ext", "2026-03-02T08:00:00Z", [](Call& c) { c.Ext = "205"; });
    pridaj("in", "2026-03-03T08:00:00Z", [](Call& c) {
      c.Direction = "in";
      c.Src = "0244445555";
      c.Dst = "100";
    });
    pridaj("trunk", "2026-03-04T08:00:00Z", [](Call& c) { c.Trunk = "Telekom"; });
    pridaj("hladaj", "2026-03-05T08:00:00Z", [](Call& c) {
      c.Dst = "00436641234";
      c.DstName = "Rakúsko mobil";
    });
    pridaj("percento", "2026-03-06T08:00:00Z", [](Call& c) { c.DstName = "Zľava 50% off"; });
    pridaj("linked", "2026-03-07T08:00:00Z", [](Call& c) { c.LinkedID = "L-7"; });
    pridaj("zmazany", "2026-03-08T08:00:00Z", nic);
    pridaj("sukromny", "2026-03-09T08:00:00Z", [](Call& c) { c.Sukromny = true; });
    pridaj("do", "2026-03-31T22:00:00Z", nic);  // exactly To
    Vloz(h);
    SQL("UPDATE calls SET deleted_at = '2026-03-10T00:00:00Z', deleted_by = 'admin' WHERE unique_id = 'zmazany'");
  }
  std::int64_t Id(const std::string& uid) {
    return std::stoll(Hodnota("SELECT id FROM calls WHERE unique_id = '" + uid + "'"));
  }
};

TEST_F(Filtre, EveryFieldOfTheFilterNarrowsTheList) {
  const std::vector<std::string> vsetky = {"sukromny", "linked", "percento", "hladaj", "trunk", "in", "ext", "od"};
  struct Pripad {
    const char* nazov;
    std::function<void(CallFilter&)> nastav;
    std::vector<std::string> ocakavane;  // newest first
  };
  const Pripad pripady[] = {
      {"rozsah [od, do)", [](CallFilter&) {}, vsetky},
      {"do nulovy cas", [](CallFilter& f) { f.To = Cas(); }, {}},
      {"ext", [](CallFilter& f) { f.Ext = "205"; }, {"ext"}},
      {"smer", [](CallFilter& f) { f.Direction = "in"; }, {"in"}},
      {"trunk", [](CallFilter& f) { f.Trunk = "Telekom"; }, {"trunk"}},
      {"hladanie v dst", [](CallFilter& f) { f.Search = "4366"; }, {"hladaj"}},
      {"hladanie v src", [](CallFilter& f) { f.Search = "44445"; }, {"in"}},
      {"hladanie v mene bez velkosti", [](CallFilter& f) { f.Search = "RAKÚSKO"; }, {}},
      {"hladanie ascii bez velkosti", [](CallFilter& f) { f.Search = "rAK"; }, {"hladaj"}},
      {"percento je zastupny znak", [](CallFilter& f) { f.Search = "50%off"; }, {"percento"}},
      {"percento zastupuje", [](CallFilter& f) { f.Search = "Z%50"; }, {"percento"}},
      {"podciarknik zastupuje", [](CallFilter& f) { f.Search = "0_43"; }, {"hladaj"}},
      {"linked", [](CallFilter& f) { f.LinkedID = "L-7"; }, {"linked"}},
      {"zmazane", [](CallFilter& f) { f.Zmazane = true; }, {"zmazany"}},
      {"sukromne 1", [](CallFilter& f) { f.Sukromne = "1"; }, {"sukromny"}},
      {"sukromne 0",
       [](CallFilter& f) { f.Sukromne = "0"; },
       {"linked", "percento", "hladaj", "trunk", "in", "ext", "od"}},
      {"sukromne 2", [](CallFilter& f) { f.Sukromne = "2"; }, vsetky},
      {"sukromne prazdne", [](CallFilter& f) { f.Sukromne = ""; }, vsetky},
      {"klapky",
       [](CallFilter& f) {
         f.Klapky = {"205", "999"};
       },
       {"ext"}},
      {"bez klapiek", [](CallFilter& f) { f.BezKlapiek = {"100"}; }, {"ext"}},
  };
  for (const auto& p : pripady) {
    for (bool zoskupit : {false, true}) {
      SCOPED_TRACE(std::string(p.nazov) + (zoskupit ? " zoskupene" : ""));
      CallFilter f = FilterMarca();
      f.Zoskupit = zoskupit;
      p.nastav(f);
      auto s = store->QueryCalls(f);
      ASSERT_FALSE(s.chyba) << s.chyba->text();
      EXPECT_EQ(Idcka(s), p.ocakavane);
      EXPECT_EQ(s.hodnota.spolu, static_cast<std::int64_t>(p.ocakavane.size()));
    }
  }
}

// Left out by comparisons or by a list, hidden extensions leave out a leg
// without an extension too, as NOT IN does.
TEST_F(Filtre, HiddenExtensionsLeaveOutALegWithoutAnExtensionInBothForms) {
  SQL("UPDATE calls SET ext = NULL WHERE unique_id = 'ext'");
  std::vector<std::string> mnohe = {"100"};
  for (int i = 0; i < 20; ++i) mnohe.push_back(std::to_string(900 + i));
  for (const auto& bez : {std::vector<std::string>{"100"}, mnohe}) {
    for (bool zoskupit : {false, true}) {
      SCOPED_TRACE(std::to_string(bez.size()) + (zoskupit ? " zoskupene" : ""));
      CallFilter f = FilterMarca();
      f.Zoskupit = zoskupit;
      f.BezKlapiek = bez;
      auto s = store->QueryCalls(f);
      ASSERT_FALSE(s.chyba) << s.chyba->text();
      EXPECT_EQ(Idcka(s), std::vector<std::string>{});
      EXPECT_EQ(s.hodnota.spolu, 0);
    }
  }
}

TEST_F(Filtre, AListOfIdsGivesOnlyThoseCalls) {
  CallFilter f = FilterMarca();
  f.IDs = {Id("in"), Id("trunk"), Id("pred"), Id("zmazany")};
  auto s = store->QueryCalls(f);
  EXPECT_EQ(Idcka(s), (std::vector<std::string>{"trunk", "in"}));
  EXPECT_EQ(s.hodnota.spolu, 2);
}

using Strankovanie = SkladTest;

TEST_F(Strankovanie, LimitOffsetAndTheTotal) {
  std::vector<Call> h;
  for (int i = 0; i < 250; ++i) {
    Call c = Hovor({.uid = "h" + std::to_string(i), .ext = "100", .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy(i * 60);
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  struct Pripad {
    std::int64_t limit, offset;
    std::size_t pocet;
    std::string prvy;
  };
  const Pripad pripady[] = {
      {0, 0, 200, "h249"},
      {-5, 0, 200, "h249"},
      {10, 0, 10, "h249"},
      {10, 245, 5, "h4"},
      {10, 250, 0, ""},
      {1000, 0, 250, "h249"},
      // Offsets and limits at the top of the range neither overflow nor fail.
      {10, INT64_MAX, 0, ""},
      {INT64_MAX, 249, 1, "h0"},
      {INT64_MAX, INT64_MAX, 0, ""},
  };
  for (const auto& p : pripady) {
    for (bool zoskupit : {false, true}) {
      SCOPED_TRACE(std::to_string(p.limit) + "/" + std::to_string(p.offset) + (zoskupit ? " zoskupene" : ""));
      CallFilter f = FilterMarca();
      f.Limit = p.limit;
      f.Offset = p.offset;
      f.Zoskupit = zoskupit;
      auto s = store->QueryCalls(f);
      ASSERT_FALSE(s.chyba);
      EXPECT_EQ(s.hodnota.spolu, 250);
      ASSERT_EQ(s.hodnota.hovory.size(), p.pocet);
      if (p.pocet > 0) {
        EXPECT_EQ(s.hodnota.hovory[0].UniqueID, p.prvy);
      }
    }
  }
}

// One incoming call rung at three extensions (two unanswered) and passed on
// by an outgoing leg with the same linked ID; a transfer of two outgoing
// legs; and legs whose linked IDs are empty or NULL.
class Zoskupovanie : public SkladTest {
protected:
  void SetUp() override {
    SkladTest::SetUp();
    auto in = [](const std::string& uid, const std::string& start, const std::string& ext, bool zdvihol) {
      Call c = Hovor({.uid = uid, .ext = ext, .start = start});
      c.Direction = "in";
      c.Src = "0244445555";
      c.Dst = ext;
      c.LinkedID = "L-in";
      c.Status = zdvihol ? "ANSWERED" : "NO ANSWER";
      c.BillSec = zdvihol ? 120 : 0;
      c.Duration = zdvihol ? 135 : 15;
      c.Cost = 0;
      return c;
    };
    Call i1 = in("i1", "2026-03-10T08:00:00Z", "101", false);
    Call i2 = in("i2", "2026-03-10T08:00:01Z", "102", true);
    Call i3 = in("i3", "2026-03-10T08:00:02Z", "103", false);
    i1.Cost = 0.01;
    i3.Cost = 0.02;
    Call io = Hovor({.uid = "io", .ext = "102", .start = "2026-03-10T08:03:00Z"});  // forwarded out: same call
    io.LinkedID = "L-in";
    io.Cost = 0.5;
    Call p1 = Hovor({.uid = "p1", .ext = "104", .start = "2026-03-11T09:00:00Z"});
    Call p2 = Hovor({.uid = "p2", .start = "2026-03-11T09:05:00Z"});
    p1.LinkedID = p2.LinkedID = "L-out";
    p1.BillSec = 100;
    p1.Duration = 110;
    p2.BillSec = 200;
    p2.Duration = 205;
    p1.Cost = 1.25;
    p2.Cost = 2.5;
    Call e1 = Hovor({.uid = "e1", .ext = "105", .start = "2026-03-12T08:00:00Z"});
    Call e2 = Hovor({.uid = "e2", .ext = "106", .start = "2026-03-12T08:01:00Z"});
    e1.Direction = e2.Direction = "in";
    Call n1 = Hovor({.uid = "n1", .ext = "107", .start = "2026-03-12T09:00:00Z"});
    Call n2 = Hovor({.uid = "n2", .ext = "108", .start = "2026-03-12T09:01:00Z"});
    n1.Direction = n2.Direction = "in";
    Vloz({i1, i2, i3, io, p1, p2, e1, e2, n1, n2});
    SQL("UPDATE calls SET linked_id = NULL WHERE unique_id IN ('n1', 'n2')");
  }
  StranaHovorov Dotaz(bool prepojene, std::int64_t limit = 0) {
    CallFilter f = FilterMarca();
    f.Zoskupit = true;
    f.ZoskupitPrepojene = prepojene;
    f.Limit = limit;
    auto s = store->QueryCalls(f);
    EXPECT_FALSE(s.chyba) << s.chyba->text();
    return s;
  }
  static const Call* Najdi(const StranaHovorov& s, const std::string& uid) {
    for (const auto& c : s.hodnota.hovory) {
      if (c.UniqueID == uid) return &c;
    }
    return nullptr;
  }
};

TEST_F(Zoskupovanie, IncomingLegsAreMergedIntoOneCall) {
  for (std::int64_t limit : {std::int64_t{0}, dotazy::kPrahPostupnehoSkupenia + 1}) {
    SCOPED_TRACE(limit);
    auto s = Dotaz(false, limit);
    EXPECT_EQ(Idcka(s), (std::vector<std::string>{"n2", "n1", "e2", "e1", "p2", "p1", "io", "i2"}));
    EXPECT_EQ(s.hodnota.spolu, 8);
    const Call* g = Najdi(s, "i2");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Ext, "102");
    EXPECT_EQ(g->Status, "ANSWERED");
    EXPECT_EQ(g->Duration, 135);  // the representative's own for an incoming call
    EXPECT_EQ(g->BillSec, 120);
    EXPECT_DOUBLE_EQ(g->Cost, 0.03);
    EXPECT_EQ(g->Zaznamov, 3);
    EXPECT_EQ(g->LinkedID, "L-in");
    EXPECT_EQ(Najdi(s, "io")->Zaznamov, 1);
    EXPECT_EQ(Najdi(s, "p1")->Zaznamov, 1);
  }
}

TEST_F(Zoskupovanie, LinkedLegsAreMergedWithTheirSums) {
  for (std::int64_t limit : {std::int64_t{0}, dotazy::kPrahPostupnehoSkupenia + 1}) {
    SCOPED_TRACE(limit);
    auto s = Dotaz(true, limit);
    // The outgoing call's representative is p1 (it has an extension), so the
    // group sits at p1's start, before p2's.
    EXPECT_EQ(Idcka(s), (std::vector<std::string>{"n2", "n1", "e2", "e1", "p1", "i2"}));
    EXPECT_EQ(s.hodnota.spolu, 6);
    const Call* p = Najdi(s, "p1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Duration, 315);
    EXPECT_EQ(p->BillSec, 300);
    EXPECT_DOUBLE_EQ(p->Cost, 3.75);
    EXPECT_EQ(p->Zaznamov, 2);
    const Call* i = Najdi(s, "i2");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->Zaznamov, 4);
    EXPECT_EQ(i->Duration, 135);  // an incoming representative keeps its own
    EXPECT_DOUBLE_EQ(i->Cost, 0.53);
  }
}

TEST_F(Zoskupovanie, TheRepresentativeLegIsChosenByTheRulesInOrder) {
  // Without an extension a longer answered leg loses; among legs with an
  // extension the answered one wins, then the longer talk, then the later.
  struct Pripad {
    const char* nazov;
    const char* uprava;
    const char* zastupca;
  };
  const Pripad pripady[] = {
      {"odpovedany s klapkou", "", "i2"},
      {"klapka pred odpovedou", "UPDATE calls SET ext = '' WHERE unique_id = 'i2'", "i3"},
      {"dlhsi hovor", "UPDATE calls SET status = 'ANSWERED', billsec = 121 WHERE unique_id = 'i1'", "i1"},
      {"neskorsi pri rovnosti", "UPDATE calls SET status = 'ANSWERED', billsec = 121 WHERE unique_id = 'i3'", "i3"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    if (*p.uprava) SQL(p.uprava);
    for (std::int64_t limit : {std::int64_t{0}, dotazy::kPrahPostupnehoSkupenia + 1}) {
      auto s = Dotaz(false, limit);
      ASSERT_EQ(s.hodnota.hovory.size(), 8u);
      EXPECT_EQ(s.hodnota.hovory.back().UniqueID, p.zastupca);
    }
  }
}

// The walked pages and the one-statement grouping give the same rows, and
// both totals equal the one-statement count.
TEST_F(Strankovanie, BothWaysOfGroupingAgree) {
  std::vector<Call> h;
  for (int i = 0; i < 600; ++i) {
    Call c =
        Hovor({.uid = "h" + std::to_string(i), .ext = std::to_string(100 + i % 7), .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy(i * 37);
    c.Direction = i % 3 == 0 ? "out" : (i % 3 == 1 ? "in" : "internal");
    if (i % 5 != 0) c.LinkedID = "L" + std::to_string(i / 4 + (i % 11 == 0 ? 40 : 0));
    if (i % 13 == 0) c.Ext = "";
    c.Status = i % 4 == 0 ? "ANSWERED" : "NO ANSWER";
    c.BillSec = (i * 7) % 300;
    c.Duration = c.BillSec + 5;
    c.Cost = (i % 10) * 0.25;
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  SQL("UPDATE calls SET deleted_at = '2026-03-20T00:00:00Z' WHERE id % 17 = 0");
  for (bool prepojene : {false, true}) {
    for (const char* ext : {"", "103"}) {
      SCOPED_TRACE(std::string(prepojene ? "prepojene " : "") + ext);
      CallFilter f = FilterMarca();
      f.Zoskupit = true;
      f.ZoskupitPrepojene = prepojene;
      f.Ext = ext;
      f.Limit = dotazy::kPrahPostupnehoSkupenia + 1;
      auto naraz = store->QueryCalls(f);
      ASSERT_FALSE(naraz.chyba);
      Podmienka pod = podmienka(f);
      std::int64_t pocet = store->Pouzi([&](Spojenie& db) -> std::int64_t {
        auto p = db.Priprav(dotazy::SqlPoctuSkupin(f, pod));
        if (!p || !p->NaviazVsetky(pod.argumenty) || !p->Krok().value_or(false)) return -1;
        return p->Cislo(0);
      });
      EXPECT_EQ(naraz.hodnota.spolu, pocet);
      EXPECT_EQ(static_cast<std::int64_t>(naraz.hodnota.hovory.size()), pocet);
      std::vector<Call> postupne;
      f.Limit = 7;
      for (f.Offset = 0; f.Offset < pocet + 7; f.Offset += 7) {
        auto s = store->QueryCalls(f);
        ASSERT_FALSE(s.chyba);
        EXPECT_EQ(s.hodnota.spolu, pocet);
        postupne.insert(postupne.end(), s.hodnota.hovory.begin(), s.hodnota.hovory.end());
      }
      ASSERT_EQ(postupne.size(), naraz.hodnota.hovory.size());
      for (std::size_t i = 0; i < postupne.size(); ++i) {
        const Call& a = postupne[i];
        const Call& b = naraz.hodnota.hovory[i];
        ASSERT_EQ(a.ID, b.ID) << i;
        EXPECT_EQ(a.Zaznamov, b.Zaznamov);
        EXPECT_EQ(a.Duration, b.Duration);
        EXPECT_EQ(a.BillSec, b.BillSec);
        EXPECT_NEAR(a.Cost, b.Cost, 1e-9);
      }
      std::set<std::int64_t> ids;
      for (const auto& c : postupne) ids.insert(c.ID);
      EXPECT_EQ(ids.size(), postupne.size());
    }
  }
}

// Pages deep in a range begin at an hour boundary that the kept totals
// place; each is the same slice of the list the one statement reads whole.
// Linked legs minutes apart cross hour boundaries, some legs are deleted,
// one extension is hidden and another has its own filter.
TEST_F(Strankovanie, DeepPagesAreSlicesOfTheWholeList) {
  std::vector<Call> h;
  for (int i = 0; i < 8000; ++i) {
    Call c =
        Hovor({.uid = "h" + std::to_string(i), .ext = std::to_string(100 + i % 9), .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy(i * 47);
    c.Direction = i % 3 == 0 ? "out" : (i % 3 == 1 ? "in" : "internal");
    // Groups of four legs over about three minutes; every tenth call's legs
    // also take one leg two hours on.
    if (i % 5 != 0) c.LinkedID = "L" + std::to_string(i % 10 == 9 ? i / 4 - 40 : i / 4);
    c.Status = i % 4 == 0 ? "ANSWERED" : "NO ANSWER";
    c.BillSec = (i * 7) % 300;
    c.Cost = (i % 10) * 0.25;
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  SQL("UPDATE calls SET deleted_at = '2026-03-20T00:00:00Z' WHERE id % 17 = 0");
  struct Zoznam {
    const char* popis;
    bool zoskupit, prepojene;
    std::string ext, smer, od;
  };
  const Zoznam zoznamy[] = {
      {"legs", false, false, "", "", ""},
      {"incoming legs grouped", true, false, "", "", ""},
      {"linked legs grouped", true, true, "", "", ""},
      {"outgoing, grouped", true, true, "", "out", ""},
      {"one extension", true, true, "104", "", ""},
      {"from half past", true, true, "", "", "2026-03-02T10:30:00Z"},
  };
  for (const auto& z : zoznamy) {
    SCOPED_TRACE(z.popis);
    CallFilter f = FilterMarca();
    if (!z.od.empty()) f.From = Kedy(z.od);
    f.Zoskupit = z.zoskupit;
    f.ZoskupitPrepojene = z.prepojene;
    f.Ext = z.ext;
    f.Direction = z.smer;
    f.BezKlapiek = {"102"};
    f.Limit = 1000000;
    auto cely = store->QueryCalls(f);
    ASSERT_FALSE(cely.chyba);
    const auto n = static_cast<std::int64_t>(cely.hodnota.hovory.size());
    ASSERT_EQ(cely.hodnota.spolu, n);
    ASSERT_GT(n, 400);
    // The whole list read at once is the one statement's, call for call.
    Podmienka pod = podmienka(f);
    pod.argumenty.push_back(f.Limit);
    pod.argumenty.push_back(std::int64_t{0});
    const std::string sql = f.Zoskupit ? dotazy::SqlStranySkupin(f, pod) : dotazy::SqlStrany(f, pod);
    std::vector<std::string> vSQL, precitane;
    store->Pouzi([&](Spojenie& db) {
      auto p = db.Priprav(sql);
      ASSERT_TRUE(p && p->NaviazVsetky(pod.argumenty));
      while (p->Krok().value_or(false)) {
        vSQL.push_back(
            fmt::format("{} {} {} {} {:.9f}", p->Cislo(0), p->Cislo(15), p->Cislo(7), p->Cislo(8), p->Realne(10)));
      }
    });
    for (const Call& c : cely.hodnota.hovory) {
      precitane.push_back(fmt::format("{} {} {} {} {:.9f}", c.ID, c.Zaznamov, c.Duration, c.BillSec, c.Cost));
    }
    EXPECT_EQ(precitane, vSQL);
    f.Limit = 100;
    for (std::int64_t offset : {n / 3, n / 2, n - 150, n - 100, n - 1, n, std::int64_t{2150}}) {
      SCOPED_TRACE(offset);
      f.Offset = offset;
      auto s = store->QueryCalls(f);
      ASSERT_FALSE(s.chyba);
      EXPECT_EQ(s.hodnota.spolu, n);
      const std::int64_t koniec = std::clamp<std::int64_t>(offset + 100, 0, n);
      ASSERT_EQ(static_cast<std::int64_t>(s.hodnota.hovory.size()), std::max<std::int64_t>(0, koniec - offset));
      for (std::size_t i = 0; i < s.hodnota.hovory.size(); ++i) {
        const Call& a = s.hodnota.hovory[i];
        const Call& b = cely.hodnota.hovory[static_cast<std::size_t>(offset) + i];
        ASSERT_EQ(a.ID, b.ID) << i;
        EXPECT_EQ(a.Zaznamov, b.Zaznamov);
        EXPECT_EQ(a.BillSec, b.BillSec);
        EXPECT_NEAR(a.Cost, b.Cost, 1e-9);
      }
    }
  }
}

TEST_F(Strankovanie, TheGroupCountOfABusyMonth) {
  std::vector<Call> h;
  for (int i = 0; i < 6000; ++i) {
    Call c = Hovor({.uid = "h" + std::to_string(i), .ext = "100", .start = "2026-03-02T08:00:00Z"});
    c.Start = c.Start.PridajSekundy(i * 60);
    c.Direction = i % 4 == 3 ? "out" : "in";
    if (i % 9 != 0) c.LinkedID = "bench-" + std::to_string(i % 2500);
    h.push_back(c);
  }
  ASSERT_FALSE(store->InsertCalls(h).chyba);
  for (bool prepojene : {false, true}) {
    CallFilter f = FilterMarca();
    f.Zoskupit = true;
    f.ZoskupitPrepojene = prepojene;
    Podmienka pod = podmienka(f);
    std::int64_t ocakavany = store->Pouzi([&](Spojenie& db) -> std::int64_t {
      auto p = db.Priprav(dotazy::SqlPoctuSkupin(f, pod));
      if (!p || !p->NaviazVsetky(pod.argumenty) || !p->Krok().value_or(false)) return -1;
      return p->Cislo(0);
    });
    auto s = store->QueryCalls(f);
    ASSERT_FALSE(s.chyba);
    EXPECT_GT(ocakavany, 2500);
    EXPECT_EQ(s.hodnota.spolu, ocakavany) << prepojene;
  }
}

// The list statements keep to the start-time index (for one extension, its
// range of the extension index by time): without it a month's
// page reads nearly the whole table on a large store.
TEST_F(Strankovanie, TheQueryPlansUseTheTimeIndex) {
  auto plan = [&](const std::string& sql, const std::vector<HodnotaDB>& hodnoty) {
    return store->Pouzi([&](Spojenie& db) {
      auto p = db.Priprav("EXPLAIN QUERY PLAN " + sql);
      if (!p) return "chyba: " + p.error().text();
      if (auto r = p->NaviazVsetky(hodnoty); !r) return "chyba: " + r.error().text();
      std::string s;
      while (p->Krok().value_or(false)) s += p->Text(3) + "\n";
      return s;
    });
  };
  auto sLimitom = [](std::vector<HodnotaDB> h) {
    h.push_back(std::int64_t{100});
    h.push_back(std::int64_t{0});
    return h;
  };
  for (const char* ext : {"", "101"}) {
    SCOPED_TRACE(ext);
    // One extension: its own time range of the extension index.
    const std::string index = *ext ? "INDEX idx_calls_ext (ext=? AND start_time>? AND start_time<?)"
                                   : "USING INDEX idx_calls_start (start_time>? AND start_time<?)";
    CallFilter f = FilterMarca();
    f.Ext = ext;
    Podmienka pod = podmienka(f);
    auto linked = pod.argumenty;
    linked.push_back(std::string("L"));
    struct Prikaz {
      const char* nazov;
      std::string sql;
      std::vector<HodnotaDB> hodnoty;
    };
    const Prikaz prikazy[] = {
        {"pocet", dotazy::SqlPoctu(f, pod), pod.argumenty},
        {"strana", dotazy::SqlStrany(f, pod), sLimitom(pod.argumenty)},
        {"rychly pocet skupin", dotazy::SqlRychlehoPoctuSkupin(f, pod), pod.argumenty},
        {"sken skupin", dotazy::SqlSkenu(f, pod), pod.argumenty},
        {"pocet skupin naraz", dotazy::SqlPoctuSkupin(f, pod), pod.argumenty},
        {"strana skupin naraz", dotazy::SqlStranySkupin(f, pod), sLimitom(pod.argumenty)},
    };
    for (const auto& p : prikazy) {
      SCOPED_TRACE(p.nazov);
      std::string pl = plan(p.sql, p.hodnoty);
      EXPECT_NE(pl.find(index), std::string::npos) << pl;
      EXPECT_EQ(pl.find("idx_calls_deleted"), std::string::npos) << pl;
      EXPECT_EQ(pl.find(*ext ? "idx_calls_start" : "idx_calls_ext"), std::string::npos) << pl;
    }
    // A page walks the index in its order: nothing is sorted.
    EXPECT_EQ(plan(dotazy::SqlStrany(f, pod), sLimitom(pod.argumenty)).find("TEMP B-TREE"), std::string::npos);
    EXPECT_EQ(plan(dotazy::SqlSkenu(f, pod), pod.argumenty).find("TEMP B-TREE"), std::string::npos);
    std::string skupina = plan(dotazy::SqlSkupiny(f, pod), linked);
    EXPECT_NE(skupina.find("USING INDEX idx_calls_linked (linked_id=?"), std::string::npos) << skupina;
  }
  CallFilter idcka = FilterMarca();
  idcka.IDs = {1, 2};
  Podmienka pod = podmienka(idcka);
  std::string pl = plan(dotazy::SqlPoctu(idcka, pod), pod.argumenty);
  EXPECT_NE(pl.find("INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << pl;
}

TEST_F(Strankovanie, AQueryErrorGivesNoCallsAndTheError) {
  // A call in the range, so that the page is read (the kept totals say
  // when there is nothing to read).
  Vloz({Hovor({.uid = "a"})});
  SQL("DROP INDEX idx_calls_start");
  for (bool zoskupit : {false, true}) {
    CallFilter f = FilterMarca();
    f.Zoskupit = zoskupit;
    auto s = store->QueryCalls(f);
    ASSERT_TRUE(s.chyba);
    EXPECT_NE(s.chyba->text().find("idx_calls_start"), std::string::npos) << s.chyba->text();
    EXPECT_EQ(s.hodnota.spolu, 0);
    EXPECT_TRUE(s.hodnota.hovory.empty());
  }
}

}  // namespace
}  // namespace brevlin::test
