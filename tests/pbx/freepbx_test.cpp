#include "pbx/freepbx.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "mariadb_pomocky.h"
#include "pbx/collector.h"
#include "pomocky.h"

using namespace brevlin;
using namespace std::chrono_literals;
using test::TestovaciaDatabaza;

namespace {

Cas Lokalne(int r, int m, int d, int h, int mi, int s) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, s}); }

const Cas kPred2017 = Lokalne(2001, 1, 1, 0, 0, 0);

std::shared_ptr<FreePBXCollector> Kolektor(const std::string& databaza = "asteriskcdrdb",
                                           CasoveLimityMySQL limity = {}) {
  auto k = NewFreePBXCollector(TestovaciaDatabaza::Ja().Konfiguracia(databaza), limity);
  EXPECT_TRUE(k) << (k ? "" : k.error().text());
  return k ? *k : nullptr;
}

#define VYZADUJ_SERVER()                                       \
  do {                                                         \
    if (!TestovaciaDatabaza::Ja().Bezi()) {                    \
      GTEST_FAIL() << "the test MariaDB server did not start"; \
    }                                                          \
  } while (0)

}  // namespace

TEST(TrunkFromChannel, DeviceOrTrunkInsideTheChannelName) {
  struct Pripad {
    const char *kanal, *trunk, *ext;
  };
  for (Pripad p : {Pripad{"SIP/trunk1-0000002a", "trunk1", ""}, Pripad{"PJSIP/201-00000abc", "201", "201"},
                   Pripad{"PJSIP/o2-trunk-00000002", "o2-trunk", ""}, Pripad{"IAX2/voipms-4821", "voipms", ""},
                   Pripad{"DAHDI/3-1", "3", "3"}, Pripad{"DAHDI/i1/0905111222-1f", "i1/0905111222", ""},
                   Pripad{"Local/201@from-internal-00000001;1", "", ""}, Pripad{"", "", ""},
                   Pripad{"PJSIP/1002-00008e76;2", "1002", "1002"}, Pripad{"SIP/gsm-trunk", "gsm-trunk", ""},
                   Pripad{"SIP/abc-", "abc-", ""}, Pripad{"SIP/-12", "-12", ""}, Pripad{"bezlomky-1f", "bezlomky", ""},
                   Pripad{"PJSIP/12345-01", "12345", ""}}) {
    EXPECT_EQ(trunkFromChannel(p.kanal), p.trunk) << p.kanal;
    EXPECT_EQ(extFromChannel(p.kanal, 4), p.ext) << p.kanal;
  }
}

TEST(RozborCDR, DirectionExtensionAndTrunkFromNumbersAndChannels) {
  struct Pripad {
    const char *src, *dst, *kanal, *cielovy, *smer, *ext, *trunk;
  };
  for (Pripad p : {
           // To an emergency number that looks like an extension, out through a trunk.
           Pripad{"201", "112", "SIP/201-00000001", "SIP/telekom-0000002a", "out", "201", "telekom"},
           // To a queue: the extension that answered, the trunk it came in on.
           Pripad{"0903123456", "600", "PJSIP/o2-00000003", "PJSIP/203-00000004", "in", "203", "o2"},
           Pripad{"201", "202", "PJSIP/201-00000005", "PJSIP/202-00000006", "internal", "201", ""},
           Pripad{"201", "0903123456", "PJSIP/201-00000007", "PJSIP/o2-00000008", "out", "201", "o2"},
           Pripad{"900000001", "1002", "Local/1002@from-queue-0000ce7b;2", "PJSIP/1002-00008e76", "in", "1002", ""},
           Pripad{"900000001", "1000", "PJSIP/552020515-00008e75", "Local/1010@from-queue-0000ce79;1", "in", "1000",
                  "552020515"},
           // Out from extension 1002 with the trunk's caller ID as the source.
           Pripad{"552020515", "900000008", "PJSIP/1002-00008e71", "PJSIP/552020515-00008e72", "out", "1002",
                  "552020515"},
           // Between two outside numbers through trunks: incoming, no extension.
           Pripad{"0903123456", "0911222333", "PJSIP/o2-00000009", "PJSIP/telekom-0000000a", "in", "", "o2"},
           Pripad{"201", "202", "Local/202@from-internal-0000000b;1", "", "internal", "201", ""},
       }) {
    RozborCDR r = rozborCDR(p.src, p.dst, p.kanal, p.cielovy, 4);
    EXPECT_EQ(r.direction, p.smer) << p.src << " -> " << p.dst;
    EXPECT_EQ(r.ext, p.ext) << p.src << " -> " << p.dst;
    EXPECT_EQ(r.trunk, p.trunk) << p.src << " -> " << p.dst;
  }
}

