// The 3CX CDR socket collector: its settings, the peer check and the pause
// sequence as tables, and both modes over loopback with the PBX stand-in,
// 127.0.0.2 playing a foreign host.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdr3cx_vzorky.h"
#include "pbx/collector.h"
#include "pbx/threecx_cdr.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "smdr_ustredna.h"
#include "surovy_log_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// Fills only the settings the CDR collector reads, with ExtMaxLen 3 and the zone fixed at
// "+02:00"; a test that needs another zone or field list overwrites those fields after the call,
// as ModesAndTheirErrors does.
Config Nastavenie(const std::string& rezim, const std::string& host, int port, std::vector<std::string> povolene = {}) {
  Config c;
  c.PBXType = "3cx-cdr";
  c.ExtMaxLen = 3;
  c.ThreeCXCDR.Rezim = rezim;
  c.ThreeCXCDR.Host = host;
  c.ThreeCXCDR.Port = port;
  c.ThreeCXCDR.PovoleneIP = std::move(povolene);
  c.ThreeCXCDR.Zona = "+02:00";
  return c;
}

// The steady clock, moved forward by the test.
struct PosunuteHodiny {
  // Milliseconds added to the real steady clock. It is atomic because collector threads read it
  // through the returned function while the test writes it; setting 61'000 jumps a full minute
  // ahead.
  std::atomic<std::int64_t> posunMs{0};
  // The lambda captures this, so the PosunuteHodiny must outlive every collector that was given
  // the function.
  std::function<std::chrono::steady_clock::time_point()> Funkcia() {
    return [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(posunMs.load()); };
  }
};

// Pauses of 20 to 80 ms keep any reconnect or pause path within a test's patience. teraz always
// returns the same parsed instant, so anything the collector derives from it is the same on every
// run.
CasovanieCDR Rychlo() {
  CasovanieCDR t;
  t.pauzaOd = 20ms;
  t.pauzaDo = 80ms;
  t.limitVytacania = 10s;
  t.teraz = [] { return *ParsujRFC3339("2020-06-29T08:00:00+02:00"); };
  return t;
}

// A failed build is a non-fatal expectation failure that prints the error text and returns
// nullptr; the test goes on with that pointer.
std::unique_ptr<ThreeCXCDRCollector> Kolektor(const Config& c, CasovanieCDR t = Rychlo()) {
  auto k = NewThreeCXCDRCollector(c, std::move(t));
  EXPECT_TRUE(k.has_value()) << (k ? "" : k.error().text());
  return k ? std::move(*k) : nullptr;
}

// Polls Fetch and appends each batch until at least n calls have gathered or CakajNa gives up. A
// failing Fetch adds nothing and polling continues. One batch can overshoot, so the result may
// hold more than n; on a timeout it holds fewer.
std::vector<Call> CakajNaHovory(ThreeCXCDRCollector& k, std::size_t n) {
  std::vector<Call> v;
  CakajNa(
      [&] {
        auto f = k.Fetch(Cas());
        if (f) v.insert(v.end(), f->begin(), f->end());
        return v.size() >= n;
      },
      std::to_string(n) + " calls");
  return v;
}

// The captured lines that contain `cast`.
std::vector<std::string> Obsahujuce(ZachytenyLog& log, const std::string& cast) {
  std::vector<std::string> v;
  for (const auto& r : log.Riadky()) {
    if (r.find(cast) != std::string::npos) v.push_back(r);
  }
  return v;
}

// True once at least n captured lines contain cast; false if CakajNa gives up first.
bool CakajNaRiadok(ZachytenyLog& log, const std::string& cast, std::size_t n = 1) {
  return CakajNa([&] { return Obsahujuce(log, cast).size() >= n; }, "the log line \"" + cast + "\"");
}

// Joins the first n sample records, each ended by CRLF. An n beyond the sample stops at the
// sample's size, and n of 0 gives an empty string.
std::string Zaznamy(std::size_t n) {
  auto r = ZaznamyCDR3CX("3cx-cdr-socket-classic.txt");
  std::string s;
  for (std::size_t i = 0; i < n && i < r.size(); ++i) s += r[i] + "\r\n";
  return s;
}

}  // namespace

