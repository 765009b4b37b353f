// The 3CX call-log collector against the API simulator on 127.0.0.1 over
// HTTPS: settings, the token and its renewal, the repeat after a 401, the
// call-log requests, their pages and their errors.

#include "pbx/threecx.h"
#include "cesty_testov.h"

#include <algorithm>
#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include "pbx/collector.h"
#include "pbx/threecx_pomocky.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "verzia.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::kZaciatok;
using ThreeCX = test::ThreeCXTest;

// Builds rows with CallId from od to od+pocet-1, each starting kZaciatok + i*krok seconds plus
// half a second in UTC. A negative krok makes later rows older: Riadky(0, 1600, -60) puts row 1500
// at kZaciatok - 90000.
json Riadky(int od, int pocet, std::int64_t krok = 1) {
  json v = json::array();
  for (int i = od; i < od + pocet; ++i) {
    Cas t = Cas::ZUnix(kZaciatok + i * krok, 0);
    Datum d = t.Rozloz();
    v.push_back({{"CallId", i},
                 {"SegmentId", 1},
                 {"StartTime", fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.5Z", d.rok, d.mesiac, d.den,
                                           d.hodina, d.minuta, d.sekunda)},
                 {"SourceDn", "201"},
                 {"DestinationCallerId", "0903123456"},
                 {"DestinationDn", "10000"},
                 {"TalkingDuration", "PT1M"},
                 {"RingingDuration", "PT3S"},
                 {"Answered", true}});
  }
  return v;
}

