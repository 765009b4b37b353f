// The import pipeline over the real FreePBX collector and the test MariaDB
// server: records that reach the `cdr` table late, the hour that the clocks
// repeat in autumn, a source that answers with capped fetches, and fetches
// handed over in batches while they are read.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/import.h"
#include "hovory_v_subore.h"
#include "mariadb_pomocky.h"
#include "pbx/freepbx.h"
#include "pomocky.h"
#include "store/store.h"

using namespace brevlin;
using test::TestovaciaDatabaza;

namespace {

// A `cdr` table of the current schema in a database of the test's own.
class ImportZFreePBX : public ::testing::Test {
protected:
  void Priprav(const std::string& databaza, int najviacRiadkov = kNajviacRiadkovCDR, int davka = kDavkaCDR) {
    const auto& db = TestovaciaDatabaza::Ja();
    ASSERT_TRUE(db.Bezi()) << "the test MariaDB server did not start";
    databaza_ = databaza;
    ASSERT_TRUE(db.AkoSpravca("DROP DATABASE IF EXISTS " + databaza + "; CREATE DATABASE " + databaza +
                              "; CREATE TABLE " + databaza + ".cdr LIKE asteriskcdrdb.cdr; GRANT SELECT ON " +
                              databaza + ".* TO 'cdruser'@'%';"));
    auto k = NewFreePBXCollector(db.Konfiguracia(databaza), {}, najviacRiadkov, davka);
    ASSERT_TRUE(k) << k.error().text();
    kolektor = *k;
    auto s = OpenStore(dir / "brevlin.db");
    ASSERT_TRUE(s) << s.error().text();
    store = std::move(*s);
  }
  // One record: local calldate text, uniqueid, billed seconds.
  void Zapis(const std::string& calldate, const std::string& uniqueid, int billsec, int sequence) {
    ASSERT_TRUE(TestovaciaDatabaza::Ja().AkoSpravca(
        "INSERT INTO " + databaza_ +
        ".cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, uniqueid, linkedid, "
        "sequence) VALUES ('" +
        calldate + "', '201', '0903123456', 'PJSIP/201-00000001', 'SIP/telekom-00000002', " +
        std::to_string(billsec + 5) + ", " + std::to_string(billsec) + ", 'ANSWERED', '" + uniqueid + "', '" +
        uniqueid + "', " + std::to_string(sequence) + ")"));
  }
  int Importuj(const Cas& teraz) {
    VysledokImportu r = ImportCalls(*store, *kolektor, nullptr, cfg, nullptr, nullptr, teraz);
    EXPECT_FALSE(r.chyba) << r.chyba->text();
    return r.hodnota.vlozenych;
  }
  std::vector<std::string> Zaciatky() {
    CallFilter f;
    f.From = Cas::ZUnix(0, 0);
    f.To = Cas::ZUnix(4102444800, 0);
    f.Limit = 1000;
    std::vector<std::string> v;
    for (const Call& c : store->QueryCalls(f).hodnota.hovory) v.push_back(FormatujRFC3339(c.Start.UTC()));
    std::sort(v.begin(), v.end());
    return v;
  }

  test::DocasnyPriecinok dir;
  Config cfg = defaultConfig();
  std::shared_ptr<FreePBXCollector> kolektor;
  std::unique_ptr<Store> store;
  std::string databaza_;
};

Cas Lok(int r, int m, int d, int h, int mi, int s = 0) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, s}); }

// The FreePBX collector seen only through its whole fetch.
class CelyFetch : public Collector {
public:
  explicit CelyFetch(FreePBXCollector& k) : k_(k) {}
  Vysledok<std::vector<Call>> Fetch(const Cas& since) override { return k_.Fetch(since); }
  std::string Name() const override { return k_.Name(); }
  bool PoslednyOrezany() const override { return k_.PoslednyOrezany(); }

private:
  FreePBXCollector& k_;
};

// The FreePBX collector's batches, counted; `predDavkou(n)` runs before the
// n-th batch of a fetch (from 0) goes to the import.
class SledovanePoDavkach : public Collector, public ZberPoDavkach {
public:
  explicit SledovanePoDavkach(FreePBXCollector& k) : k_(k) {}
  Vysledok<std::vector<Call>> Fetch(const Cas& since) override { return k_.Fetch(since); }
  Hotovo FetchPoDavkach(const Cas& since, const PrijemDavky& prijmi) override {
    ++fetchov;
    std::size_t n = 0;
    return k_.FetchPoDavkach(since, [&](std::vector<Call>&& d) -> Hotovo {
      if (predDavkou) predDavkou(n);
      ++n;
      return prijmi(std::move(d));
    });
  }
  std::string Name() const override { return k_.Name(); }
  bool PoslednyOrezany() const override { return k_.PoslednyOrezany(); }