TEST(HovorZCDR, IdentifiersAndFieldsOfOneRecord) {
  RiadokCDR r;
  r.calldate = Lokalne(2026, 11, 2, 9, 15, 4);
  r.src = "201";
  r.dst = "0903123456";
  r.duration = 95;
  r.billsec = 87;
  r.disposition = "CONGESTION";
  r.uniqueid = "1793607304.1";
  r.channel = "PJSIP/201-00000001";
  r.dstchannel = "PJSIP/o2-trunk-00000002";
  Call c = HovorZCDR(r, 4);
  std::string zaklad = "fpbx:1793607304.1:" + std::to_string(r.calldate.Unix()) + ":87";
  EXPECT_EQ(c.UniqueID, zaklad);
  EXPECT_EQ(c.LinkedID, "");
  EXPECT_EQ(c.Status, "CONGESTION");
  EXPECT_EQ(c.Start, r.calldate);
  EXPECT_EQ(c.Duration, 95);
  EXPECT_EQ(c.BillSec, 87);
  EXPECT_EQ(c.Direction, "out");
  EXPECT_EQ(c.Ext, "201");
  EXPECT_EQ(c.Trunk, "o2-trunk");

  r.linkedid = "1793607304.1";
  r.sequence = 1001;
  c = HovorZCDR(r, 4);
  EXPECT_EQ(c.UniqueID, zaklad + ":1001");
  EXPECT_EQ(c.LinkedID, "fpbx:1793607304.1");
}