// The token is requested while the collector is built, as a form POST carrying the id, the
// percent-encoded secret and the grant type.
TEST_F(ThreeCX, TheTokenIsAskedByTheClientCredentialsFormWithTheProductAgent) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto t = sim.Ziadosti("POST", "/connect/token");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["body"], "client_id=brevlin&client_secret=s%2Bc%2Fr&grant_type=client_credentials");
  EXPECT_EQ(t[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(t[0]["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
  EXPECT_EQ(k->Name(), "3CX V20 (XAPI)");
  EXPECT_EQ(k->url(), sim.Url());

  // The factory builds it for both names of the kind.
  for (const char* typ : {"3cx", "threecx"}) {
    Config c = Nastavenie();
    c.PBXType = typ;
    // A URL without a scheme pointing at a closed port makes both type names fail at construction
    // with the connect error, which shows the factory reached the 3CX collector each time.
    c.ThreeCX.URL = "127.0.0.1:" + std::to_string(test::ZatvorenyPort());
    auto f = NewCollector(c);
    ASSERT_FALSE(f) << typ;
    EXPECT_EQ(f.error().text().rfind("pripojenie na 3CX zlyhalo: ", 0), 0u) << f.error().text();
    EXPECT_NE(f.error().text().find("connection refused"), std::string::npos) << f.error().text();
  }
}

// A URL of spaces counts as missing, and a missing id or secret gives the same text. A secret
// prefixed "dpapi:" is decrypted first, and failure there is its own error.
TEST_F(ThreeCX, MissingSettingsAndRefusedTokensSayWhatIsWrong) {
  Config bezUrl = Nastavenie();
  bezUrl.ThreeCX.URL = "  ";
  Config bezId = Nastavenie();
  bezId.ThreeCX.ClientID = "";
  Config bezSecret = Nastavenie();
  bezSecret.ThreeCX.ClientSecret = "";
  Config zlySecret = Nastavenie();
  zlySecret.ThreeCX.ClientSecret = "ine";
  Config dpapi = Nastavenie();
  dpapi.ThreeCX.ClientSecret = "dpapi:!!";
  const std::pair<Config, const char*> nastavenia[] = {
      {bezUrl, "nie je zadaná adresa 3CX (napr. https://ustredna.firma.sk:5001)"},
      {bezId, "chýba Client ID alebo Secret (vytvoria sa v admin konzole 3CX)"},
      {bezSecret, "chýba Client ID alebo Secret (vytvoria sa v admin konzole 3CX)"},
      {zlySecret,
       R"(prihlásenie do 3CX zlyhalo (HTTP 400): {"error": "invalid_client"} - skontrolujte Client ID a Secret)"},
  };
  for (const auto& [c, text] : nastavenia) {
    auto k = NewThreeCXCollector(c, Moznosti());
    ASSERT_FALSE(k) << text;
    EXPECT_EQ(k.error().text(), text);
  }
  auto d = NewThreeCXCollector(dpapi, Moznosti());
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text().rfind("heslo k API sa nepodarilo dešifrovať: ", 0), 0u) << d.error().text();

  // A token reply is rejected when access_token is missing or empty or expires_in is not a number.
  // A long non-JSON body is cut to 200 characters ("<html>" plus 194) followed by an ellipsis. A
  // non-200 status gives the login-failed text with the body.
  const std::pair<json, std::string> odpovede[] = {
      {{{"status", 200}, {"raw", "{}"}}, "3CX nevrátilo prístupový token: {}"},
      {{{"status", 200}, {"raw", R"({"access_token":""})"}}, R"(3CX nevrátilo prístupový token: {"access_token":""})"},
      {{{"status", 200}, {"raw", R"({"access_token":"t","expires_in":"1h"})"}},
       R"(3CX nevrátilo prístupový token: {"access_token":"t","expires_in":"1h"})"},
      {{{"status", 200}, {"raw", "<html>" + std::string(300, 'x')}},
       "3CX nevrátilo prístupový token: <html>" + std::string(194, 'x') + "…"},
      {{{"status", 503}, {"raw", "<html><title>Busy</title></html>"}},
       "prihlásenie do 3CX zlyhalo (HTTP 503): <html><title>Busy</title></html> - skontrolujte Client ID a Secret"},
  };
  for (const auto& [odpoved, text] : odpovede) {
    sim.Nastav({{"token", odpoved}});
    auto k = NewThreeCXCollector(Nastavenie(), Moznosti());
    ASSERT_FALSE(k) << text;
    EXPECT_EQ(k.error().text(), text);
  }
}

// Renewal happens 60 s before expiry. With expires_in 0 or null the token lasts 3600 s, so it is
// still used at 3539 s and renewed at 3540. With 600 it is renewed at 540.
TEST_F(ThreeCX, TheTokenIsRenewedAMinuteBeforeItsEnd) {
  struct Pripad {
    json expires;
    std::int64_t drzi;  // seconds after which the token is still used
  };
  for (Pripad p : {Pripad{0, 3539}, Pripad{nullptr, 3539}, Pripad{600, 539}}) {
    sim.Nastav({{"expires_in", p.expires}});
    auto k = Kolektor();
    ASSERT_TRUE(k);
    sim.Zabudni();
    hodiny.Posun(p.drzi);
    ASSERT_TRUE(k->Fetch(Cas::ZUnix(kZaciatok, 0)));
    EXPECT_EQ(Tokenov(), 0u) << p.expires;
    hodiny.Posun(1);
    ASSERT_TRUE(k->Fetch(Cas::ZUnix(kZaciatok, 0)));
    EXPECT_EQ(Tokenov(), 1u) << p.expires;
    // The renewed token is the one the download carries.
    auto s = sim.Ziadosti("GET", "/ReportCallLogData");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[0]["headers"]["authorization"], s[1]["headers"]["authorization"]);
    *hodiny.t = kZaciatok;
  }
}

// The first download meets a revoked token. The collector gets exactly one new token and repeats
// the download once, which then returns the three rows.
TEST_F(ThreeCX, ARevokedTokenRepeatsTheDownloadOnceWithANewOne) {
  sim.Nastav({{"hovory", Riadky(0, 3)}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  sim.Zabudni();
  sim.Nastav({{"zrus_tokeny", true}});
  auto h = k->Fetch(Cas::ZUnix(kZaciatok, 0));
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(h->size(), 3u);
  EXPECT_EQ(Tokenov(), 1u);
  EXPECT_EQ(Stiahnuti(), 2u);
}

// After a 401, the request is repeated once with a new token; the second 401 becomes the error,
// with the body empty here. xapi follows the same rule for any path.
TEST_F(ThreeCX, AServerThatAlwaysAnswers401IsAskedTwiceAndRefused) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  sim.Zabudni();
  sim.Nastav({{"vzdy_401", true}});
  auto h = k->Fetch(Cas::ZUnix(kZaciatok, 0));
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "3CX odmietlo požiadavku (HTTP 401): ");
  EXPECT_EQ(Tokenov(), 1u);
  EXPECT_EQ(Stiahnuti(), 2u);

  sim.Zabudni();
  json out;
  auto r = k->xapi("GET", "/Users", nullptr, &out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "3CX odmietlo GET /Users (HTTP 401): ");
  EXPECT_EQ(Tokenov(), 1u);
  EXPECT_EQ(sim.Ziadosti("GET", "/Users").size(), 2u);
}

// Only the status decides the retry: a 500 whose body mentions 401 is not repeated and asks for no
// new token.
TEST_F(ThreeCX, A401IsDecidedByTheStatusNotByTheBodysText) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  sim.Zabudni();
  sim.Nastav({{"odpovede",
               {{"/ReportCallLogData", {{"status", 500}, {"raw", "upstream said HTTP 401"}, {"typ", "text/plain"}}},
                {"/Users", {{"status", 500}, {"raw", "upstream said HTTP 401"}, {"typ", "text/plain"}}}}}});
  auto h = k->Fetch(Cas::ZUnix(kZaciatok, 0));
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "3CX odmietlo požiadavku (HTTP 500): upstream said HTTP 401");
  auto r = k->xapi("GET", "/Users", nullptr, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "3CX odmietlo GET /Users (HTTP 500): upstream said HTTP 401");
  EXPECT_EQ(Stiahnuti(), 1u);
  EXPECT_EQ(sim.Ziadosti("GET", "/Users").size(), 1u);
  EXPECT_EQ(Tokenov(), 0u);
}