// Each case gets a fresh free port. A case with chyba must fail with exactly that text; any other
// case must build and report that Name.
TEST(ThreeCXCDRSettings, ModesAndTheirErrors) {
  struct Pripad {
    const char* rezim;
    const char* host;
    std::vector<std::string> povolene;
    std::vector<std::string> polia;
    const char* zona;
    const char* chyba;  // nullptr: built
    const char* nazov;
  };
  // " Server " builds the server mode, so the mode is trimmed and its case ignored; an empty mode
  // builds the client. A server without a host needs a non-blank allowed entry, since {" "} fails.
  // A field list lacking "time-start" and the offset "+15" are rejected.
  const Pripad pripady[] = {
      {" Server ", "127.0.0.1", {}, {}, "", nullptr, "3CX (CDR socket, počúvame my)"},
      {"server", "", {"10.0.0.0/8"}, {}, "", nullptr, "3CX (CDR socket, počúvame my)"},
      {"", "127.0.0.1", {}, {}, "utc", nullptr, "3CX (CDR socket, pripájame sa my)"},
      {"listen", "127.0.0.1", {}, {}, "", "neznámy režim CDR socketu \"listen\" (poznám: client, server)", ""},
      {"client", " ", {}, {}, "", "nie je zadaná adresa 3CX pre CDR socket", ""},
      {"server", "", {" "}, {}, "", "v režime \"server\" treba zadať adresu ústredne alebo zoznam povolených IP", ""},
      {"server",
       "127.0.0.1",
       {},
       {"historyid", "time-end"},
       "Europe/Bratislava",
       "v zozname polí chýba \"time-start\" - bez času začiatku sa hovor uložiť nedá",
       ""},
      {"server", "127.0.0.1", {}, {}, "+15", "neplatný posun \"+15\" - čakám tvar ako \"+02:00\"", ""},
  };
  for (const auto& p : pripady) {
    // Zona is overwritten from the table, so an empty zona replaces the "+02:00" that Nastavenie
    // set.
    Config c = Nastavenie(p.rezim, p.host, VolnyPort(), p.povolene);
    c.ThreeCXCDR.Polia = p.polia;
    c.ThreeCXCDR.Zona = p.zona;
    auto k = NewThreeCXCDRCollector(c, Rychlo());
    if (p.chyba) {
      ASSERT_FALSE(k.has_value()) << p.rezim;
      EXPECT_EQ(k.error().text(), p.chyba);
      continue;
    }
    ASSERT_TRUE(k.has_value()) << p.rezim << ": " << k.error().text();
    EXPECT_EQ((*k)->Name(), p.nazov);
    (*k)->Close();
  }
  // Both names reach the collector through the factory; port 0 is 5015.
  for (const char* typ : {"3cx-cdr", "threecx-cdr"}) {
    // Port 0 is replaced by 5015, as the assertion below checks. NewCollector must hand back a
    // ThreeCXCDRCollector for each type name, which the dynamic_cast verifies.
    Config c = Nastavenie("client", "127.0.0.1", 0);
    c.PBXType = typ;
    auto k = NewCollector(c);
    ASSERT_TRUE(k.has_value()) << typ;
    auto* cdr = dynamic_cast<ThreeCXCDRCollector*>(k->get());
    ASSERT_NE(cdr, nullptr);
    EXPECT_EQ(cdr->Nastavenie().Port, 5015);
    EXPECT_EQ(cdr->Nastavenie().Rezim, "client");
    ZatvorKolektor(k->get());
  }
}

// Builds two collectors in one log capture: the first with a field list lacking "historyid", the
// second with an empty list.
TEST(ThreeCXCDRSettings, AFieldListWithoutTheHistoryIDWarnsOnceAtConstruction) {
  ZachytenyLog log;
  Config c = Nastavenie("server", "127.0.0.1", VolnyPort());
  c.ThreeCXCDR.Polia = {"callid", "time-start", "from-dn", "to-dn"};
  auto k = Kolektor(c);
  // The warning is written while the collector is built, so it is already in the log without any
  // Fetch.
  auto r = Obsahujuce(log, "UPOZORNENIE: v zozname poli chyba \"historyid\"");
  EXPECT_EQ(r.size(), 1u);
  // A new port is needed because k still holds the first one open.
  c.ThreeCXCDR.Polia = {};
  c.ThreeCXCDR.Port = VolnyPort();
  auto s = Kolektor(c);
  // The default field list adds no line that mentions "historyid" at all, so the count stays at
  // the first collector's single warning.
  EXPECT_EQ(Obsahujuce(log, "historyid").size(), 1u);
}