TEST(FreePBXCollector, ReadsTheFixtureWithDirectionsTrunksStatusesAndLinkedLegs) {
  VYZADUJ_SERVER();
  auto k = Kolektor();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Name(), "FreePBX / Asterisk (MySQL)");
  auto hovory = k->Fetch(kPred2017);
  ASSERT_TRUE(hovory) << hovory.error().text();
  // Every row but the zero date; the queue legs that share a uniqueid stay apart.
  ASSERT_EQ(hovory->size(), 29u);
  std::set<std::string> id;
  for (std::size_t i = 0; i < hovory->size(); ++i) {
    id.insert((*hovory)[i].UniqueID);
    if (i > 0) {
      EXPECT_LE((*hovory)[i - 1].Start, (*hovory)[i].Start);
    }
  }
  EXPECT_EQ(id.size(), hovory->size());

  struct Ocakavany {
    const char* uniqueid;
    std::int64_t sequence;
    std::int64_t billsec;
    const char *smer, *ext, *trunk, *stav, *linked;
  };
  std::map<std::string, const Call*> podla;
  for (const Call& c : *hovory) podla[c.UniqueID] = &c;
  for (Ocakavany o : {
           Ocakavany{"1495543108.0", 0, 9, "internal", "501", "", "ANSWERED", ""},
           Ocakavany{"1495551546.3", 0, 7, "in", "", "gsm2", "ANSWERED", ""},
           Ocakavany{"1495608807.6", 0, 0, "out", "555", "gsm0", "NO ANSWER", ""},
           Ocakavany{"1495634070.36", 0, 0, "out", "555", "gsm0", "BUSY", ""},
           Ocakavany{"1495634117.42", 0, 0, "out", "555", "gsm0", "FAILED", ""},
           Ocakavany{"1793607304.1", 1001, 87, "out", "201", "o2-trunk", "ANSWERED", "fpbx:1793607304.1"},
           Ocakavany{"1793607611.10", 1002, 0, "out", "202", "telekom", "BUSY", "fpbx:1793607611.10"},
           Ocakavany{"1793610100.16", 1003, 0, "out", "203", "voipms", "NO ANSWER", "fpbx:1793610100.16"},
           Ocakavany{"1793611800.18", 1004, 58, "in", "201", "3", "ANSWERED", "fpbx:1793611800.18"},
           Ocakavany{"1793613600.20", 1005, 70, "in", "203", "o2-trunk", "ANSWERED", "fpbx:1793613600.20"},
           Ocakavany{"1793617200.24", 1007, 30, "out", "201", "telekom", "ANSWERED", "fpbx:1793617200.24"},
           Ocakavany{"1793689200.30", 1010, 15, "in", "201", "o2-trunk", "ANSWERED", "fpbx:1793689200.30"},
           Ocakavany{"1793689205.34", 1012, 9, "internal", "201", "", "ANSWERED", "fpbx:1793689200.30"},
           Ocakavany{"1793689220.32", 1011, 140, "in", "202", "o2-trunk", "ANSWERED", "fpbx:1793689200.30"},
           Ocakavany{"1793692800.40", 1013, 0, "out", "202", "o2-trunk", "CONGESTION", "fpbx:1793692800.40"},
           Ocakavany{"1792321160.222956", 188311, 30, "in", "1004", "", "ANSWERED", "fpbx:1792321160.222942"},
           Ocakavany{"1792321160.222942", 188292, 0, "in", "1000", "552020515", "FAILED", "fpbx:1792321160.222942"},
           Ocakavany{"1792321160.222942", 188297, 0, "in", "1000", "552020515", "FAILED", "fpbx:1792321160.222942"},
           Ocakavany{"1792321160.222942", 188312, 33, "in", "1000", "552020515", "ANSWERED", "fpbx:1792321160.222942"},
           Ocakavany{"1792321133.222930", 188288, 0, "out", "1002", "552020515", "NO ANSWER", "fpbx:1792321133.222930"},
       }) {
    const Call* najdeny = nullptr;
    for (const auto& [u, c] : podla) {
      if (ZacinaNa(u, std::string("fpbx:") + o.uniqueid + ":") &&
          KonciNa(u, ":" + std::to_string(o.billsec) + ":" + std::to_string(o.sequence))) {
        najdeny = c;
      }
    }
    ASSERT_NE(najdeny, nullptr) << o.uniqueid << " " << o.sequence;
    const Call& c = *najdeny;
    EXPECT_EQ(c.UniqueID, fmt::format("fpbx:{}:{}:{}:{}", o.uniqueid, c.Start.Unix(), o.billsec, o.sequence));
    EXPECT_EQ(c.Direction, o.smer) << c.UniqueID;
    EXPECT_EQ(c.Ext, o.ext) << c.UniqueID;
    EXPECT_EQ(c.Trunk, o.trunk) << c.UniqueID;
    EXPECT_EQ(c.Status, o.stav) << c.UniqueID;
    EXPECT_EQ(c.LinkedID, o.linked) << c.UniqueID;
  }

  // Dates are the PBX's local clock.
  const Call* prvy = podla.begin()->second;
  for (const auto& [u, c] : podla) {
    if (ZacinaNa(u, "fpbx:1793607304.1:")) prvy = c;
  }
  EXPECT_EQ(FormatujRFC3339(prvy->Start), "2026-11-02T09:15:04+01:00");
  EXPECT_EQ(prvy->Src, "201");
  EXPECT_EQ(prvy->Dst, "0903123456");
  EXPECT_EQ(prvy->Duration, 95);
}

TEST(FreePBXCollector, OnlyRecordsStrictlyLaterThanSinceAndTheSameIdentifiersAgain) {
  VYZADUJ_SERVER();
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto od = k->Fetch(Lokalne(2026, 11, 2, 9, 15, 4));
  ASSERT_TRUE(od) << od.error().text();
  ASSERT_EQ(od->size(), 10u);
  EXPECT_TRUE(ZacinaNa(od->front().UniqueID, "fpbx:1793607611.10:")) << od->front().UniqueID;

  auto skor = k->Fetch(Lokalne(2026, 11, 2, 9, 15, 3));
  ASSERT_TRUE(skor);
  ASSERT_EQ(skor->size(), 11u);
  for (std::size_t i = 0; i < od->size(); ++i) EXPECT_EQ((*skor)[i + 1].UniqueID, (*od)[i].UniqueID);

  auto nic = k->Fetch(Lokalne(2030, 1, 1, 0, 0, 0));
  ASSERT_TRUE(nic);
  EXPECT_TRUE(nic->empty());
}

