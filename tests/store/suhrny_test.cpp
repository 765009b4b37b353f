// The totals of the call list come from per-hour totals that the store
// keeps beside the calls. These tests hold them against a plain count of
// the calls table over the same filter, after every kind of write.

#include <sqlite3.h>

#include <random>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include "hovory.h"
#include "store/dotazy.h"
#include "store/store.h"

namespace brevlin::test {
namespace {

// The total as plain SQL counts it: COUNT(*), or the one-statement GROUP BY.
std::int64_t ObycajnyPocet(Store& s, const CallFilter& f) {
  return s.Pouzi([&](Spojenie& db) -> std::int64_t {
    Podmienka pod = podmienka(f);
    auto p = db.Priprav(f.Zoskupit ? dotazy::SqlPoctuSkupin(f, pod) : dotazy::SqlPoctu(f, pod));
    EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().text());
    if (!p || !p->NaviazVsetky(pod.argumenty)) return -1;
    auto k = p->Krok();
    EXPECT_TRUE(k.has_value()) << (k ? "" : k.error().text());
    return k && *k ? p->Cislo(0) : -1;
  });
}

struct Druh {
  const char* nazov;
  std::function<void(CallFilter&)> uprav;
};

// Every kind of filter the call list and the other readers build, each in
// the three groupings.
std::vector<Druh> DruhyFiltrov() {
  return {
      {"the default range", [](CallFilter&) {}},
      {"deleted legs", [](CallFilter& f) { f.Zmazane = true; }},
      {"private only", [](CallFilter& f) { f.Sukromne = "1"; }},
      {"business only", [](CallFilter& f) { f.Sukromne = "0"; }},
      {"incoming", [](CallFilter& f) { f.Direction = "in"; }},
      {"outgoing", [](CallFilter& f) { f.Direction = "out"; }},
      {"one trunk", [](CallFilter& f) { f.Trunk = "O2"; }},
      {"hidden extensions left out",
       [](CallFilter& f) {
         f.BezKlapiek = {"102", "105"};
       }},
      {"hidden extensions of the whole call",
       [](CallFilter& f) {
         f.BezKlapiek = {"101", "102", "103", "104"};
       }},
      {"one extension", [](CallFilter& f) { f.Ext = "101"; }},
      {"a department",
       [](CallFilter& f) {
         f.Klapky = {"101", "103"};
       }},
      {"a department, hidden extensions left out",
       [](CallFilter& f) {
         f.Klapky = {"101", "102"};
         f.BezKlapiek = {"102"};
       }},
      // The lists of the two classifications below: the visible extensions
      // with a condition beside, and each department's visible ones.
      {"incoming, hidden extensions left out",
       [](CallFilter& f) {
         f.Direction = "in";
         f.BezKlapiek = {"105", "102"};
       }},
      {"a department with a hidden extension, hidden left out",
       [](CallFilter& f) {
         f.Klapky = {"102", "104"};
         f.BezKlapiek = {"102", "105"};
       }},
      {"a department of three extensions, hidden left out",
       [](CallFilter& f) {
         f.Klapky = {"103", "101", "102"};
         f.BezKlapiek = {"104"};
       }},
      {"another department, hidden left out",
       [](CallFilter& f) {
         f.Klapky = {"104", "105"};
         f.BezKlapiek = {"104"};
       }},
      // The filter bar's filters on the list, which always leaves the hidden
      // extensions of the first classification out: each of them alone and
      // together, with and without a department.
      {"outgoing, hidden left out",
       [](CallFilter& f) {
         f.Direction = "out";
         f.BezKlapiek = {"102", "105"};
       }},
      {"private, hidden left out",
       [](CallFilter& f) {
         f.Sukromne = "1";
         f.BezKlapiek = {"102", "105"};
       }},
      {"deleted on one trunk, hidden left out",
       [](CallFilter& f) {
         f.Zmazane = true;
         f.Trunk = "O2";
         f.BezKlapiek = {"102", "105"};
       }},
      {"a department's outgoing, hidden left out",
       [](CallFilter& f) {
         f.Klapky = {"101", "103"};
         f.Direction = "out";
         f.BezKlapiek = {"102", "105"};
       }},
      {"a department's business incoming on one trunk, hidden left out",
       [](CallFilter& f) {
         f.Klapky = {"104", "102"};
         f.Direction = "in";
         f.Trunk = "O2";
         f.Sukromne = "0";
         f.BezKlapiek = {"102", "105"};
       }},
      {"the other classification's department, private, hidden left out",
       [](CallFilter& f) {
         f.Klapky = {"101", "102", "103"};
         f.Sukromne = "1";
         f.BezKlapiek = {"104"};
       }},
      {"a search", [](CallFilter& f) { f.Search = "0903"; }},
      {"chosen ids", [](CallFilter& f) { f.IDs = {1, 2, 3, 5, 8, 13}; }},
      {"one linked call", [](CallFilter& f) { f.LinkedID = "L1"; }},
      {"outgoing on one trunk, business, hidden left out",
       [](CallFilter& f) {
         f.Direction = "out";
         f.Trunk = "T2";
         f.Sukromne = "0";
         f.BezKlapiek = {"104"};
       }},
      {"from UTC midnight",
       [](CallFilter& f) {
         f.From = Cas::ZDatumu({2026, 3, 2}, 0);
       }},
      {"to the middle of a day",
       [](CallFilter& f) {
         f.To = Cas::ZDatumu({2026, 3, 6, 13, 30, 0}, 3600);
       }},
      {"in a zone half an hour off",
       [](CallFilter& f) {
         f.From = Cas::ZDatumu({2026, 3, 2}, 19800);
         f.To = Cas::ZDatumu({2026, 3, 6}, 19800);
       }},
      {"shorter than a day",
       [](CallFilter& f) {
         f.From = Cas::ZDatumu({2026, 3, 3, 6, 0, 0}, 3600);
         f.To = Cas::ZDatumu({2026, 3, 3, 18, 0, 0}, 3600);
       }},
      {"an empty range", [](CallFilter& f) { f.To = f.From; }},
  };
}

// Compares the store's total with the plain count for every filter kind in
// the three groupings; returns how many disagreed.
int Porovnaj(Store& s, const CallFilter& zaklad, const std::string& kedy) {
  int zle = 0;
  for (const auto& d : DruhyFiltrov()) {
    for (int g = 0; g < 3; ++g) {
      CallFilter f = zaklad;
      d.uprav(f);
      f.Zoskupit = g > 0;
      f.ZoskupitPrepojene = g == 2;
      auto strana = s.QueryCalls(f);
      EXPECT_FALSE(strana.chyba) << (strana.chyba ? strana.chyba->text() : "");
      std::int64_t ocakavany = ObycajnyPocet(s, f);
      if (strana.hodnota.spolu != ocakavany) ++zle;
      EXPECT_EQ(strana.hodnota.spolu, ocakavany) << kedy << ": " << d.nazov << ", grouping " << g;
    }
  }
  return zle;
}

// Two classifications of the extensions: hidden ones, and departments (one
// with a hidden extension in it).
TriedyKlapiek PrveTriedy() {
  return {
      {"101", {"A", false}}, {"102", {"B", true}}, {"103", {"A", false}}, {"104", {"B", false}}, {"105", {"", true}}};
}
TriedyKlapiek DruheTriedy() {
  return {
      {"101", {"A", false}}, {"102", {"A", false}}, {"103", {"A", false}}, {"104", {"B", true}}, {"105", {"B", false}}};
}

class Suhrny : public SkladTest {
protected:
  // A leg of a call; the start is RFC 3339 text.
  static Call Noha(const std::string& uid, const std::string& start, const std::string& ext, const std::string& smer,
                   const std::string& linked, const std::string& trunk = "O2") {
    return Hovor(
        {.uid = uid, .ext = ext, .start = start, .cost = 0.1, .trunk = trunk, .direction = smer, .linked_id = linked});
  }