// JePovolenyPeer takes the peer as "address:port", the allowed list and the host's resolved
// addresses. The cases show several rules. A non-empty allowed list is used instead of the host
// addresses. IPv4-mapped IPv6 matches plain IPv4 in either direction. Malformed entries are
// skipped without spoiling the rest, and entries are trimmed. A peer without a port is accepted.
// Host names never match as text. /0 admits everything, while an IPv4 prefix of /33 admits
// nothing.
TEST(ThreeCXCDRPeers, AllowedAddressesAndNetworks) {
  struct Pripad {
    const char* peer;
    std::vector<std::string> povolene;
    std::vector<std::string> hosta;
    bool povoleny;
  };
  // Valid entries mixed with two malformed ones, so each case also shows that the bad entries are
  // ignored.
  const std::vector<std::string> siet = {"10.0.0.0/8", "not an address", " 192.0.2.7 ", "2001:db8::/32", "10.0.0.0/x"};
  const Pripad pripady[] = {
      {"10.1.2.3:5015", siet, {"192.168.1.1"}, true},
      {"192.168.1.1:5015", siet, {"192.168.1.1"}, false},  // the host is not consulted
      {"[::ffff:10.1.2.3]:40000", siet, {}, true},
      {"192.0.2.7:1", siet, {}, true},
      {"[2001:db8::5]:1", siet, {}, true},
      {"[2001:db9::5]:1", siet, {}, false},
      {"11.0.0.1:1", siet, {}, false},
      {"192.168.1.1:5015", {}, {"192.168.1.1"}, true},
      {"[::ffff:192.168.1.1]:5015", {}, {"192.168.1.1"}, true},
      {"192.168.1.1:5015", {}, {"::ffff:192.168.1.1"}, true},
      {"192.168.1.2:5015", {}, {"192.168.1.1"}, false},
      {"192.168.1.1", {}, {"192.168.1.1"}, true},  // no port to split off
      {"pbx.example.sk:5015", {}, {"pbx.example.sk"}, false},
      {"10.1.2.3:5015", {"0.0.0.0/0"}, {}, true},
      {"10.1.2.3:5015", {"10.1.2.0/33"}, {}, false},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(JePovolenyPeer(p.peer, p.povolene, p.hosta), p.povoleny) << p.peer;
  }
}

// Dalsia gets the length of the attempt that just ended and returns the next pause. From 5s the
// pause doubles (10, 20, 40) up to the 60s cap. An attempt of exactly 60s keeps the pause at 60.
// The 180s attempt exceeds the third argument, so the pause resets to 5s and doubling resumes at
// 10s. The 15s attempt is short enough not to reset, so the sequence continues to 20s.
TEST(ThreeCXCDRPauses, DoubleUpToAMinuteAndStartAgainAfterALongAttempt) {
  OdstupPokusov o(5s, 60s, 60s);
  const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> kroky[] = {
      {1s, 5s},  {1s, 10s},  {15s, 20s}, {1s, 40s}, {1s, 60s}, {60s, 60s},  // exactly a minute is not longer than one
      {1s, 60s}, {180s, 5s}, {1s, 10s},
  };
  for (const auto& [trvanie, pauza] : kroky) EXPECT_EQ(o.Dalsia(trvanie), pauza) << trvanie.count();
}