// periodFrom and periodTo are sent in UTC, followed by fixed filter arguments, ascending order by
// StartTime and paging by $top and $skip. The bearer token is the one from construction.
TEST_F(ThreeCX, TheCallLogIsAskedByItsExactPathWithUTCPeriods) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  sim.Zabudni();
  // Since 10:30 at +02:00 is 08:30 UTC; the period ends an hour after now (09:00 UTC).
  ASSERT_TRUE(k->Fetch(Cas::ZUnix(kZaciatok - 1800, 7200)));
  auto s = sim.Ziadosti("GET", "/ReportCallLogData");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["target"],
            "/xapi/v1/ReportCallLogData/Pbx.GetCallLogData(periodFrom=2026-01-01T08:30:00Z,periodTo=2026-01-01T10:00:"
            "00Z,sourceType=0,sourceFilter='',destinationType=0,destinationFilter='',callsType=0,callTimeFilterType=0,"
            "callTimeFilterFrom='0:00:0',callTimeFilterTo='0:00:0',hidePcalls=true)?$orderby=StartTime%20asc&$top=1000&"
            "$skip=0");
  EXPECT_EQ(s[0]["headers"]["authorization"], "Bearer tok1");
  EXPECT_EQ(s[0]["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
}

// Pages hold 1000 rows, and another is asked for only while a page comes back full. Trace: 999
// rows take 1 page, 1000 take 2 (the second empty), 2500 take 3, and 0 take 1.
TEST_F(ThreeCX, PagesFollowWhileAPageIsFull) {
  struct Pripad {
    int riadkov;
    std::size_t stran;
  };
  auto k = Kolektor();
  ASSERT_TRUE(k);
  for (Pripad p : {Pripad{999, 1}, Pripad{1000, 2}, Pripad{2500, 3}, Pripad{0, 1}}) {
    sim.Nastav({{"hovory", Riadky(0, p.riadkov)}});
    sim.Zabudni();
    auto h = k->Fetch(Cas::ZUnix(kZaciatok, 0));
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->size(), static_cast<std::size_t>(p.riadkov));
    EXPECT_FALSE(k->PoslednyOrezany()) << p.riadkov;
    auto s = sim.Ziadosti("GET", "/ReportCallLogData");
    ASSERT_EQ(s.size(), p.stran) << p.riadkov;
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i]["query"]["$skip"], std::to_string(i * 1000));
      EXPECT_EQ(s[i]["query"]["$top"], "1000");
    }
  }
}

