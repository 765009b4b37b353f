// The Grandstream collector against the CDR interface simulator on
// 127.0.0.1 over HTTPS: the challenge and its answers, the page requests,
// the reply forms and the errors.

#include "pbx/grandstream.h"
#include "cesty_testov.h"

#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "core/secret.h"
#include "pbx/collector.h"
#include "pbx/simulator_pbx.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "verzia.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Tests the Grandstream collector against a simulator started for each test over HTTPS with a
// freshly made loopback certificate. Each test configures the simulator through Nastav, builds a
// collector through the fixture, fetches, and then checks the JSON list of requests the simulator
// recorded (Ziadosti) and the captured log. When the simulator sends a challenge, each page shows
// up as two recorded requests: an unauthenticated one and then the answered retry. The fixed clock
// built on kTeraz makes the end time sent in each query predictable.
constexpr std::int64_t kTeraz = 1767258000;  // 2026-01-01 09:00 UTC

class Grandstream : public ::testing::Test {
protected:
  // The certificate and key must exist before the simulator is given their paths. An ASSERT here
  // stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(test::CertifikatPreLoopback(cert, kluc)) << "no certificate";
    sim = std::make_unique<test::SimulatorPBX>("grandstream_simulator.py",
                                               std::vector<std::string>{"--cert", cert, "--key", kluc});
    ASSERT_TRUE(sim->Bezi()) << "the simulator did not start";
  }

  // Baseline settings. Port is read from the running simulator, so this only works after SetUp.
  // Later tests look for the password "tajne" in Basic headers and in log redaction.
  Config Nastavenie() const {
    Config c = defaultConfig();
    c.PBXType = "grandstream";
    c.Grandstream.Host = "127.0.0.1";
    c.Grandstream.Port = sim->Port();
    c.Grandstream.Password = "tajne";
    return c;
  }
  // With doverujCertifikatu false, no CA file is given, so the simulator's own certificate is not
  // trusted unless InsecureTLS is on. On a construction error this reports the text and returns
  // nullptr, which is why callers ASSERT_TRUE the result.
  std::shared_ptr<GrandstreamCollector> Kolektor(const Config& c, bool doverujCertifikatu = true) {
    MoznostiGrandstream m;
    m.limit = 30s;
    if (doverujCertifikatu) m.caSubor = cert;
    // A clock at a fixed offset, so that the times asked for do not depend on the zone of the machine.
    m.hodiny = [] { return Cas::ZUnix(kTeraz, 3600); };
    auto k = NewGrandstreamCollector(c, m);
    EXPECT_TRUE(k) << k.error().text();
    return k ? *k : nullptr;
  }
  std::shared_ptr<GrandstreamCollector> Kolektor() { return Kolektor(Nastavenie()); }

  // Every call of a fetch since the start of 2025, or the error's text.
  Vysledok<std::vector<Call>> Nacitaj(GrandstreamCollector& k) {
    // The start date is converted in the machine's local zone, unlike the fixed-offset clock that
    // supplies the end.
    return k.Fetch(Cas::ZLokalnehoDatumu(Datum{2025, 1, 1, 0, 0, 0}));
  }
  // Keeps the fetch order, so comparing these lists also compares the order of the calls.
  std::vector<std::string> Identity(const std::vector<Call>& hovory) {
    std::vector<std::string> v;
    for (const Call& c : hovory) v.push_back(c.UniqueID);
    return v;
  }
  // Reads a fixture from the tests folder's pbx directory. A malformed file makes json::parse
  // throw, and a missing key yields null instead of failing.
  json Zaznamy(const std::string& subor, const char* pole) {
    return json::parse(test::Precitaj(test::PriecinokTestov() + "/pbx/" + subor))[pole];
  }

  // Must stay declared before cert and kluc, because their initializers build paths inside it.
  test::DocasnyPriecinok tmp;
  std::string cert = tmp / "cert.pem", kluc = tmp / "kluc.pem";
  // Created in SetUp; it is null in any test whose SetUp failed.
  std::unique_ptr<test::SimulatorPBX> sim;
  test::ZachytenyLog log;
};