TEST(ThreeCXCDRServer, StoresRecordsFromAnAllowedPeerAndRefusesAForeignOne) {
  DocasnyPriecinok d;
  ZachytenyLog log;
  int port = VolnyPort();
  Config cfg = Nastavenie("server", "", port, {"bad entry", "127.0.0.1/32"});
  cfg.ThreeCXCDR.SurovyLog = d.cesta() + "/surovy.log";
  auto k = Kolektor(cfg);
  // The startup line lists the allowed entries exactly as configured, the malformed one included.
  ASSERT_TRUE(CakajNaRiadok(log, "pocuvam na porte " + std::to_string(port) + ", povolene: bad entry, 127.0.0.1/32"));

  auto cudzi = SpojenieUstredne::Pripoj(port, "127.0.0.2");
  ASSERT_TRUE(cudzi);
  // The foreign peer is closed at once; its three records become no calls and are not written to
  // the raw log.
  cudzi->Posli(Zaznamy(3));
  EXPECT_TRUE(cudzi->CakajNaZatvorenie());
  EXPECT_EQ(Obsahujuce(log,
                       "odmietnute spojenie z 127.0.0.2 (1x za poslednu minutu; povolene: bad entry, "
                       "127.0.0.1/32)")
                .size(),
            1u);

  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  // The five records become calls. The unreadable line goes to the raw log, while the empty line
  // leaves no trace there.
  ASSERT_TRUE(pbx->Posli(Zaznamy(5) + "garbage line\n\n"));
  auto v = CakajNaHovory(*k, 5);
  ASSERT_EQ(v.size(), 5u);
  // Call IDs are the record's call text prefixed with "3cxcdr:".
  EXPECT_EQ(v[0].UniqueID, "3cxcdr:Call 23193");
  EXPECT_EQ(v[4].UniqueID, "3cxcdr:Call 23197");
  EXPECT_EQ(k->PocetSpojeni(), 1);
  pbx->Zavri();
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 0; }));
  // With no connection open, an outage is recorded as begun (bol) with no end (do_ zero), so it
  // stays open until a peer connects again.
  auto w = k->PoslednyVypadok();
  EXPECT_TRUE(w.bol);
  EXPECT_TRUE(w.do_.JeNula());  // the outage lasts while nothing is connected
  // Only the unreadable line of the allowed peer is kept, and unlike SMDR
  // the collector logs no line for a connection or its end.
  EXPECT_EQ(SurovyLog(cfg.ThreeCXCDR.SurovyLog), std::vector<std::string>{"garbage line"});
  EXPECT_TRUE(Obsahujuce(log, "sa pripojila").empty());
  EXPECT_TRUE(Obsahujuce(log, "spojenie zavrela").empty());
}

// The final chunk lacks a line ending, so the close cuts it off.
TEST(ThreeCXCDRServer, ARecordCutOffByTheCloseIsNoCallAndGoesToTheRawLog) {
  DocasnyPriecinok d;
  int port = VolnyPort();
  Config cfg = Nastavenie("server", "127.0.0.1", port);
  cfg.ThreeCXCDR.SurovyLog = d.cesta() + "/surovy.log";
  auto k = Kolektor(cfg);
  // Cut inside the called number, the call ID already complete: stored, it
  // would make the whole record, sent again, a duplicate.
  const std::string kus = "Call 99,C,00:00:01,2020/06/29 07:53:11,,,x,Ext.101,10";
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx);
  // Waits until the connection is counted, so the close below ends a connection the collector has
  // already taken in.
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 1; }));
  ASSERT_TRUE(pbx->Posli(Zaznamy(1) + kus));
  pbx->Zavri();
  // Only after the count drops to zero has every byte been read, so the single Fetch below sees
  // the final result.
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 0; }));
  auto v = k->Fetch(Cas());
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->size(), 1u);
  EXPECT_EQ((*v)[0].UniqueID, "3cxcdr:Call 23193");
  // The cut chunk is kept verbatim in the raw log instead of becoming a second call.
  EXPECT_EQ(SurovyLog(cfg.ThreeCXCDR.SurovyLog), std::vector<std::string>{kus});
}

// The host "localhost" is resolved before any peer is judged; the startup line shows the name, an
// arrow and its addresses, which must include 127.0.0.1.
TEST(ThreeCXCDRServer, AHostNameIsResolvedBeforeTheFirstPeerIsJudged) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("server", "localhost", port));
  ASSERT_TRUE(CakajNaRiadok(log, "pocuvam na porte " + std::to_string(port) + ", povolene: localhost → "));
  EXPECT_NE(Obsahujuce(log, "povolene: localhost → ")[0].find("127.0.0.1"), std::string::npos);
  auto pbx = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(pbx && pbx->Posli(Zaznamy(1)));
  EXPECT_EQ(CakajNaHovory(*k, 1).size(), 1u);
}

// Construction still succeeds while the port is held. The bind failure surfaces later as a Fetch
// error, with the system's message appended.
TEST(ThreeCXCDRServer, AHeldPortIsReportedAsTheCdrSocketsPort) {
  DrzanyPort drzitel;
  ASSERT_GT(drzitel.Port(), 0);
  auto k = Kolektor(Nastavenie("server", "127.0.0.1", drzitel.Port()));
  std::string chyba;
  ASSERT_TRUE(CakajNa([&] {
    auto f = k->Fetch(Cas());
    if (!f) chyba = f.error().text();
    return !f;
  }));
  EXPECT_EQ(chyba,
            "port " + std::to_string(drzitel.Port()) + " sa nepodarilo otvoriť pre CDR socket: Address already in use");
}