TEST(FreePBXCollector, ListsTrunksWithMostOutgoingFirst) {
  VYZADUJ_SERVER();
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto t = k->ListTrunks(kPred2017);
  ASSERT_TRUE(t) << t.error().text();
  struct Ocakavany {
    const char* meno;
    std::int64_t out, in;
    Cas naposledy;
  };
  std::vector<Ocakavany> ocakavane = {
      {"gsm0", 3, 1, Lokalne(2017, 6, 7, 12, 7, 52)},    {"o2-trunk", 2, 3, Lokalne(2026, 11, 3, 9, 0, 0)},
      {"telekom", 2, 0, Lokalne(2026, 11, 2, 12, 0, 0)}, {"552020515", 1, 7, Lokalne(2026, 10, 18, 15, 59, 20)},
      {"voipms", 1, 0, Lokalne(2026, 11, 2, 10, 1, 40)}, {"3", 0, 1, Lokalne(2026, 11, 2, 10, 30, 0)},
      {"gsm2", 0, 1, Lokalne(2017, 5, 23, 17, 59, 6)},
  };
  ASSERT_EQ(t->size(), ocakavane.size());
  // Equal counts come in no fixed order: compare each by name, and the order of counts.
  for (std::size_t i = 0; i < t->size(); ++i) {
    if (i > 0) {
      EXPECT_GE((*t)[i - 1].Out, (*t)[i].Out);
    }
    EXPECT_EQ((*t)[i].Out, ocakavane[i].out) << i;
  }
  for (const Ocakavany& o : ocakavane) {
    auto it = std::find_if(t->begin(), t->end(), [&](const TrunkStat& s) { return s.Name == o.meno; });
    ASSERT_NE(it, t->end()) << o.meno;
    EXPECT_EQ(it->Out, o.out) << o.meno;
    EXPECT_EQ(it->In, o.in) << o.meno;
    EXPECT_EQ(it->LastSeen, o.naposledy) << o.meno;
  }
}

TEST(FreePBXCollector, OlderSchemaWithoutLinkedidAndSequenceAndNullableColumns) {
  VYZADUJ_SERVER();
  auto k = Kolektor("cdr_stara");
  ASSERT_TRUE(k);
  auto h = k->Fetch(kPred2017);
  ASSERT_TRUE(h) << h.error().text();
  ASSERT_EQ(h->size(), 2u);
  EXPECT_EQ((*h)[0].UniqueID, fmt::format("fpbx:1741000000.1:{}:31", Lokalne(2025, 3, 3, 10, 0, 0).Unix()));
  EXPECT_EQ((*h)[0].LinkedID, "");
  EXPECT_EQ((*h)[0].Trunk, "telekom");
  // A NULL destination channel reads as empty.
  EXPECT_EQ((*h)[1].Direction, "in");
  EXPECT_EQ((*h)[1].Ext, "201");
  EXPECT_EQ((*h)[1].Trunk, "telekom");

  // A NULL where a value is required ends the fetch without calls.
  auto zla = k->Fetch(Lokalne(1999, 1, 1, 0, 0, 0));
  ASSERT_FALSE(zla);
  EXPECT_EQ(zla.error().text(), "riadok tabulky cdr sa neda precitat: stlpec src je NULL");
}

TEST(FreePBXCollector, TextsLongerThanTheReadBufferAreReadWhole) {
  VYZADUJ_SERVER();
  const auto& db = TestovaciaDatabaza::Ja();
  const std::string dlheCislo(300, '7');
  const std::string dlhyKanal = "SIP/telekom-" + std::string(260, 'a');
  ASSERT_TRUE(
      db.AkoSpravca("DROP DATABASE IF EXISTS cdr_dlhe; CREATE DATABASE cdr_dlhe; "
                    "CREATE TABLE cdr_dlhe.cdr LIKE asteriskcdrdb.cdr; "
                    "ALTER TABLE cdr_dlhe.cdr MODIFY dst varchar(400), MODIFY dstchannel varchar(400); "
                    "GRANT SELECT ON cdr_dlhe.* TO 'cdruser'@'%'; "
                    "INSERT INTO cdr_dlhe.cdr (calldate, src, dst, channel, dstchannel, duration, billsec, "
                    "disposition, uniqueid, linkedid, sequence) VALUES ('2025-03-03 10:00:00', '201', '" +
                    dlheCislo + "', 'PJSIP/201-00000001', '" + dlhyKanal +
                    "', 40, 31, 'ANSWERED', '1741000000.1', '1741000000.1', 7);"));
  auto k = Kolektor("cdr_dlhe");
  ASSERT_TRUE(k);
  auto h = k->Fetch(kPred2017);
  ASSERT_TRUE(h) << h.error().text();
  ASSERT_EQ(h->size(), 1u);
  EXPECT_EQ((*h)[0].Dst, dlheCislo);
  EXPECT_EQ((*h)[0].Ext, "201");
  EXPECT_EQ((*h)[0].BillSec, 31);
  EXPECT_EQ((*h)[0].UniqueID, fmt::format("fpbx:1741000000.1:{}:31:7", Lokalne(2025, 3, 3, 10, 0, 0).Unix()));
}