  // Calls of every shape over a week: single legs, incoming calls rung at
  // several extensions, a call whose legs are on both sides of midnight
  // (local and UTC), a call across an hour whose first leg is hidden, a call
  // forwarded out on another trunk, a private leg in an otherwise business
  // call, legs of hidden extensions.
  std::vector<Call> Tyzden() {
    std::vector<Call> v;
    for (int den = 1; den <= 7; ++den) {
      std::string d = fmt::format("2026-03-{:02d}", den);
      std::string p = "D" + std::to_string(den) + "-";
      v.push_back(Noha(p + "o1", d + "T09:00:00+01:00", "101", "out", ""));
      v.push_back(Noha(p + "o2", d + "T10:00:00+01:00", "102", "out", p + "lo2", "T2"));
      v.push_back(Noha(p + "r1", d + "T11:00:00+01:00", "101", "in", p + "ring"));
      v.push_back(Noha(p + "r2", d + "T11:00:01+01:00", "102", "in", p + "ring"));
      v.push_back(Noha(p + "r3", d + "T11:00:02+01:00", "103", "in", p + "ring"));
      v.push_back(Noha(p + "h1", d + "T12:00:00+01:00", "102", "in", p + "hid"));
      v.push_back(Noha(p + "h2", d + "T12:00:01+01:00", "105", "in", p + "hid"));
      v.push_back(Noha(p + "f1", d + "T14:00:00+01:00", "104", "in", p + "fwd"));
      v.push_back(Noha(p + "f2", d + "T14:00:30+01:00", "104", "out", p + "fwd", "T2"));
      Call sukromny = Noha(p + "s1", d + "T15:00:00+01:00", "103", "out", p + "suk");
      sukromny.Sukromny = true;
      v.push_back(sukromny);
      v.push_back(Noha(p + "s2", d + "T15:00:10+01:00", "101", "out", p + "suk"));
      v.push_back(Noha(p + "i1", d + "T16:00:00+01:00", "101", "internal", p + "int", ""));
      // Across an hour, rung first at an extension that one
      // classification hides and the other puts in a department of its own.
      v.push_back(Noha(p + "x1", d + "T17:59:59+01:00", "105", "in", p + "hod"));
      v.push_back(Noha(p + "x2", d + "T18:00:04+01:00", "104", "in", p + "hod"));
      // Across local midnight and across UTC midnight.
      v.push_back(Noha(p + "m1", d + "T23:59:50+01:00", "101", "in", p + "pol"));
      v.push_back(Noha(p + "m2", d + "T00:59:55+00:00", "102", "in", p + "pol"));
    }
    v.push_back(Noha("L1-a", "2026-03-03T08:00:00+01:00", "101", "in", "L1"));
    v.push_back(Noha("L1-b", "2026-03-03T08:00:05+01:00", "", "in", "L1"));
    return v;
  }