// Each case runs on a fresh collector and with a cleared request log. This covers Digest with and
// without qop, auth-int, opaque checking, a lowercase variant, and Basic.
TEST_F(Grandstream, EveryChallengeIsAnsweredOnTheSameConnectionInTheFormItAsksFor) {
  struct Pripad {
    const char* vyzva;
    bool sQop;
    bool kontrolujeOpaque;  // a UCM that refuses an answer without the challenge's opaque
  };
  for (Pripad p :
       {Pripad{"digest", true, false}, Pripad{"digest_auth_int", true, false}, Pripad{"digest_auth_int", true, true},
        Pripad{"digest_bez_qop", false, false}, Pripad{"digest_male", true, false}, Pripad{"basic", false, false}}) {
    // Clears the previous case's requests, since each case expects exactly two.
    sim->Zabudni();
    sim->Nastav({{"vyzva", p.vyzva},
                 {"kontroluj_opaque", p.kontrolujeOpaque},
                 {"telo_401", 8192},
                 {"cdr", Zaznamy("grandstream_cdr.json", "cdr")}});
    auto k = Kolektor();
    ASSERT_TRUE(k);
    // Building the collector must not send anything; the challenge is first met inside Fetch.
    EXPECT_EQ(sim->Ziadosti().size(), 0u) << "the constructor contacted the PBX";
    auto h = Nacitaj(*k);
    ASSERT_TRUE(h) << p.vyzva << ": " << h.error().text();
    EXPECT_EQ(h->size(), 3u) << p.vyzva;
    json z = sim->Ziadosti();
    ASSERT_EQ(z.size(), 2u) << p.vyzva;
    // The first request goes out without credentials; only the 401 tells the collector which
    // scheme to use.
    EXPECT_EQ(z[0]["overenie"], "ziadne") << p.vyzva;
    EXPECT_FALSE(z[0]["headers"].contains("authorization")) << p.vyzva;
    EXPECT_EQ(z[1]["overenie"], "ok") << p.vyzva;
    EXPECT_EQ(z[1]["target"], z[0]["target"]) << p.vyzva;
    // The same client port on both requests means the retry reused the TCP connection that got the
    // 401.
    EXPECT_EQ(z[1]["port"], z[0]["port"]) << p.vyzva << ": the retry opened a new connection";
    std::string a = z[1]["headers"]["authorization"];
    if (std::string(p.vyzva) == "basic") {
      EXPECT_EQ(a, BasicAutorizacia("cdrapi", "tajne"));
    } else {
      EXPECT_TRUE(ZacinaNa(a, "Digest username=\"cdrapi\", realm=\"Grandstream\", nonce=\"")) << a;
      EXPECT_NE(a.find(", uri=\"" + z[1]["target"].get<std::string>() + "\""), std::string::npos) << a;
      // The challenge's opaque comes back, and only when there is one (the
      // simulator refuses one that differs from what it sent).
      EXPECT_EQ(a.find(", opaque=\"") != std::string::npos, std::string(p.vyzva) == "digest_auth_int") << a;
      // The count is 00000001 because this is the first use of a fresh nonce. Challenges without
      // qop get neither nc nor cnonce.
      EXPECT_EQ(a.find("qop=auth, nc=00000001, cnonce=\"") != std::string::npos, p.sQop) << a;
      EXPECT_TRUE(KonciNa(a, "\", algorithm=MD5")) << a;
    }
    // The user-agent is checked on the unauthenticated request as well as on the retry.
    for (const json& r : z) EXPECT_EQ(r["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
    // Closed before the next case so that its connection does not outlive the case.
    ZatvorKolektor(k.get());
  }
}

// The start is given at -03:00 and keeps that offset in the query, while the end comes from the
// fixed clock. The query keys appear in alphabetical order and are percent-encoded.
TEST_F(Grandstream, APageAsksForItsQueryWithTheKeysInOrderAndTheTimesWithTheirOffset) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->Fetch(Cas::ZDatumu(Datum{2025, 12, 31, 22, 15, 0}, -3 * 3600)));
  json z = sim->Ziadosti();
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[1]["path"], "/cdrapi");
  // now is 10:00 at UTC+1; one hour later is asked for as the end.
  EXPECT_EQ(z[1]["raw_query"],
            "endTime=2026-01-01T11%3A00%3A00%2B01%3A00&format=json&numRecords=1000&offset=0&startTime=2025-12-31T22%"
            "3A15%3A00-03%3A00");
  // adresaStrany builds a page URL directly. The offset 3000 is placed as given, while numRecords
  // stays 1000 and times at offset 0 show as +00:00.
  EXPECT_EQ(
      k->adresaStrany(Cas::ZDatumu(Datum{2026, 1, 1, 0, 0, 0}, 0), Cas::ZDatumu(Datum{2026, 1, 1, 1, 0, 0}, 0), 3000),
      "https://127.0.0.1:" + std::to_string(sim->Port()) +
          "/cdrapi?endTime=2026-01-01T01%3A00%3A00%2B00%3A00&format=json&numRecords=1000&offset=3000&startTime="
          "2026-01-01T00%3A00%3A00%2B00%3A00");
}