  int fetchov = 0;
  std::function<void(std::size_t)> predDavkou;

private:
  FreePBXCollector& k_;
};

// Every stored leg as the call list gives it, in its order.
using StoredLeg = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string, std::int64_t,
                             std::string, std::string>;
std::vector<StoredLeg> Ulozene(Store& s) {
  CallFilter f;
  f.From = Cas::ZUnix(0, 0);
  f.To = Cas::ZUnix(4102444800, 0);
  f.Limit = 1000;
  f.Zoskupit = false;
  std::vector<StoredLeg> v;
  for (const Call& c : s.QueryCalls(f).hodnota.hovory) {
    v.emplace_back(c.UniqueID, FormatujRFC3339(c.Start.UTC()), c.Src, c.Dst, c.Ext, c.Trunk, c.BillSec, c.Direction,
                   c.LinkedID);
  }
  return v;
}

}  // namespace

TEST_F(ImportZFreePBX, ACallWrittenAtHangUpAfterANewerShortCallIsImportedOnce) {
  Priprav("cdr_neskoro");
  // A one-minute call from 09:15 is written at 09:16 and imported.
  Zapis("2026-05-20 09:15:00", "1779261300.2", 55, 2);
  EXPECT_EQ(Importuj(Lok(2026, 5, 20, 9, 16, 30)), 1);
  // The twenty-minute call from 09:00 reaches the table only at 09:20.
  Zapis("2026-05-20 09:00:00", "1779260400.1", 1195, 1);
  EXPECT_EQ(Importuj(Lok(2026, 5, 20, 9, 21)), 1);
  EXPECT_EQ(Importuj(Lok(2026, 5, 20, 9, 22)), 0);
  EXPECT_EQ(Zaciatky(), (std::vector<std::string>{"2026-05-20T07:00:00Z", "2026-05-20T07:15:00Z"}));
}

TEST_F(ImportZFreePBX, ACallInProgressWhenTheProgramStoppedIsImportedAfterANightDown) {
  Priprav("cdr_prestoj");
  // The last import before the stop at 22:00 stored a call of 21:55.
  Zapis("2026-05-19 21:55:00", "1779220500.2", 30, 2);
  EXPECT_EQ(Importuj(Lok(2026, 5, 19, 22, 0)), 1);
  // A thirty-minute call from 21:40 is written at its hang-up, while the
  // program is down; the next start is ten hours later.
  Zapis("2026-05-19 21:40:00", "1779219600.1", 1800, 1);
  EXPECT_EQ(Importuj(Lok(2026, 5, 20, 8, 0)), 1);
  EXPECT_EQ(Zaciatky(), (std::vector<std::string>{"2026-05-19T19:40:00Z", "2026-05-19T19:55:00Z"}));
}

TEST_F(ImportZFreePBX, TheRepeatedHourOfAutumnIsImportedWithTheMomentsOfBothPasses) {
  Priprav("cdr_podzim");
  // 25 October 2026: at 03:00 summer time the clocks go back to 02:00.
  Zapis("2026-10-25 02:05:00", "1792886700.1", 60, 1);
  Zapis("2026-10-25 02:35:00", "1792888500.2", 60, 2);
  Zapis("2026-10-25 02:55:00", "1792889700.3", 60, 3);
  EXPECT_EQ(Importuj(Cas::ZUnix(1792889760, 0)), 3);  // 02:56 summer time
  Zapis("2026-10-25 02:05:00", "1792890300.4", 60, 4);
  Zapis("2026-10-25 02:35:00", "1792892100.5", 60, 5);
  EXPECT_EQ(Importuj(Cas::ZUnix(1792892400, 0)), 2);  // 02:40 winter time
  EXPECT_EQ(Importuj(Cas::ZUnix(1792896000, 0)), 0);
  EXPECT_EQ(Zaciatky(),
            (std::vector<std::string>{"2026-10-25T00:05:00Z", "2026-10-25T00:35:00Z", "2026-10-25T00:55:00Z",
                                      "2026-10-25T01:05:00Z", "2026-10-25T01:35:00Z"}));
}

