// The import pipeline over the real FreePBX collector and the test MariaDB
// server: records that reach the `cdr` table late, the hour that the clocks
// repeat in autumn and a source that answers with capped fetches.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/import.h"
#include "core/store.h"
#include "mariadb_pomocky.h"
#include "pbx/freepbx.h"

using namespace brevlin;
using test::TestovaciaDatabaza;

namespace {

// A `cdr` table of the current schema in a database of the test's own.
class ImportZFreePBX : public ::testing::Test {
protected:
  void Priprav(const std::string& databaza, int najviacRiadkov = kNajviacRiadkovCDR) {
    const auto& db = TestovaciaDatabaza::Ja();
    ASSERT_TRUE(db.Bezi()) << "the test MariaDB server did not start";
    databaza_ = databaza;
    ASSERT_TRUE(db.AkoSpravca("DROP DATABASE IF EXISTS " + databaza + "; CREATE DATABASE " + databaza +
                              "; CREATE TABLE " + databaza + ".cdr LIKE asteriskcdrdb.cdr; GRANT SELECT ON " +
                              databaza + ".* TO 'cdruser'@'%';"));
    auto k = NewFreePBXCollector(db.Konfiguracia(databaza), {}, najviacRiadkov);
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
    return r.vlozenych;
  }
  std::vector<std::string> Zaciatky() {
    CallFilter f;
    f.From = Cas::ZUnix(0, 0);
    f.To = Cas::ZUnix(4102444800, 0);
    f.Limit = 1000;
    std::vector<std::string> v;
    for (const Call& c : store->QueryCalls(f).hovory) v.push_back(FormatujRFC3339(c.Start.UTC()));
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
  EXPECT_EQ(Zaciatky(), (std::vector<std::string>{"2026-10-25T00:05:00Z", "2026-10-25T00:35:00Z",
                                                  "2026-10-25T00:55:00Z", "2026-10-25T01:05:00Z",
                                                  "2026-10-25T01:35:00Z"}));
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
    vlozene.push_back(r.vlozenych);
    orezane.push_back(r.orezany);
  }
  EXPECT_EQ(vlozene, (std::vector<int>{3, 2, 2, 0}));
  // Once caught up, the window before now holds more than one fetch again.
  EXPECT_EQ(orezane, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(Zaciatky().size(), 7u);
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
           // Outside the repeated hour the one reading stands, whatever the uniqueid.
           Pripad{{2026, 10, 25, 3, 5, 0}, "1792886700.1", "2026-10-25T02:05:00Z"},
           Pripad{{2026, 5, 20, 9, 0, 0}, "1", "2026-05-20T07:00:00Z"},
       }) {
    EXPECT_EQ(FormatujRFC3339(CasZaznamu(p.calldate, p.uniqueid).UTC()), p.utc) << p.uniqueid;
  }
}