// Port 0 becomes 8443, and an IPv6 host is bracketed in the URL.
TEST_F(Grandstream, DefaultsFillThePortAndTheUserAndMissingSettingsAreNamed) {
  Config c = Nastavenie();
  c.Grandstream.Host = "fe80::1";
  c.Grandstream.Port = 0;
  auto k = Kolektor(c);
  ASSERT_TRUE(k);
  EXPECT_TRUE(
      ZacinaNa(k->adresaStrany(Cas::Lokalny(kTeraz), Cas::Lokalny(kTeraz), 0), "https://[fe80::1]:8443/cdrapi?"));
  EXPECT_EQ(k->Name(), "Grandstream UCM (CDR API)");

  struct Pripad {
    std::string host, heslo, chyba;
  };
  // Errors are matched as prefixes: the text for the undecryptable password goes on with the
  // underlying decryption error. A host of only spaces counts as missing.
  const Pripad pripady[] = {
      {"", "tajne", "nie je zadaná adresa ústredne Grandstream"},
      {"  ", "tajne", "nie je zadaná adresa ústredne Grandstream"},
      {"127.0.0.1", "", "chýba heslo k CDR API (nastavuje sa v ústredni pri používateľovi API)"},
      {"127.0.0.1", "dpapi:AAAA", "heslo k API sa nepodarilo dešifrovať: "},
  };
  for (const auto& p : pripady) {
    Config zle = Nastavenie();
    zle.Grandstream.Host = p.host;
    zle.Grandstream.Password = p.heslo;
    auto r = NewGrandstreamCollector(zle);
    ASSERT_FALSE(r) << p.chyba;
    EXPECT_TRUE(ZacinaNa(r.error().text(), p.chyba)) << r.error().text();
  }
  // None of the refused configurations reached the simulator.
  EXPECT_EQ(sim->Ziadosti().size(), 0u);
}

// An empty User still authenticates with the simulator, and an EncryptSecret result is accepted in
// place of the plain password.
TEST_F(Grandstream, AProtectedPasswordAndTheDefaultUserLogIn) {
  auto chranene = EncryptSecret("tajne");
  ASSERT_TRUE(chranene) << chranene.error().text();
  Config c = Nastavenie();
  c.Grandstream.User = "";
  c.Grandstream.Password = *chranene;
  auto k = Kolektor(c);
  ASSERT_TRUE(k);
  auto h = Nacitaj(*k);
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(sim->Ziadosti()[1]["overenie"], "ok");
}

// Both type names give the same collector. It implements zatvoritelny but neither TrunkLister nor
// BlokovacKlapiek.
TEST_F(Grandstream, TheFactoryBuildsItForBothNames) {
  for (const char* typ : {"grandstream", "ucm"}) {
    Config c = Nastavenie();
    c.PBXType = typ;
    auto k = NewCollector(c);
    ASSERT_TRUE(k) << typ << ": " << k.error().text();
    EXPECT_EQ((*k)->Name(), "Grandstream UCM (CDR API)");
    EXPECT_NE(dynamic_cast<zatvoritelny*>(k->get()), nullptr);
    EXPECT_EQ(dynamic_cast<TrunkLister*>(k->get()), nullptr);
    EXPECT_EQ(dynamic_cast<BlokovacKlapiek*>(k->get()), nullptr);
  }
  Config c = Nastavenie();
  c.PBXType = "ucm";
  c.Grandstream.Host = "";
  auto k = NewCollector(c);
  ASSERT_FALSE(k);
  // The factory passes the Grandstream constructor's error text on unchanged.
  EXPECT_EQ(k.error().text(), "nie je zadaná adresa ústredne Grandstream");
}