// Twelve refusals in all. The first is logged at once as 1x. The next ten fall within the minute
// of the moved clock and are only counted. The twelfth, 61 s later, is logged as 11x: the ten
// silent refusals plus itself.
TEST(ThreeCXCDRServer, RefusalsOfAHostAreLoggedAtMostOnceAMinuteWithTheirCount) {
  ZachytenyLog log;
  PosunuteHodiny hodiny;
  CasovanieCDR t = Rychlo();
  t.hodiny = hodiny.Funkcia();
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("server", "127.0.0.1", port), t);
  const std::string riadok = "odmietnute spojenie z 127.0.0.2 (";
  for (int i = 0; i < 11; ++i) {
    auto c = SpojenieUstredne::Pripoj(port, "127.0.0.2");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->CakajNaZatvorenie());
  }
  auto r = Obsahujuce(log, riadok);
  ASSERT_EQ(r.size(), 1u);
  // With a host and no allowed list, the allowed text shows the host and what it resolved to.
  EXPECT_EQ(r[0],
            "CDR socket 3CX: odmietnute spojenie z 127.0.0.2 (1x za poslednu minutu; povolene: 127.0.0.1 → "
            "127.0.0.1)");
  hodiny.posunMs = 61'000;
  auto c = SpojenieUstredne::Pripoj(port, "127.0.0.2");
  ASSERT_TRUE(c && c->CakajNaZatvorenie());
  r = Obsahujuce(log, riadok);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[1].find("(11x za poslednu minutu"), std::string::npos) << r[1];
}

// Four silent connections fill the limit. A fifth makes the collector close the one that has gone
// longest without sending a line and log its address and port; the newcomer then works normally.
TEST(ThreeCXCDRServer, AFifthConnectionClosesTheOldestOfThoseThatNeverSentALine) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("server", "127.0.0.1", port));
  std::vector<SpojenieUstredne> spojenia;
  for (int i = 0; i < 4; ++i) {
    auto c = SpojenieUstredne::Pripoj(port);
    ASSERT_TRUE(c);
    spojenia.push_back(std::move(*c));
    // Waiting for each connection to be counted before opening the next fixes the accept order,
    // which makes spojenia[0] the oldest.
    ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == i + 1; }));
  }
  int prvyPort = spojenia[0].MiestnyPort();
  auto piate = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(piate);
  EXPECT_TRUE(spojenia[0].CakajNaZatvorenie());
  ASSERT_TRUE(CakajNaRiadok(log, "spojeni je viac ako 4, zatvaram to, ktore najdlhsie neposlalo riadok (127.0.0.1:" +
                                     std::to_string(prvyPort) + ")"));
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 4; }));
  ASSERT_TRUE(piate->Posli(Zaznamy(1)));
  EXPECT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  EXPECT_EQ(k->PocetSpojeni(), 4);
}

TEST(ThreeCXCDRServer, ASilentPBXThatIsThereKeepsItsConnectionAndOneThatIsGoneLosesIt) {
  ZachytenyLog log;
  CasovanieCDR t = Rychlo();
  // Asked after a second of silence, every second, twice: a connection kept
  // past that was asked and answered.
  t.keepAlive = {1s, 1s, 2};
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("server", "127.0.0.1", port), t);
  auto ticha = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(ticha);
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 1; }));
  // Well past the questions, and past what a silence limit of that length
  // would allow, the quiet night ends with a record.
  EXPECT_FALSE(ticha->CakajNaZatvorenie(6s));
  ASSERT_TRUE(ticha->Posli(Zaznamy(1)));
  EXPECT_EQ(CakajNaHovory(*k, 1).size(), 1u);
  EXPECT_EQ(k->PocetSpojeni(), 1);
  // No line containing "zatvorene" may have been logged, so the silent connection was never closed
  // and reopened.
  EXPECT_TRUE(Obsahujuce(log, "zatvorene").empty()) << log.Text();

  // A PBX whose end is gone resets the connection: it is closed at once,
  // with the cause in the log.
  auto prec = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(prec);
  int miestny = prec->MiestnyPort();
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 2; }));
  // The reset makes the collector close the connection at once and log the socket's error text
  // with the peer's address and port.
  prec->Resetuj();
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 1; }));
  EXPECT_TRUE(
      CakajNaRiadok(log, "spojenie s 127.0.0.1:" + std::to_string(miestny) + " zatvorene: connection reset by peer"));
  // The silent connection still delivers afterwards. CakajNaHovory counts only calls fetched from
  // this point on, so it expects 2.
  ASSERT_TRUE(ticha->Posli(Zaznamy(2)));
  EXPECT_EQ(CakajNaHovory(*k, 2).size(), 2u);
}