TEST_F(ImportZFreePBX, CappedFetchesGoOnFromTheirNewestRowUntilEveryRowIsStored) {
  // Three rows a fetch; the second second holds three rows, one of them
  // beyond the first fetch's cap.
  Priprav("cdr_orezana", 3);
  int n = 0;
  for (const char* cas : {"09:00:00", "09:00:00", "09:00:01", "09:00:01", "09:00:01", "09:00:02", "09:00:02"}) {
    ++n;
    Zapis(std::string("2026-05-20 ") + cas, "1779260400." + std::to_string(n), 30 + n, n);
  }
  Cas teraz = Lok(2026, 5, 20, 9, 30);
  std::vector<int> vlozene;
  std::vector<bool> orezane;
  for (int i = 0; i < 4; ++i) {
    VysledokImportu r = ImportCalls(*store, *kolektor, nullptr, cfg, nullptr, nullptr, teraz);
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    vlozene.push_back(r.hodnota.vlozenych);
    orezane.push_back(r.hodnota.orezany);
  }
  EXPECT_EQ(vlozene, (std::vector<int>{3, 2, 2, 0}));
  // Once caught up, the window before now holds more than one fetch again.
  EXPECT_EQ(orezane, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(Zaciatky().size(), 7u);
}

TEST_F(ImportZFreePBX, ImportsInBatchesStoreWhatWholeFetchesStorePassByPass) {
  Priprav("cdr_davky");
  // Twelve rows over six seconds, two and three of them sharing a second.
  const char* casy[] = {"09:00:00", "09:00:00", "09:00:01", "09:00:02", "09:00:02", "09:00:02",
                        "09:00:03", "09:00:04", "09:00:04", "09:00:05", "09:00:05", "09:00:05"};
  for (int n = 1; n <= 12; ++n) {
    Zapis(std::string("2026-05-20 ") + casy[n - 1], "1779260400." + std::to_string(n), 30 + n, n);
  }
  const Cas teraz = Lok(2026, 5, 20, 9, 30);
  struct Pripad {
    int najviacRiadkov;
    int davka;
  };
  for (const Pripad& p : {Pripad{3, 1}, Pripad{3, 2}, Pripad{5, 2}, Pripad{4, 4}, Pripad{50, 5}, Pripad{50, 100}}) {
    SCOPED_TRACE(::testing::Message() << "cap " << p.najviacRiadkov << ", batch " << p.davka);
    const auto& db = TestovaciaDatabaza::Ja();
    auto k = NewFreePBXCollector(db.Konfiguracia("cdr_davky"), {}, p.najviacRiadkov, p.davka);
    ASSERT_TRUE(k) << k.error().text();
    test::DocasnyPriecinok a, b;
    auto poDavkach = OpenStore(a / "brevlin.db");
    auto cele = OpenStore(b / "brevlin.db");
    ASSERT_TRUE(poDavkach && cele);
    CelyFetch celyFetch(**k);
    for (int pass = 0; pass < 8; ++pass) {
      VysledokImportu x = ImportCalls(**poDavkach, **k, nullptr, cfg, nullptr, nullptr, teraz);
      VysledokImportu y = ImportCalls(**cele, celyFetch, nullptr, cfg, nullptr, nullptr, teraz);
      ASSERT_FALSE(x.chyba || y.chyba) << pass;
      EXPECT_EQ(std::tie(x.hodnota.vlozenych, x.hodnota.orezany, x.hodnota.pokracujeHned),
                std::tie(y.hodnota.vlozenych, y.hodnota.orezany, y.hodnota.pokracujeHned))
          << pass;
      for (const char* kluc : {"last_import", "import_pokracovanie"}) {
        EXPECT_EQ((*poDavkach)->GetState(kluc).value_or("?"), (*cele)->GetState(kluc).value_or("!"))
            << kluc << " after pass " << pass;
      }
    }
    EXPECT_EQ(Ulozene(**poDavkach), Ulozene(**cele));
    EXPECT_EQ(Ulozene(**poDavkach).size(), 12u);
  }
}

TEST_F(ImportZFreePBX, TheRowsOfOneSecondComeInTheOrderOfTheirSequenceWhereverTheyLie) {
  // The table holds the rows of a second in the order they were written,
  // not in that of their sequence numbers.
  Priprav("cdr_poradie");
  const std::pair<const char*, int> riadky[] = {{"09:00:00", 2}, {"09:00:00", 1}, {"09:00:01", 6},
                                                {"09:00:01", 5}, {"09:00:01", 4}, {"09:00:02", 3}};
  for (const auto& [cas, seq] : riadky) {
    Zapis(std::string("2026-05-20 ") + cas, "1779260400." + std::to_string(seq), 30, seq);
  }
  struct Pripad {
    int najviacRiadkov;
    int davka;
    std::vector<std::vector<int>> davky;  // the sequence numbers of each batch
  };
  // A batch ends only where a second does; a fetch cut inside a second
  // keeps its lowest sequence numbers, whichever rows the cut reached.
  for (const Pripad& p : {Pripad{50, 100, {{1, 2, 4, 5, 6, 3}}}, Pripad{50, 1, {{1, 2}, {4, 5, 6}, {3}}},
                          Pripad{4, 100, {{1, 2, 4, 5}}}, Pripad{3, 2, {{1, 2}, {4}}}, Pripad{2, 1, {{1, 2}}}}) {
    SCOPED_TRACE(::testing::Message() << "cap " << p.najviacRiadkov << ", batch " << p.davka);
    auto k = NewFreePBXCollector(TestovaciaDatabaza::Ja().Konfiguracia("cdr_poradie"), {}, p.najviacRiadkov, p.davka);
    ASSERT_TRUE(k) << k.error().text();
    std::vector<std::vector<int>> davky;
    auto h = (*k)->FetchPoDavkach(Lok(2026, 5, 20, 8, 0), [&](std::vector<Call>&& d) -> Hotovo {
      davky.emplace_back();
      for (const Call& c : d) davky.back().push_back(std::stoi(c.UniqueID.substr(c.UniqueID.rfind(':') + 1)));
      return {};
    });
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(davky, p.davky);
    EXPECT_EQ((*k)->PoslednyOrezany(), p.najviacRiadkov <= 6);
  }
}

TEST_F(ImportZFreePBX, EachBatchIsCommittedOnItsOwnWhileTheFetchGoesOn) {
  Priprav("cdr_transakcie", kNajviacRiadkovCDR, 3);
  for (int n = 1; n <= 11; ++n) {
    Zapis("2026-05-20 09:00:" + fmt::format("{:02d}", n), "1779260400." + std::to_string(n), 30 + n, n);
  }
  SledovanePoDavkach k(*kolektor);
  // Before each batch is handed over, the ones before it are visible to
  // another connection, and nothing more: one commit per batch, each made
  // before the fetch has ended.
  std::vector<std::int64_t> videne;
  k.predDavkou = [&](std::size_t n) {
    const std::int64_t ocakavane = static_cast<std::int64_t>(3 * n);
    std::int64_t v = 0;
    test::CakajNa(
        [&] {
          v = test::HovorovVSubore(dir / "brevlin.db");
          return v >= ocakavane;
        },
        "the batches before this one in the file");
    videne.push_back(v);
  };
  VysledokImportu r = ImportCalls(*store, k, nullptr, cfg, nullptr, nullptr, Lok(2026, 5, 20, 9, 30));
  ASSERT_FALSE(r.chyba) << r.chyba->text();
  EXPECT_EQ(r.hodnota.vlozenych, 11);
  EXPECT_EQ(videne, (std::vector<std::int64_t>{0, 3, 6, 9}));
  EXPECT_EQ(test::HovorovVSubore(dir / "brevlin.db"), 11);
}

TEST_F(ImportZFreePBX, AFetchThatFailsHalfWayKeepsWhatItStoredAndGoesOnAfterIt) {
  // Nine rows a second apart in batches of two; the sixth one fails: as a
  // row that cannot be read, or as a leg the store refuses.
  struct Pripad {
    const char* nazov;
    bool citanie;             // the fetch fails, else the insert
    std::int64_t ulozenych;   // stored by the failed pass
    std::size_t nevlozenych;  // kept back for the next pass
    const char* chyba;
  };
  for (const Pripad& p : {
           Pripad{"unreadable row", true, 4, 0, "stlpec src je NULL"},
           Pripad{"refused insert", false, 5, 1, "disk je plny"},
       }) {
    SCOPED_TRACE(p.nazov);
    test::DocasnyPriecinok priecinok;
    Priprav(std::string("cdr_polovica_") + (p.citanie ? "c" : "v"), kNajviacRiadkovCDR, 2);
    auto s = OpenStore(priecinok / "brevlin.db");
    ASSERT_TRUE(s);
    ASSERT_TRUE(TestovaciaDatabaza::Ja().AkoSpravca("ALTER TABLE " + databaza_ + ".cdr MODIFY src varchar(80) NULL"));
    for (int n = 1; n <= 9; ++n)
      Zapis(fmt::format("2026-05-20 09:00:{:02d}", n), fmt::format("1779260400.{}", n), 30, n);
    auto pokaz = [&](bool pokazit) {
      if (p.citanie) {
        ASSERT_TRUE(TestovaciaDatabaza::Ja().AkoSpravca(
            fmt::format("UPDATE {}.cdr SET src = {} WHERE sequence = 6", databaza_, pokazit ? "NULL" : "'201'")));
      } else {
        (*s)->Pouzi([&](Spojenie& db) {
          auto r = db.Vykonaj(pokazit ? "CREATE TEMP TRIGGER odmietni BEFORE INSERT ON calls WHEN NEW.unique_id LIKE "
                                        "'fpbx:1779260400.6:%' BEGIN SELECT RAISE(ABORT, 'disk je plny'); END"
                                      : "DROP TRIGGER odmietni");
          return r.has_value();
        });
      }
    };
    ASSERT_TRUE((*s)->SetState("last_import", "2026-05-20T09:00:00+02:00"));
    pokaz(true);
    SledovanePoDavkach k(*kolektor);
    std::vector<Call> nevlozene;
    const Cas teraz = Lok(2026, 5, 20, 9, 0, 30);
    VysledokImportu r = ImportCalls(**s, k, nullptr, cfg, nullptr, &nevlozene, teraz);
    ASSERT_TRUE(r.chyba);
    EXPECT_NE(r.chyba->text().find(p.chyba), std::string::npos) << r.chyba->text();
    EXPECT_EQ(r.hodnota.vlozenych, p.ulozenych);
    EXPECT_EQ(Ulozene(**s).size(), static_cast<std::size_t>(p.ulozenych));
    EXPECT_EQ(nevlozene.size(), p.nevlozenych);
    // The window goes on just before the newest leg of the batches stored
    // whole (the fourth, 09:00:04), never past a leg not stored.
    EXPECT_EQ((*s)->GetState("import_pokracovanie"), "2026-05-20T09:00:03+02:00");
    EXPECT_EQ((*s)->GetState("last_import"), "2026-05-20T09:00:00+02:00");
    if (!nevlozene.empty()) {
      // While the kept-back leg is still refused, nothing new is fetched.
      r = ImportCalls(**s, k, nullptr, cfg, nullptr, &nevlozene, teraz);
      ASSERT_TRUE(r.chyba);
      EXPECT_EQ(k.fetchov, 1);
      EXPECT_EQ(nevlozene.size(), p.nevlozenych);
    }
    pokaz(false);
    r = ImportCalls(**s, k, nullptr, cfg, nullptr, &nevlozene, teraz);
    ASSERT_FALSE(r.chyba) << r.chyba->text();
    EXPECT_EQ(r.hodnota.vlozenych, 9 - p.ulozenych);
    EXPECT_TRUE(nevlozene.empty());
    EXPECT_EQ(Ulozene(**s).size(), 9u);
    EXPECT_EQ((*s)->GetState("import_pokracovanie"), "");
    EXPECT_EQ((*s)->GetState("last_import"), "2026-05-20T09:00:09+02:00");
  }
}

TEST(CasZaznamu, TheUniqueidTellsTheTwoReadingsOfTheRepeatedHourApart) {
  struct Pripad {
    Datum calldate;
    const char* uniqueid;
    const char* utc;
  };
  for (const Pripad& p : {
           Pripad{{2026, 10, 25, 2, 5, 0}, "1792886700.1", "2026-10-25T00:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "1792890300.4", "2026-10-25T01:05:00Z"},
           // The channel was made a little before the record's start.
           Pripad{{2026, 10, 25, 2, 5, 0}, "1792890290.4", "2026-10-25T01:05:00Z"},
           // A system name before the time, with dashes and dots of its own.
           Pripad{{2026, 10, 25, 2, 5, 0}, "pbx1-1792890300.13", "2026-10-25T01:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "pbx1-1792886700.13", "2026-10-25T00:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "ustredna-hq-2.firma.sk-1792890300.7", "2026-10-25T01:05:00Z"},
           // Nothing to read after the last dash: the first reading, as for any garbage.
           Pripad{{2026, 10, 25, 2, 5, 0}, "1792890300.4-x", "2026-10-25T00:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "pbx1-", "2026-10-25T00:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "pbx1-17928903x0.1", "2026-10-25T00:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "pbx1.1792890300", "2026-10-25T00:05:00Z"},
           Pripad{{2026, 10, 25, 2, 5, 0}, "", "2026-10-25T00:05:00Z"},
           // Outside the repeated hour the one reading stands, whatever the uniqueid.
           Pripad{{2026, 10, 25, 3, 5, 0}, "1792886700.1", "2026-10-25T02:05:00Z"},
           Pripad{{2026, 5, 20, 9, 0, 0}, "1", "2026-05-20T07:00:00Z"},
       }) {
    EXPECT_EQ(FormatujRFC3339(CasZaznamu(p.calldate, p.uniqueid).UTC()), p.utc) << p.uniqueid;
  }
}