TEST(FreePBXCollector, ReadableErrorsOfConnectionAndTable) {
  VYZADUJ_SERVER();
  const auto& db = TestovaciaDatabaza::Ja();
  // A port nobody listens on: bound and closed again.
  int volny = 0;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    volny = ntohs(a.sin_port);
    ::close(fd);
  }
  struct Pripad {
    std::string host;
    int port;
    std::string heslo, databaza, chyba;
  };
  for (const Pripad& p : std::vector<Pripad>{
           {"127.0.0.1", volny, db.Heslo(), "asteriskcdrdb",
            fmt::format("pripojenie na FreePBX MySQL zlyhalo: spojenie na 127.0.0.1:{}: connection refused", volny)},
           {"127.0.0.1", db.Port(), "zle", "asteriskcdrdb",
            "pripojenie na FreePBX MySQL zlyhalo: Access denied for user 'cdruser'@'"},
           {"127.0.0.1", db.Port(), db.Heslo(), "neexistuje",
            "pripojenie na FreePBX MySQL zlyhalo: Access denied for user 'cdruser'@'%' to database 'neexistuje'"},
           {"nikde.invalid", 3306, db.Heslo(), "asteriskcdrdb",
            "pripojenie na FreePBX MySQL zlyhalo: spojenie na nikde.invalid:3306: no such host"},
           {"127.0.0.1", 70000, db.Heslo(), "asteriskcdrdb", "neplatny port databazy ustredne: 70000"},
       }) {
    Config cfg = db.Konfiguracia(p.databaza);
    cfg.FreePBX.Host = p.host;
    cfg.FreePBX.Port = p.port;
    cfg.FreePBX.Password = p.heslo;
    auto k = NewCollector(cfg);
    ASSERT_FALSE(k) << p.chyba;
    EXPECT_TRUE(ZacinaNa(k.error().text(), p.chyba)) << k.error().text();
    // The password never shows in an error text.
    EXPECT_EQ(k.error().text().find(db.Heslo()), std::string::npos);
  }

  // The table is checked by the first fetch, not at the connection.
  auto k = Kolektor("cdr_prazdna");
  ASSERT_TRUE(k);
  auto h = k->Fetch(kPred2017);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "Table 'cdr_prazdna.cdr' doesn't exist");
}

TEST(FreePBXCollector, ServersThatStopAnsweringCostOnlyTheTimeOuts) {
  VYZADUJ_SERVER();
  // Takes the connection and never greets.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  Config cfg = TestovaciaDatabaza::Ja().Konfiguracia();
  cfg.FreePBX.Port = ntohs(a.sin_port);
  CasoveLimityMySQL kratke{1s, 1s, 1s};
  auto zaciatok = std::chrono::steady_clock::now();
  auto k = NewFreePBXCollector(cfg, kratke);
  auto trvalo = std::chrono::steady_clock::now() - zaciatok;
  ::close(fd);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(), fmt::format("pripojenie na FreePBX MySQL zlyhalo: spojenie na 127.0.0.1:{}: i/o timeout",
                                          cfg.FreePBX.Port));
  EXPECT_LT(trvalo, 8s);

  // A query that takes longer than the read time-out (the view sleeps 3 s).
  auto pomaly = Kolektor("cdr_pomala", kratke);
  ASSERT_TRUE(pomaly);
  zaciatok = std::chrono::steady_clock::now();
  auto h = pomaly->Fetch(kPred2017);
  trvalo = std::chrono::steady_clock::now() - zaciatok;
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), fmt::format("spojenie na 127.0.0.1:{}: i/o timeout", TestovaciaDatabaza::Ja().Port()));
  EXPECT_LT(trvalo, 2900ms);
}