// Bad credentials are not found at construction; they show at the first Fetch. A refused answer
// costs two requests. A challenge without a nonce stops after one, because no retry is sent.
TEST_F(Grandstream, RefusedCredentialsAndIncompleteChallengesShowAtTheFirstFetch) {
  struct Pripad {
    const char* vyzva;
    const char* heslo;
    std::size_t ziadosti;
    const char* chyba;
  };
  const char* odmietnute =
      "ústredňa odmietla prihlásenie - skontrolujte meno a heslo k CDR API a či je API v ústredni povolené";
  for (Pripad p : {Pripad{"digest", "zle", 2, odmietnute}, Pripad{"digest_bez_qop", "zle", 2, odmietnute},
                   Pripad{"basic", "zle", 2, odmietnute},
                   Pripad{"digest_bez_nonce", "tajne", 1, "ústredňa poslala neúplnú výzvu na prihlásenie"}}) {
    sim->Zabudni();
    sim->Nastav({{"vyzva", p.vyzva}, {"cdr", Zaznamy("grandstream_cdr.json", "cdr")}});
    Config c = Nastavenie();
    c.Grandstream.Password = p.heslo;
    auto k = Kolektor(c);
    ASSERT_TRUE(k);
    auto h = Nacitaj(*k);
    ASSERT_FALSE(h) << p.vyzva;
    EXPECT_EQ(h.error().text(), p.chyba) << p.vyzva;
    json z = sim->Ziadosti();
    EXPECT_EQ(z.size(), p.ziadosti) << p.vyzva;
    if (p.ziadosti == 2) {
      // A retry was made, but the simulator did not accept it.
      EXPECT_NE(z[1]["overenie"], "ok") << p.vyzva;
    }
  }
}