// Delivery does not depend on order within or across pages: all 1600 distinct IDs arrive. Each
// expected ID embeds the row's CallId, SegmentId, its start in Unix seconds and 60.
TEST_F(ThreeCX, RowsOutOfOrderAcrossPagesAreAllDelivered) {
  // A PBX that does not sort: newest first on the first page, the oldest in
  // the middle of the second.
  json v = Riadky(0, 1600, -60);
  std::swap(v[10], v[1500]);
  sim.Nastav({{"hovory", v}, {"bez_poradia", true}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::ZUnix(kZaciatok - 100000, 0));
  ASSERT_TRUE(h) << h.error().text();
  std::set<std::string> id;
  for (const Call& c : *h) id.insert(c.UniqueID);
  EXPECT_EQ(id.size(), 1600u);
  EXPECT_TRUE(id.count(fmt::format("3cx:1500:1:{}:60", kZaciatok - 1500 * 60)));
  EXPECT_TRUE(id.count(fmt::format("3cx:0:1:{}:60", kZaciatok)));
}

// Download stops after 202 pages of 1000, which is 202,000 rows out of 203,500. It is marked as
// cut and logged once per fetch. The rows read are the oldest, because of the ascending order.
TEST_F(ThreeCX, ThePageCapStopsTheDownloadAndSaysSoOnce) {
  // One row a second from since on: the first 202,000 are read oldest first,
  // and the fetch says that more follow its newest row.
  const std::int64_t od = kZaciatok - 300000;
  sim.Nastav({{"generuj", {{"pocet", 203500}, {"od", od}, {"maly", true}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  sim.Zabudni();
  auto h = k->Fetch(Cas::ZUnix(od, 0));
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(h->size(), 202000u);
  EXPECT_EQ(h->back().Start.Unix(), od + 201999);
  EXPECT_TRUE(k->PoslednyOrezany());
  EXPECT_EQ(Stiahnuti(), 202u);
  for (const json& z : sim.Ziadosti("GET", "/ReportCallLogData")) EXPECT_EQ(z["query"]["$orderby"], "StartTime asc");
  std::size_t hlasenia = 0;
  for (const auto& r : log.Riadky()) {
    hlasenia += r.find("ma viac ako 202000 riadkov") != std::string::npos &&
                r.find("dalsie pridu pri dalsom zbere") != std::string::npos;
  }
  EXPECT_EQ(hlasenia, 1u);

  // A failed fetch clears the mark.
  sim.Nastav({{"generuj", nullptr}, {"odpovede", {{"/ReportCallLogData", {{"status", 500}, {"raw", "x"}}}}}});
  // A failed fetch clears PoslednyOrezany as well.
  ASSERT_FALSE(k->Fetch(Cas::ZUnix(kZaciatok, 0)));
  EXPECT_FALSE(k->PoslednyOrezany());
}

TEST_F(ThreeCX, TheRowsOfARealPBXAreImportedWithTheirIsoDurations) {
  // The five rows of a real V20 all carry CallId 1 and SegmentId 1; a sixth,
  // copied from the third with another record id, caller and DN, starts in
  // the same second with the same talk time.
  json riadky = json::parse(test::Precitaj(test::PriecinokTestov() + "/pbx/threecx_calllog.json")).at("value");
  json kopia = riadky[2];
  kopia["CdrId"] = "00000000-01dd-43a1-4edd-a89d00000aef";
  kopia["SourceCallerId"] = "+12395550200";
  kopia["DestinationDn"] = "8523";
  riadky.push_back(kopia);
  sim.Nastav({{"hovory", riadky}});
  Config cfg = Nastavenie();
  cfg.ThreeCX.TrunkNames = {{"10000", "SIP Telekom"}};
  auto k = Kolektor(cfg);
  ASSERT_TRUE(k);
  // Each row is imported under its own CdrId, so the copy that shares start and talk time with the
  // third row stays a separate call. TrunkNames maps the trunk DN "10000" to its name, and the
  // internal call has no trunk.
  auto h = k->Fetch(Cas::ZUnix(1789300000, 0));
  ASSERT_TRUE(h) << h.error().text();
  struct Ocakavane {
    const char *id, *linked, *src, *dst, *direction, *ext, *trunk, *status;
    std::int64_t start, duration, billsec;
  };
  const Ocakavane o[] = {
      {"3cx:00000000-01dd-43ab-4b50-9fb600000b4e", "3cx:00000000-01dd-43ab-25e4-c24300000ic5", "+12395551234", "9027",
       "in", "9027", "SIP Telekom", "ANSWERED", 1789323087, 72, 72},
      {"3cx:00000000-01dd-43ab-2ccc-64100000b48", "3cx:00000000-01dd-43ab-25e4-c24300000ic5", "+12395551234", "8524",
       "in", "8524", "SIP Telekom", "ANSWERED", 1789323036, 17, 17},
      {"3cx:00000000-01dd-43a1-4edd-a89d00000aee", "3cx:00000000-01dd-43a1-4edb-b26800000ib1", "+12395550199", "8522",
       "in", "8522", "SIP Telekom", "NO ANSWER", 1789318798, 0, 0},
      {"3cx:00000000-01dd-43a9-4b44-c0ad00000b39", "3cx:00000000-01dd-43a9-4b44-627e000002c2", "9025", "+12395552277",
       "out", "9025", "SIP Telekom", "ANSWERED", 1789322228, 58, 52},
      {"3cx:00000000-01dd-43a9-4b44-c0ad00000b3f", "3cx:00000000-01dd-43a9-4b44-627e000002c9", "4002", "4303",
       "internal", "4002", "", "ANSWERED", 1789322228, 66, 61},
      {"3cx:00000000-01dd-43a1-4edd-a89d00000aef", "3cx:00000000-01dd-43a1-4edb-b26800000ib1", "+12395550200", "8523",
       "in", "8523", "SIP Telekom", "NO ANSWER", 1789318798, 0, 0},
  };
  ASSERT_EQ(h->size(), std::size(o));
  for (std::size_t i = 0; i < std::size(o); ++i) {
    auto it = std::find_if(h->begin(), h->end(), [&](const Call& c) { return c.UniqueID == o[i].id; });
    ASSERT_NE(it, h->end()) << o[i].id;
    const Call& c = *it;
    EXPECT_EQ(c.LinkedID, o[i].linked) << o[i].id;
    EXPECT_EQ(c.Src, o[i].src);
    EXPECT_EQ(c.Dst, o[i].dst);
    EXPECT_EQ(c.Direction, o[i].direction);
    EXPECT_EQ(c.Ext, o[i].ext);
    EXPECT_EQ(c.Trunk, o[i].trunk);
    EXPECT_EQ(c.Status, o[i].status);
    EXPECT_EQ(c.Start.Unix(), o[i].start);
    EXPECT_EQ(c.Duration, o[i].duration) << o[i].id;
    EXPECT_EQ(c.BillSec, o[i].billsec) << o[i].id;
  }
}

// Unexpected 200 replies are reduced to readable text: an HTML title, or the page's text with its
// tags removed, or the raw JSON when "value" is not an array. Error bodies are shown raw but cut
// to 300 characters plus an ellipsis; a 302 with no body ends after the colon.
TEST_F(ThreeCX, UnexpectedRepliesGiveNoCallsAndAReadableText) {
  const std::string html = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
  struct Pripad {
    json odpoved;
    std::string text;
  };
  const Pripad pripady[] = {
      {{{"status", 200}, {"raw", html}, {"typ", "text/html"}}, "3CX odpovedalo neočakávane: 502 Bad Gateway"},
      {{{"status", 200}, {"raw", "<p>Maintenance <b>mode</b></p>"}, {"typ", "text/html"}},
       "3CX odpovedalo neočakávane: Maintenance mode"},
      {{{"status", 200}, {"raw", R"({"value":{"CallId":1}})"}},
       R"(3CX odpovedalo neočakávane: {"value":{"CallId":1}})"},
      {{{"status", 500}, {"raw", std::string(400, 'e')}},
       "3CX odmietlo požiadavku (HTTP 500): " + std::string(300, 'e') + "…"},
      {{{"status", 404}, {"raw", html}}, "3CX odmietlo požiadavku (HTTP 404): " + html},
      {{{"status", 302}, {"raw", ""}}, "3CX odmietlo požiadavku (HTTP 302): "},
  };
  auto k = Kolektor();
  ASSERT_TRUE(k);
  for (const Pripad& p : pripady) {
    sim.Nastav({{"odpovede", {{"/ReportCallLogData", p.odpoved}}}});
    auto h = k->Fetch(Cas::ZUnix(kZaciatok, 0));
    ASSERT_FALSE(h) << p.text;
    EXPECT_EQ(h.error().text(), p.text);
  }
}

// The third page, at skip 2000, fails, and the pages already read are dropped: the fetch returns
// an error after three downloads.
TEST_F(ThreeCX, AFailedLaterPageGivesNoCallsAtAll) {
  sim.Nastav(
      {{"hovory", Riadky(0, 2500)},
       {"strana_chyba", {{"skip", 2000}, {"status", 200}, {"raw", "<html>Login</html>"}, {"typ", "text/html"}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::ZUnix(kZaciatok, 0));
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "3CX odpovedalo neočakávane: Login");
  EXPECT_EQ(Stiahnuti(), 3u);
}

// When port 443 on loopback refuses, napovedaPort3CX proposes the same URL on 5001. A URL already
// on 5001 gets no hint. The test skips if something listens on 443.
TEST_F(ThreeCX, ARefusedPort443OnLoopbackGetsTheHintOfPort5001) {
  Config c = Nastavenie();
  c.ThreeCX.URL = "https://127.0.0.1:443/";
  auto k = NewThreeCXCollector(c, Moznosti());
  ASSERT_FALSE(k);
  if (k.error().text().find("connection refused") == std::string::npos) {
    GTEST_SKIP() << "something answers on 127.0.0.1:443 here: " << k.error().text();
  }
  EXPECT_EQ(napovedaPort3CX(c.ThreeCX.URL, &k.error()), "https://127.0.0.1:5001");
  EXPECT_EQ(napovedaPort3CX("https://127.0.0.1:5001", &k.error()), "");
}

}  // namespace
}  // namespace brevlin