// With the store failing, the queue of maxFrontaCDR calls overflows by three. Trace: records Call
// 0 to Call 50002 arrive, and Call 0, 1 and 2 are dropped oldest first. The warning is limited to
// once a minute, so only the first drop is logged, with counts of 1. Fetch then returns Call 3 to
// Call 50002.
TEST(ThreeCXCDRServer, WhileTheStoreFailsAFullQueueDropsTheOldestAndWarnsOnceAMinute) {
  ZachytenyLog log;
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("server", "127.0.0.1", port));
  k->UkladanieZlyhava(Chyba("disk I/O error"));
  std::string data;
  const std::size_t n = ThreeCXCDRCollector::maxFrontaCDR + 3;
  for (std::size_t i = 0; i < n; ++i) {
    // Each record has its own call number, so the first and last IDs kept show exactly which ones
    // were dropped.
    data += "Call " + std::to_string(i) + ",C,00:00:01,2020/06/29 07:53:11,,,x,Ext.101,102,101,102\n";
  }
  auto c = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(c && c->Posli(data));
  c->Zavri();
  // The connection has ended once every line it carried was read. Reading
  // 50,000 lines under the sanitizers takes seconds of CPU, many more on a
  // loaded machine: only a hang may reach this bound.
  ASSERT_TRUE(CakajNa([&] { return Obsahujuce(log, "fronta hovorov je plna").size() == 1 && k->PocetSpojeni() == 0; },
                      "the end of the connection with a full queue", 300s));
  auto r = Obsahujuce(log, "fronta hovorov je plna");
  EXPECT_EQ(r[0],
            "CDR socket 3CX: fronta hovorov je plna (50000), zahodenych 1 najstarsich zaznamov (spolu 1) - databaza "
            "hovory neprijima: disk I/O error");
  auto v = k->Fetch(Cas());
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->size(), ThreeCXCDRCollector::maxFrontaCDR);
  EXPECT_EQ(v->front().UniqueID, "3cxcdr:Call 3");
  EXPECT_EQ(v->back().UniqueID, "3cxcdr:Call " + std::to_string(n - 1));
}

TEST(ThreeCXCDRServer, CloseKeepsTheLinesAlreadySentAndClosesTheConnection) {
  int port = VolnyPort();
  auto k = Kolektor(Nastavenie("server", "127.0.0.1", port));
  auto c = SpojenieUstredne::Pripoj(port);
  ASSERT_TRUE(c);
  ASSERT_TRUE(CakajNa([&] { return k->PocetSpojeni() == 1; }));
  ASSERT_TRUE(c->Posli(Zaznamy(4)));
  // ZastavPrijem closes the peer's connection, yet the four records already received stay queued
  // for Fetch.
  k->ZastavPrijem();
  EXPECT_TRUE(c->CakajNaZatvorenie());
  auto v = k->Fetch(Cas());
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->size(), 4u);
  k->Close();
}

// In client mode the collector dials the PBX on the port and reads its records. The first record's
// trunk is "10001".
TEST(ThreeCXCDRClient, ReadsThePBXAndHandsOutADialErrorOnce) {
  UstrednaNaPorte pbx(Zaznamy(3));
  auto k = Kolektor(Nastavenie("client", "127.0.0.1", pbx.Port()));
  auto v = CakajNaHovory(*k, 3);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2].UniqueID, "3cxcdr:Call 23195");
  EXPECT_EQ(v[0].Trunk, "10001");

  int volny = VolnyPort();
  CasovanieCDR t = Rychlo();
  // With the first pause at 10 minutes, no retry can happen during the test, so any later result
  // comes from the single failed dial.
  t.pauzaOd = 10min;  // one attempt in this test
  auto z = Kolektor(Nastavenie("client", "127.0.0.1", volny), t);
  std::string chyba;
  ASSERT_TRUE(CakajNa([&] {
    auto f = z->Fetch(Cas());
    if (!f) chyba = f.error().text();
    return !f;
  }));
  EXPECT_EQ(chyba, "pripojenie na CDR socket 3CX 127.0.0.1:" + std::to_string(volny) + " zlyhalo: connection refused");
  // The dial error is handed out once; the next Fetch succeeds empty, and the outage it caused
  // remains recorded.
  auto znova = z->Fetch(Cas());
  ASSERT_TRUE(znova.has_value());
  EXPECT_TRUE(znova->empty());
  EXPECT_TRUE(z->PoslednyVypadok().bol);
}