// The second record's source holds a comma and quotes, so the CSV path must honour quoted fields
// to give the same calls.
TEST_F(Grandstream, JsonAndCsvRepliesGiveTheSameCalls) {
  json cdr = Zaznamy("grandstream_cdr.json", "cdr");
  cdr[1]["src"] = "Novak, \"Jan\" <0903111222>";
  sim->Nastav({{"cdr", cdr}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto zJSON = Nacitaj(*k);
  ASSERT_TRUE(zJSON) << zJSON.error().text();
  // Only the reply changes: the query below still asks for json. The collector therefore reads CSV
  // by its content, not by what it asked for.
  sim->Nastav({{"forma", "csv"}});
  auto zCSV = Nacitaj(*k);
  ASSERT_TRUE(zCSV) << zCSV.error().text();
  ASSERT_EQ(zJSON->size(), 3u);
  EXPECT_EQ(Identity(*zJSON), Identity(*zCSV));
  EXPECT_EQ((*zCSV)[1].Src, "Novak, \"Jan\" <0903111222>");
  EXPECT_EQ(sim->Ziadosti().back()["query"]["format"], "json");
}

// Each UniqueID joins the record's id, the start as Unix seconds computed in the local zone, and a
// trailing number. The internal call gets an empty LinkedID and Trunk.
TEST_F(Grandstream, TheSessionsOfNewerFirmwareCountAsOneCallEach) {
  sim->Nastav({{"cdr", Zaznamy("grandstream_relacie.json", "cdr_root")}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = Nacitaj(*k);
  ASSERT_TRUE(h) << h.error().text();
  auto t = [](int hod, int min, int sek) {
    return std::to_string(Cas::ZLokalnehoDatumu(Datum{2025, 12, 16, hod, min, sek}).Unix());
  };
  struct Ocakavany {
    std::string uniqueID, linkedID, smer, ext, trunk, stav;
  };
  const std::vector<Ocakavany> ocakavane = {
      {"gs:1765870000.11:" + t(8, 26, 42) + ":0", "gs:1765870000.10", "in", "201", "O2", "NO ANSWER"},
      {"gs:1765870000.12:" + t(8, 27, 2) + ":70", "gs:1765870000.10", "in", "202", "O2", "ANSWERED"},
      {"gs:1765871000.20:" + t(8, 43, 20) + ":31", "gs:1765871000.19", "out", "201", "SIP-O2", "ANSWERED"},
      {"gs:1765872000.30:" + t(9, 0, 0) + ":8", "", "internal", "201", "", "BUSY"},
  };
  ASSERT_EQ(h->size(), ocakavane.size());
  for (std::size_t i = 0; i < ocakavane.size(); ++i) {
    const Call& c = (*h)[i];
    EXPECT_EQ(c.UniqueID, ocakavane[i].uniqueID) << i;
    EXPECT_EQ(c.LinkedID, ocakavane[i].linkedID) << i;
    EXPECT_EQ(c.Direction, ocakavane[i].smer) << i;
    EXPECT_EQ(c.Ext, ocakavane[i].ext) << i;
    EXPECT_EQ(c.Trunk, ocakavane[i].trunk) << i;
    EXPECT_EQ(c.Status, ocakavane[i].stav) << i;
  }
}

// Same fixture as the JSON and CSV test, served in the older layout. It gives the same three
// identities, in order.
TEST_F(Grandstream, TheFlatAnswerOfOlderFirmwareIsReadToo) {
  sim->Nastav({{"obal", "cdr"}, {"cdr", Zaznamy("grandstream_cdr.json", "cdr")}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = Nacitaj(*k);
  ASSERT_TRUE(h) << h.error().text();
  auto t = [](int hod, int min, int sek) {
    return std::to_string(Cas::ZLokalnehoDatumu(Datum{2013, 12, 3, hod, min, sek}).Unix());
  };
  EXPECT_EQ(Identity(*h), (std::vector<std::string>{"gs:1386092800.0:" + t(11, 46, 40) + ":6",
                                                    "gs:1386100901.0:" + t(14, 1, 41) + ":3",
                                                    "gs:1386100943.2:" + t(14, 2, 23) + ":4"}));
}

// A page is full at 1000 records, and a full page always asks for the next offset. 999 records
// take one page. 1000 take two, the second empty. 2500 take three, at offsets 0, 1000 and 2000.
TEST_F(Grandstream, AFullPageIsFollowedByTheNextOffsetOnTheSameConnection) {
  struct Pripad {
    int pocet;
    std::vector<std::string> offsety;
  };
  for (const Pripad& p : {Pripad{999, {"0"}}, Pripad{1000, {"0", "1000"}}, Pripad{2500, {"0", "1000", "2000"}}}) {
    sim->Zabudni();
    sim->Nastav({{"generuj", {{"pocet", p.pocet}, {"od", kTeraz - 86400}}}});
    auto k = Kolektor();
    ASSERT_TRUE(k);
    auto h = Nacitaj(*k);
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->size(), static_cast<std::size_t>(p.pocet));
    EXPECT_FALSE(k->PoslednyOrezany()) << p.pocet;
    auto zoznam = Identity(*h);
    std::set<std::string> identity(zoznam.begin(), zoznam.end());
    EXPECT_EQ(identity.size(), h->size()) << "a record came twice";
    json z = sim->Ziadosti();
    ASSERT_EQ(z.size(), 2 * p.offsety.size()) << p.pocet;
    std::vector<std::string> offsety;
    std::set<int> porty;
    for (std::size_t i = 0; i < z.size(); ++i) {
      // Even entries are the unauthenticated first tries and odd entries are the answered retries,
      // whose offsets are collected.
      EXPECT_EQ(z[i]["overenie"], i % 2 ? "ok" : "ziadne");
      if (i % 2) offsety.push_back(z[i]["query"]["offset"]);
      porty.insert(z[i]["port"].get<int>());
    }
    EXPECT_EQ(offsety, p.offsety) << p.pocet;
    // One client port across all pages means one connection served the whole fetch.
    EXPECT_EQ(porty.size(), 1u) << p.pocet << ": pages did not share one connection";
  }
}

// With no challenge, each page is a single request. Fetching stops after 202 full pages, that is
// 202000 of the 300000 records, at offset 201000. PoslednyOrezany then reports the cut.
TEST_F(Grandstream, AFetchEndsAfterTheLastOffsetWithOneLogLine) {
  sim->Nastav({{"generuj", {{"pocet", 300000}, {"prazdne", true}}}, {"vyzva", "ziadna"}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = Nacitaj(*k);
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_TRUE(h->empty());  // records without a start are skipped
  EXPECT_TRUE(k->PoslednyOrezany());
  json z = sim->Ziadosti();
  ASSERT_EQ(z.size(), 202u);
  EXPECT_EQ(z.back()["query"]["offset"], "201000");
  auto riadky = log.Riadky();
  ASSERT_EQ(riadky.size(), 1u);
  // One summary line for the whole fetch, not one per page.
  EXPECT_TRUE(ZacinaNa(riadky[0], "Grandstream: nacitanych 202 stran po 1000 zaznamov")) << riadky[0];
}

// Any reply that is not records fails the whole fetch and returns no calls. Only an empty 200 body
// and a header-only CSV count as a PBX with no calls.
TEST_F(Grandstream, RepliesThatAreNoRecordsGiveTheirErrorAndNoCallsAtAll) {
  struct Pripad {
    json nastavenie;
    std::string chyba;  // empty: no calls and no error
  };
  const std::string dlhe(300, 'x');
  // Worked cut: after the leading spaces are trimmed, "Internal error " is 15 characters, plus 185
  // x makes 200, after which "…" is appended.
  const Pripad pripady[] = {
      {{{"odpoved", {{"status", 500}, {"raw", "  Internal error " + dlhe}}}},
       "Grandstream odmietol požiadavku (HTTP 500): Internal error " + dlhe.substr(0, 185) + "…"},
      {{{"odpoved", {{"status", 200}, {"raw", ""}}}}, ""},
      // An echo of the request hides the password and the Basic credential.
      {{{"odpoved", {{"status", 400}, {"raw", "bad password tajne in Basic Y2RyYXBpOnRham5l"}}}},
       "Grandstream odmietol požiadavku (HTTP 400): bad password *** in Basic ***"},
      {{{"odpoved", {{"status", 200}, {"raw", R"({"cdr_root": [{"src": 5, "echo": "tajne"}]})"}}}},
       R"(ústredňa odpovedala neočakávane: {"cdr_root": [{"src": 5, "echo": "***"}]})"},
      {{{"odpoved", {{"status", 200}, {"raw", R"({"status": 0, "cdr_root": [{"uniqueid": "1", "duration": 9}]})"}}}},
       R"(ústredňa odpovedala neočakávane: {"status": 0, "cdr_root": [{"uniqueid": "1", "duration": 9}]})"},
      {{{"odpoved", {{"status", 200}, {"raw", "uniqueid,start,src,dst\r\n"}}}}, ""},
      // A page of another kind that answers 200 is no PBX without calls.
      {{{"odpoved",
         {{"status", 200},
          {"raw", "\n<!DOCTYPE html><html><head><title>UCM6302 Login</title></head><body>...</body></html>"},
          {"typ", "text/html"}}}},
       "ústredňa odpovedala neočakávane: UCM6302 Login"},
      {{{"odpoved", {{"status", 200}, {"raw", "<?xml version=\"1.0\"?><error><code>-37</code></error>"}}}},
       "ústredňa odpovedala neočakávane: -37"},
      {{{"odpoved", {{"status", 200}, {"raw", "Forbidden: this address may not use the CDR API\r\n"}}}},
       "ústredňa odpovedala neočakávane: Forbidden: this address may not use the CDR API"},
      {{{"odpoved", {{"status", 200}, {"raw", "response,reason\r\nerror,session expired\r\n"}}}},
       "ústredňa odpovedala neočakávane: response,reason\r\nerror,session expired"},
      {{{"generuj", {{"pocet", 1500}}},
        {"strana_chyba", {{"offset", 1000}, {"status", 200}, {"raw", "<html><title>Login</title></html>"}}}},
       "ústredňa odpovedala neočakávane: Login"},
      // An error on a later page drops the pages before it.
      {{{"generuj", {{"pocet", 1500}}},
        {"strana_chyba", {{"offset", 1000}, {"status", 503}, {"raw", "<html><title>Busy</title></html>"}}}},
       "Grandstream odmietol požiadavku (HTTP 503): <html><title>Busy</title></html>"},
  };
  for (const auto& p : pripady) {
    // The previous case's reply, generator and page-error settings are nulled before this case's
    // own are applied.
    sim->Nastav({{"odpoved", nullptr}, {"generuj", nullptr}, {"strana_chyba", nullptr}});
    sim->Nastav(p.nastavenie);
    auto k = Kolektor();
    ASSERT_TRUE(k);
    auto h = Nacitaj(*k);
    if (p.chyba.empty()) {
      ASSERT_TRUE(h) << p.nastavenie.dump() << ": " << h.error().text();
      EXPECT_TRUE(h->empty()) << p.nastavenie.dump();
    } else {
      ASSERT_FALSE(h) << p.nastavenie.dump();
      EXPECT_EQ(h.error().text(), p.chyba);
    }
  }
}

// Without the CA file, the handshake fails before any HTTP request reaches the simulator. The
// error names the GET URL without its query.
TEST_F(Grandstream, TheCertificateIsCheckedUnlessInsecureTlsIsOn) {
  sim->Nastav({{"cdr", Zaznamy("grandstream_cdr.json", "cdr")}});
  Config c = Nastavenie();
  auto k = Kolektor(c, false);
  ASSERT_TRUE(k);
  auto h = Nacitaj(*k);
  ASSERT_FALSE(h);
  EXPECT_TRUE(ZacinaNa(h.error().text(), "pripojenie na Grandstream zlyhalo: GET https://127.0.0.1:" +
                                             std::to_string(sim->Port()) + "/cdrapi: certificate verify failed: "))
      << h.error().text();
  EXPECT_EQ(sim->Ziadosti().size(), 0u);

  c.Grandstream.InsecureTLS = true;
  k = Kolektor(c, false);
  ASSERT_TRUE(k);
  h = Nacitaj(*k);
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(h->size(), 3u);
  // Turning off the certificate check alone logs nothing; only Basic under insecure_tls is warned
  // about.
  EXPECT_TRUE(log.Riadky().empty()) << "Digest under insecure_tls needs no warning";
}

// Each collector fetches twice, but the count of warnings after collector n is n: one per
// collector, not one per fetch.
TEST_F(Grandstream, BasicUnderInsecureTlsIsWarnedAboutOncePerCollector) {
  sim->Nastav({{"vyzva", "basic"}});
  Config c = Nastavenie();
  c.Grandstream.InsecureTLS = true;
  for (int kolektor = 1; kolektor <= 2; ++kolektor) {
    auto k = Kolektor(c, false);
    ASSERT_TRUE(k);
    ASSERT_TRUE(Nacitaj(*k));
    ASSERT_TRUE(Nacitaj(*k));
    EXPECT_EQ(log.Pocet("UPOZORNENIE: Grandstream: ustredna 127.0.0.1:" + std::to_string(sim->Port()) +
                        " ziada prihlasenie Basic a jej certifikat sa neoveruje (insecure_tls)"),
              kolektor);
  }
  // Neither the warning nor any other line may carry the password.
  EXPECT_FALSE(log.Obsahuje("tajne"));
}

// A closed port gives "connection refused", and the message names the path /cdrapi without the
// query.
TEST_F(Grandstream, TransportErrorsNameTheAddressWithoutTheQuery) {
  Config c = Nastavenie();
  c.Grandstream.Port = test::ZatvorenyPort();
  auto k = Kolektor(c);
  ASSERT_TRUE(k);
  auto h = Nacitaj(*k);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "pripojenie na Grandstream zlyhalo: GET https://127.0.0.1:" +
                                  std::to_string(c.Grandstream.Port) + "/cdrapi: connection refused");
}

}  // namespace
}  // namespace brevlin