TEST(FreePBXCollector, ALostConnectionIsReplacedByTheNextFetch) {
  VYZADUJ_SERVER();
  const auto& db = TestovaciaDatabaza::Ja();
  ASSERT_TRUE(
      db.AkoSpravca("CREATE USER IF NOT EXISTS 'odpojeny'@'%' IDENTIFIED BY 'x1'; "
                    "GRANT SELECT ON asteriskcdrdb.* TO 'odpojeny'@'%';"));
  Config cfg = db.Konfiguracia();
  cfg.FreePBX.User = "odpojeny";
  cfg.FreePBX.Password = "x1";
  auto k = NewFreePBXCollector(cfg);
  ASSERT_TRUE(k) << k.error().text();
  ASSERT_TRUE((*k)->Fetch(kPred2017));
  // The server drops every connection of that user.
  ASSERT_TRUE(db.Odpoj("odpojeny"));
  auto h = (*k)->Fetch(kPred2017);
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(h->size(), 29u);
  // After Close the next fetch connects again.
  EXPECT_TRUE((*k)->Close());
  auto znova = (*k)->Fetch(kPred2017);
  ASSERT_TRUE(znova) << znova.error().text();
  EXPECT_EQ(znova->size(), 29u);
}

TEST(FreePBXCollector, PrerusCutsShortAQueryThatWaitsOnTheServer) {
  VYZADUJ_SERVER();
  const auto& db = TestovaciaDatabaza::Ja();
  // A view that answers after ten minutes, read by a user of this test
  // alone, so that its connection can be ended afterwards.
  ASSERT_TRUE(
      db.AkoSpravca("CREATE DATABASE IF NOT EXISTS cdr_visi; "
                    "CREATE OR REPLACE VIEW cdr_visi.cdr AS SELECT c.* FROM asteriskcdrdb.cdr c, "
                    "(SELECT SLEEP(600) AS z) p; "
                    "CREATE USER IF NOT EXISTS 'visiaci'@'%' IDENTIFIED BY 'x2'; "
                    "GRANT SELECT, SHOW VIEW ON cdr_visi.* TO 'visiaci'@'%'; "
                    "GRANT SELECT ON asteriskcdrdb.* TO 'visiaci'@'%';"));
  Config cfg = db.Konfiguracia("cdr_visi");
  cfg.FreePBX.User = "visiaci";
  cfg.FreePBX.Password = "x2";
  auto k = NewFreePBXCollector(cfg, {10s, 900s, 60s});
  ASSERT_TRUE(k) << k.error().text();
  auto fetch = std::async(std::launch::async, [&] { return (*k)->Fetch(kPred2017); });
  // The query has reached the server and sleeps there.
  bool bezi = test::CakajNa(
      [&] {
        return db.AkoSpravca(
            "SELECT IF(COUNT(*) > 0, 1, (SELECT 1 UNION SELECT 2)) FROM information_schema.PROCESSLIST "
            "WHERE USER = 'visiaci' AND INFO LIKE 'SELECT calldate%'");
      },
      "the query at the server");
  ASSERT_TRUE(bezi) << "the query never reached the server";
  (*k)->Prerus();
  ASSERT_EQ(fetch.wait_for(120s), std::future_status::ready) << "the fetch was not cut short";
  auto h = fetch.get();
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "citanie z ustredne bolo prerusene");
  // Every later fetch fails at once too.
  auto znova = (*k)->Fetch(kPred2017);
  ASSERT_FALSE(znova);
  EXPECT_EQ(znova.error().text(), "citanie z ustredne bolo prerusene");
  EXPECT_TRUE(db.Odpoj("visiaci"));
}

namespace {

// A listener on a free loopback port; the port it took.
int Pocuvaj(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) return -1;
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  port = ntohs(a.sin_port);
  return fd;
}