  CallFilter Zaklad() {
    CallFilter f;
    f.From = Kedy("2026-03-02T00:00:00+01:00");
    f.To = Kedy("2026-03-07T00:00:00+01:00");
    return f;
  }

  std::int64_t Id(const std::string& uid) {
    return std::stoll(Hodnota("SELECT id FROM calls WHERE unique_id = '" + uid + "'"));
  }

  // Every kind of write, each followed by the comparison. With `triedy`
  // the store keeps class totals of that classification from the start,
  // and changes to `ine` on the way.
  void KazdyDruhZapisu(const std::optional<TriedyKlapiek>& triedy, const TriedyKlapiek& ine);
};

void Suhrny::KazdyDruhZapisu(const std::optional<TriedyKlapiek>& triedy, const TriedyKlapiek& ine) {
  if (triedy) {
    ASSERT_TRUE(store->NastavTriedyKlapiek(*triedy).has_value());
  }
  auto t = Tyzden();
  // One call at a time and in batches.
  Vloz(std::vector<Call>(t.begin(), t.begin() + 20));
  auto v = store->InsertCalls(std::span<const Call>(t).subspan(20));
  ASSERT_FALSE(v.chyba);
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after inserts"), 0);

  // A leg arriving later for a stored call, another one filling in the
  // linked ID of a leg stored without one, and a known leg again.
  Call neskoro = Noha("D3-r4", "2026-03-03T11:05:00+01:00", "104", "in", "D3-ring");
  ASSERT_TRUE(Ok(store->InsertCall(neskoro)));
  Call bez = Noha("bez", "2026-03-04T09:30:00+01:00", "103", "in", "");
  ASSERT_TRUE(Ok(store->InsertCall(bez)));
  bez.LinkedID = "D4-ring";
  EXPECT_FALSE(Ok(store->InsertCall(bez)));
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after late legs"), 0);

  // Bulk actions: by ids (spreading to linked legs) and over a whole query.
  CallFilter vyber = Zaklad();
  vyber.IDs = {Id("D2-r2"), Id("D3-o1"), Id("D4-m1")};
  EXPECT_GT(Ok(store->ZmazHovory(vyber, "admin")), 3);
  CallFilter sukromne = Zaklad();
  sukromne.Ext = "104";
  EXPECT_GT(Ok(store->OznacSukromne(sukromne, "admin", true)), 0);
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after deleting and marking"), 0);
  CallFilter obnov = Zaklad();
  obnov.IDs = {Id("D3-o1")};
  EXPECT_EQ(Ok(store->ObnovHovory(obnov)), 1);
  EXPECT_GT(Ok(store->OznacSukromne(Zaklad(), "admin", false)), 0);
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after restoring"), 0);
  if (triedy) {
    ASSERT_TRUE(store->NastavTriedyKlapiek(ine).has_value());
    EXPECT_EQ(Porovnaj(*store, Zaklad(), "after the classification changed"), 0);
  }

  // A rewrite of numbers, then retention that cuts through a day and
  // through a call whose legs lie on both sides of the cut.
  EXPECT_GT(Ok(store->PrepisCisla([](const std::string&, const std::string&, const std::string& src,
                                     const std::string& dst) { return std::pair(src, "421" + dst); })),
            0);
  auto z = store->ZmazStareHovory(1, Kedy("2026-04-03T00:00:30+01:00"));
  ASSERT_TRUE(z.has_value()) << z.error().text();
  EXPECT_GT(z->zmazanych, 0);
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after retention"), 0);

  // A write that bypasses the store, and a reopen.
  SQL("UPDATE calls SET direction = 'out', trunk = 'T2' WHERE unique_id = 'D5-r2';"
      "DELETE FROM calls WHERE unique_id = 'D6-o1'");
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after a write around the store"), 0);
  store.reset();
  auto s = OpenStore(dir / "brevlin.db");
  ASSERT_TRUE(s.has_value()) << s.error().text();
  store = std::move(*s);
  EXPECT_EQ(Porovnaj(*store, Zaklad(), "after a reopen"), 0);
}

TEST_F(Suhrny, TheListTotalsAgreeWithAPlainCountForEveryFilterAfterEveryKindOfWrite) {
  KazdyDruhZapisu(std::nullopt, {});
}

TEST_F(Suhrny, TheTotalsOfTheVisibleExtensionsAndOfDepartmentsAgreeAfterEveryKindOfWrite) {
  KazdyDruhZapisu(PrveTriedy(), DruheTriedy());
  // The classification is the file's: a reopen keeps it, and the class rows
  // count every leg once by its visibility.
  EXPECT_EQ(Hodnota("SELECT group_concat(ext || skupina || skryta, ' ') FROM klapky_triedy"),
            "101A0 102A0 103A0 104B1 105B0");
  EXPECT_EQ(Hodnota("SELECT SUM(nohy) FROM calls_triedy WHERE druh = 'v'"), Hodnota("SELECT COUNT(*) FROM calls"));
  EXPECT_EQ(Hodnota("SELECT group_concat(DISTINCT trieda) FROM calls_triedy WHERE druh = 'o'"), "A,B");
}

// Random sequences of every write, each followed by the comparison over
// random filters: seeded, so a failure repeats.
// With `triedy` the store keeps class totals, the filters ask for the
// classes' lists too, and the classification changes among the writes.
void NahodnePostupnosti(std::unique_ptr<Store>& store, const DocasnyPriecinok& dir, bool triedy) {
  const std::vector<TriedyKlapiek> klasifikacie = {PrveTriedy(), DruheTriedy()};
  std::size_t klasifikacia = 0;
  if (triedy) {
    ASSERT_TRUE(store->NastavTriedyKlapiek(klasifikacie[0]).has_value());
  }
  std::mt19937 rng(3501);
  auto od = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const std::vector<std::string> klapky = {"101", "102", "103", "104", "105", ""};
  const std::vector<std::string> smery = {"in", "out", "internal"};
  const std::vector<std::string> trunky = {"O2", "T2", ""};
  int cislo = 0;
  // Some IDs as no JSON text could carry unescaped: a quote, a backslash,
  // a letter outside ASCII.
  auto LinkedID = [](int ktory) {
    const char* predpony[] = {"L", "L", "L", "L\"", "L", "L\\", "L", "Ľ", "L", "L"};
    return predpony[ktory % 10] + std::to_string(ktory);
  };
  auto noha = [&]() {
    // Sixty linked IDs, so that legs meet across days and kinds.
    const int ext = od(0, 5), smer = od(0, 2), trunk = od(0, 2), sukromny = od(0, 6), linked = od(0, 3),
              ktory = od(0, 60);
    return Hovor({.uid = "n" + std::to_string(++cislo),
                  .ext = klapky[ext],
                  .start = Kedy("2026-03-01T00:00:00+00:00").PridajSekundy(od(0, 6 * 86400)),
                  .trunk = trunky[trunk],
                  .direction = smery[smer],
                  .sukromny = sukromny == 0,
                  .linked_id = linked == 0 ? "" : LinkedID(ktory)});
  };
  auto filter = [&]() {
    CallFilter f;
    f.From = Kedy("2026-03-01T00:00:00+00:00").PridajSekundy(od(-2, 3) * 86400 + od(0, 2) * od(0, 86399));
    f.To = f.From.PridajSekundy(od(0, 5) * 86400 + od(0, 86399));
    f.Zmazane = od(0, 3) == 0;
    const char* sukromne[] = {"", "1", "0"};
    f.Sukromne = sukromne[od(0, 2)];
    if (od(0, 2) == 0) f.Direction = smery[od(0, 2)];
    if (od(0, 3) == 0) f.Trunk = trunky[od(0, 1)];
    if (od(0, 2) == 0) f.BezKlapiek = {klapky[od(0, 4)], klapky[od(0, 4)]};
    if (od(0, 5) == 0) f.Ext = klapky[od(0, 4)];
    f.Zoskupit = od(0, 2) > 0;
    f.ZoskupitPrepojene = od(0, 1) == 0;
    if (triedy && od(0, 1) == 0) {
      // The hidden extensions of the classification, and now and then one
      // of its departments.
      f.Ext.clear();
      f.BezKlapiek.clear();
      f.Klapky.clear();
      for (const auto& [ext, t] : klasifikacie[klasifikacia]) {
        if (t.skryta) f.BezKlapiek.push_back(ext);
      }
      const std::string oddelenie = od(0, 2) == 0 ? "" : od(0, 1) == 0 ? "A" : "B";
      for (const auto& [ext, t] : klasifikacie[klasifikacia]) {
        if (!oddelenie.empty() && t.skupina == oddelenie) f.Klapky.push_back(ext);
      }
    }
    return f;
  };
  int zle = 0;
  for (int krok = 0; krok < 160 && zle == 0; ++krok) {
    const int akcia = od(0, 9);
    std::string popis;
    if (akcia <= 3) {
      std::vector<Call> davka;
      for (int i = od(1, 25); i > 0; --i) davka.push_back(noha());
      popis = "a batch of " + std::to_string(davka.size());
      auto v = store->InsertCalls(davka);
      ASSERT_FALSE(v.chyba) << v.chyba->text();
    } else if (akcia == 4) {
      // A leg stored without a linked ID, then again with one: alone, or
      // in a batch between new legs of the same call.
      Call c = noha();
      c.LinkedID.clear();
      ASSERT_TRUE(Ok(store->InsertCall(c)));
      c.LinkedID = "L" + std::to_string(od(0, 60));
      if (od(0, 1) == 0) {
        EXPECT_FALSE(Ok(store->InsertCall(c)));
        popis = "a linked ID filled in";
      } else {
        std::vector<Call> davka;
        for (int i = od(0, 3); i > 0; --i) {
          davka.push_back(noha());
          davka.back().LinkedID = c.LinkedID;
        }
        davka.push_back(c);
        for (int i = od(1, 4); i > 0; --i) {
          davka.push_back(noha());
          davka.back().LinkedID = c.LinkedID;
        }
        auto v = store->InsertCalls(davka);
        ASSERT_FALSE(v.chyba) << v.chyba->text();
        EXPECT_EQ(v.hodnota.vlozenych, static_cast<std::int64_t>(davka.size()) - 1);
        popis = "a linked ID filled in within a batch of " + std::to_string(davka.size());
      }
    } else if (akcia <= 7) {
      CallFilter f = filter();
      f.IDs.clear();
      if (od(0, 1) == 0) {
        for (int i = od(1, 4); i > 0; --i) f.IDs.push_back(od(1, cislo + 1));
      }
      const int druh = od(0, 2);
      popis = "bulk action " + std::to_string(druh);
      auto r = druh == 0   ? store->ZmazHovory(f, "a")
               : druh == 1 ? store->ObnovHovory(f)
                           : store->OznacSukromne(f, "a", od(0, 1) == 0);
      ASSERT_TRUE(r.has_value()) << r.error().text();
    } else if (akcia == 8 && triedy && od(0, 2) == 0) {
      popis = "a new classification";
      klasifikacia = 1 - klasifikacia;
      ASSERT_TRUE(store->NastavTriedyKlapiek(klasifikacie[klasifikacia]).has_value());
    } else if (akcia == 8) {
      popis = "retention";
      auto z = store->ZmazStareHovory(1, Kedy("2026-04-01T00:00:00+00:00").PridajSekundy(od(0, 4 * 86400)));
      ASSERT_TRUE(z.has_value()) << z.error().text();
    } else {
      popis = "a reopen";
      store.reset();
      auto s = OpenStore(dir / "brevlin.db");
      ASSERT_TRUE(s.has_value()) << s.error().text();
      store = std::move(*s);
    }
    for (int i = 0; i < 6; ++i) {
      CallFilter f = filter();
      auto strana = store->QueryCalls(f);
      ASSERT_FALSE(strana.chyba) << strana.chyba->text();
      std::int64_t ocakavany = ObycajnyPocet(*store, f);
      if (strana.hodnota.spolu != ocakavany) ++zle;
      EXPECT_EQ(strana.hodnota.spolu, ocakavany)
          << "step " << krok << " after " << popis << "; grouped " << f.Zoskupit << f.ZoskupitPrepojene << " from "
          << CasDB(f.From) << " to " << CasDB(f.To) << " deleted " << f.Zmazane << " private '" << f.Sukromne
          << "' direction '" << f.Direction << "' trunk '" << f.Trunk << "' ext '" << f.Ext << "' extensions "
          << fmt::format("{}", fmt::join(f.Klapky, ",")) << " hidden "
          << fmt::format("{}", fmt::join(f.BezKlapiek, ","));
    }
  }
}

TEST_F(Suhrny, RandomSequencesOfWritesNeverMakeTheTotalsDisagree) { NahodnePostupnosti(store, dir, false); }

TEST_F(Suhrny, RandomSequencesOfWritesAndClassificationsNeverMakeTheClassTotalsDisagree) {
  NahodnePostupnosti(store, dir, true);
}

// A file of the schema before the per-hour totals: the upgrade keeps every
// row, replaces the extension index by one that also orders by time, counts
// the totals and records the new version; a file whose calls a program
// without the totals changed has them counted anew.
TEST(SuhrnyMigracia, AnOldFileIsUpgradedInPlaceAndStaleTotalsAreRebuilt) {
  DocasnyPriecinok dir;
  const std::string cesta = dir / "brevlin.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cesta.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE calls (id INTEGER PRIMARY KEY AUTOINCREMENT, unique_id TEXT UNIQUE, ext TEXT,"
                     " src TEXT, dst TEXT, direction TEXT, start_time DATETIME, duration INTEGER, billsec INTEGER,"
                     " status TEXT, cost REAL, dst_name TEXT, operator TEXT, trunk TEXT, linked_id TEXT,"
                     " deleted_at DATETIME, deleted_by TEXT, private INTEGER, private_by TEXT);"
                     "CREATE INDEX idx_calls_start ON calls(start_time); CREATE INDEX idx_calls_ext ON calls(ext);"
                     "INSERT INTO calls (unique_id, ext, direction, start_time, trunk, linked_id) VALUES"
                     " ('a', '101', 'in', '2026-03-02T08:00:00Z', 'O2', 'X'),"
                     " ('b', '102', 'in', '2026-03-02T08:00:01Z', 'O2', 'X'),"
                     " ('c', '101', 'out', '2026-03-03T09:00:00Z', 'O2', ''),"
                     " ('d', '103', 'in', '2026-03-04T23:59:59Z', 'O2', 'Y'),"
                     " ('e', '103', 'out', '2026-03-05T00:00:09Z', 'T2', 'Y');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  CallFilter f;
  f.From = Kedy("2026-03-01T00:00:00Z");
  f.To = Kedy("2026-03-08T00:00:00Z");
  auto porovnaj = [&](Store& s, const char* kedy) {
    for (int g = 0; g < 3; ++g) {
      CallFilter h = f;
      h.Zoskupit = g > 0;
      h.ZoskupitPrepojene = g == 2;
      auto strana = s.QueryCalls(h);
      EXPECT_FALSE(strana.chyba);
      EXPECT_EQ(strana.hodnota.spolu, ObycajnyPocet(s, h)) << kedy << ", grouping " << g;
    }
  };
  auto hodnota = [](Store& s, const std::string& sql) {
    return s.Pouzi([&](Spojenie& db) {
      auto p = db.Priprav(sql);
      return p && p->Krok().value_or(false) ? p->Text(0) : std::string("?");
    });
  };
  {
    auto s = OpenStore(cesta);
    ASSERT_TRUE(s.has_value()) << s.error().text();
    EXPECT_EQ(hodnota(**s, "PRAGMA user_version"), "1");
    EXPECT_EQ(hodnota(**s, "SELECT sql FROM sqlite_master WHERE name = 'idx_calls_ext'"),
              "CREATE INDEX idx_calls_ext ON calls(ext, start_time, deleted_at, private, direction, trunk, linked_id)");
    EXPECT_EQ(hodnota(**s, "SELECT COUNT(*) FROM calls"), "5");
    EXPECT_EQ(hodnota(**s, "SELECT SUM(nohy) FROM calls_hodiny"), "5");
    EXPECT_EQ(hodnota(**s, "SELECT group_concat(linked_id || ' ' || hodina, ', ') FROM calls_zmiesane"),
              "Y 2026-03-04T23, Y 2026-03-05T00");
    porovnaj(**s, "after the upgrade");
  }
  // Another program adds and deletes legs without the totals.
  for (const char* zmena : {"INSERT INTO calls (unique_id, ext, direction, start_time, trunk, linked_id) VALUES "
                            "('f', '104', 'in', '2026-03-03T10:00:00Z', 'O2', 'X')",
                            "DELETE FROM calls WHERE unique_id IN ('a', 'c')", "DROP TABLE calls_hodiny"}) {
    SCOPED_TRACE(zmena);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cesta.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, zmena, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    auto s = OpenStore(cesta);
    ASSERT_TRUE(s.has_value()) << s.error().text();
    EXPECT_EQ(hodnota(**s, "SELECT SUM(nohy) FROM calls_hodiny"), hodnota(**s, "SELECT COUNT(*) FROM calls"));
    porovnaj(**s, zmena);
  }
}

// A file whose class rows were counted without direction, trunk and
// private mark, and whose hour rows lack the first leg of each direction,
// has them made anew at its first opening; after that the filter bar's
// filters come from them.
TEST(SuhrnyMigracia, ClassRowsOfTheEarlierFormAreMadeAnewWithEveryColumn) {
  DocasnyPriecinok dir;
  const std::string cesta = dir / "brevlin.db";
  const TriedyKlapiek triedy = {{"101", {"A", false}}, {"102", {"A", true}}, {"103", {"B", false}}};
  {
    auto s = OpenStore(cesta);
    ASSERT_TRUE(s.has_value()) << s.error().text();
    ASSERT_TRUE((*s)->NastavTriedyKlapiek(triedy).has_value());
    std::vector<Call> v;
    for (int i = 0; i < 12; ++i) {
      v.push_back(Hovor({.uid = "u" + std::to_string(i),
                         .ext = std::to_string(101 + i % 3),
                         .start = fmt::format("2026-03-0{}T0{}:10:00Z", 2 + i % 3, i % 5),
                         .trunk = i % 2 ? "O2" : "T2",
                         .direction = i % 4 ? "in" : "out",
                         .linked_id = i % 3 ? "L" + std::to_string(i / 2) : ""}));
    }
    ASSERT_FALSE((*s)->InsertCalls(v).chyba);
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cesta.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE calls_triedy; CREATE TABLE calls_triedy (druh TEXT NOT NULL, trieda TEXT NOT "
                           "NULL, hodina TEXT NOT NULL, zmazany INTEGER NOT NULL, prva_p INTEGER NOT NULL, prva_i "
                           "INTEGER NOT NULL, nohy INTEGER NOT NULL, PRIMARY KEY (druh, trieda, hodina, zmazany, "
                           "prva_p, prva_i)) WITHOUT ROWID; INSERT INTO calls_triedy VALUES "
                           "('v', '1', '2026-03-02T00', 0, 1, 1, 999);"
                           "DROP TABLE calls_hodiny; CREATE TABLE calls_hodiny (hodina TEXT NOT NULL, direction "
                           "TEXT NOT NULL, trunk TEXT NOT NULL, zmazany INTEGER NOT NULL, private NOT NULL, prva_p "
                           "INTEGER NOT NULL, prva_i INTEGER NOT NULL, nohy INTEGER NOT NULL, PRIMARY KEY (hodina, "
                           "direction, trunk, zmazany, private, prva_p, prva_i)) WITHOUT ROWID;"
                           "INSERT INTO calls_hodiny VALUES ('2026-03-02T00', 'in', 'O2', 0, 0, 1, 1, 7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto s = OpenStore(cesta);
  ASSERT_TRUE(s.has_value()) << s.error().text();
  EXPECT_EQ((*s)->Pouzi([](Spojenie& db) {
    return db.Cislo("SELECT SUM(nohy) FROM calls_triedy WHERE druh = 'v'", {}).value_or(-1);
  }),
            12);
  for (const char* smer : {"in", "out"}) {
    for (int g = 0; g < 3; ++g) {
      CallFilter f;
      f.From = Kedy("2026-03-01T00:00:00Z");
      f.To = Kedy("2026-03-08T00:00:00Z");
      f.Direction = smer;
      f.BezKlapiek = {"102"};
      f.Zoskupit = g > 0;
      f.ZoskupitPrepojene = g == 2;
      auto strana = (*s)->QueryCalls(f);
      ASSERT_FALSE(strana.chyba);
      EXPECT_EQ(strana.hodnota.spolu, ObycajnyPocet(**s, f)) << smer << ", grouping " << g;
      f.Klapky = {"101", "102"};
      EXPECT_EQ((*s)->QueryCalls(f).hodnota.spolu, ObycajnyPocet(**s, f)) << smer << ", A, grouping " << g;
      f.Klapky.clear();
      f.BezKlapiek.clear();
      EXPECT_EQ((*s)->QueryCalls(f).hodnota.spolu, ObycajnyPocet(**s, f)) << smer << ", every leg, grouping " << g;
    }
  }
}

}  // namespace
}  // namespace brevlin::test