bool CitajPresne(int fd, char* b, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::read(fd, b, n);
    if (r <= 0) return false;
    b += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Between the client and the test server: passes the greeting and the
// login on, and swallows the first command after them (the login's packets
// count from 1, a command begins at 0), like a server that let us in and
// then stopped answering. `prikaz` gets that command's code once it came.
void Sprostredkuj(int klient, int server, std::promise<int>& prikaz) {
  for (;;) {
    pollfd p[2] = {{klient, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, -1) <= 0) return;
    if (p[1].revents != 0) {
      char b[4096];
      ssize_t r = ::read(server, b, sizeof b);
      if (r <= 0 || ::write(klient, b, static_cast<std::size_t>(r)) != r) return;
    }
    if (p[0].revents == 0) continue;
    char hlavicka[4];
    if (!CitajPresne(klient, hlavicka, 4)) return;
    std::size_t dlzka = static_cast<unsigned char>(hlavicka[0]) | static_cast<unsigned char>(hlavicka[1]) << 8 |
                        static_cast<unsigned char>(hlavicka[2]) << 16;
    std::string telo(dlzka, '\0');
    if (!CitajPresne(klient, telo.data(), dlzka)) return;
    if (hlavicka[3] == 0) {
      prikaz.set_value(dlzka > 0 ? static_cast<unsigned char>(telo[0]) : -1);
      // Silent from now on; the client's end of the connection shows the stop.
      char b;
      while (::read(klient, &b, 1) > 0) {}
      return;
    }
    if (::write(server, hlavicka, 4) != 4 || ::write(server, telo.data(), dlzka) != static_cast<ssize_t>(dlzka)) return;
  }
}

}  // namespace

TEST(FreePBXCollector, AStopEndsTheConnectingAndThePingOfANewCollector) {
  VYZADUJ_SERVER();
  // Long time-outs: only the stop can end these waits.
  const CasoveLimityMySQL dlhe{900s, 900s, 900s};
  const std::string ocakavana = "pripojenie na FreePBX MySQL zlyhalo: citanie z ustredne bolo prerusene";
  Config cfg = TestovaciaDatabaza::Ja().Konfiguracia();

  // A server that takes the connection and never greets.
  int port = 0;
  int mlciaci = Pocuvaj(port);
  ASSERT_GE(mlciaci, 0);
  cfg.FreePBX.Port = port;
  {
    std::stop_source stop;
    auto k = std::async(std::launch::async, [&] { return NewFreePBXCollector(cfg, dlhe, 10, 10, stop.get_token()); });
    int prijaty = ::accept(mlciaci, nullptr, nullptr);
    ASSERT_GE(prijaty, 0);
    stop.request_stop();
    ASSERT_EQ(k.wait_for(120s), std::future_status::ready) << "the stop did not reach the greeting";
    auto v = k.get();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), ocakavana);
    // The socket being connected was shut by the stop.
    char b;
    EXPECT_EQ(::read(prijaty, &b, 1), 0);
    ::close(prijaty);
  }

  // A server that lets us log in and never answers the ping.
  {
    std::stop_source stop;
    auto k = std::async(std::launch::async, [&] { return NewFreePBXCollector(cfg, dlhe, 10, 10, stop.get_token()); });
    int klient = ::accept(mlciaci, nullptr, nullptr);
    ASSERT_GE(klient, 0);
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(TestovaciaDatabaza::Ja().Port()));
    ASSERT_EQ(::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::promise<int> prikaz;
    auto cakajuci = prikaz.get_future();
    std::thread medzi([&] { Sprostredkuj(klient, server, prikaz); });
    ASSERT_EQ(cakajuci.wait_for(120s), std::future_status::ready) << "the login did not pass";
    EXPECT_EQ(cakajuci.get(), 0x0e);  // COM_PING
    stop.request_stop();
    ASSERT_EQ(k.wait_for(120s), std::future_status::ready) << "the stop did not reach the ping";
    auto v = k.get();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), ocakavana);
    medzi.join();  // it ends when the client's end is shut
    ::close(klient);
    ::close(server);
  }
  ::close(mlciaci);
}

TEST(NewCollector, FreePBXCollectorWithItsCapabilities) {
  VYZADUJ_SERVER();
  Config cfg = TestovaciaDatabaza::Ja().Konfiguracia();
  cfg.PBXType = "freepbx";
  auto k = NewCollector(cfg);
  ASSERT_TRUE(k) << k.error().text();
  EXPECT_EQ((*k)->Name(), "FreePBX / Asterisk (MySQL)");
  EXPECT_NE(dynamic_cast<zatvoritelny*>(k->get()), nullptr);
  EXPECT_NE(dynamic_cast<TrunkLister*>(k->get()), nullptr);
  EXPECT_EQ(dynamic_cast<KlapkyLister*>(k->get()), nullptr);
  EXPECT_EQ(dynamic_cast<BlokovacKlapiek*>(k->get()), nullptr);
  EXPECT_EQ(dynamic_cast<VypadokZberu*>(k->get()), nullptr);
}
