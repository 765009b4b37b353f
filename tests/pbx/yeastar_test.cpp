// The Yeastar collector against the API simulator on 127.0.0.1: login and
// token life, the request forms and their errors, paged fetches, the lists
// and the blocking switch.

#include "pbx/yeastar.h"
#include "cesty_testov.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/secret.h"
#include "pbx/collector.h"
#include "pbx/yeastar_simulator.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "verzia.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::SimulatorYeastar;

constexpr std::int64_t kZaciatok = 1767258000;  // 2026-01-01 09:00 UTC

// A clock that the test moves by hand.
struct Hodiny {
  std::shared_ptr<std::atomic<std::int64_t>> t = std::make_shared<std::atomic<std::int64_t>>(kZaciatok);
  std::function<Cas()> Funkcia() const {
    return [t = t] { return Cas::Lokalny(t->load()); };
  }
  void Posun(std::int64_t s) { *t += s; }
};

Config Nastavenie(int port) {
  Config c = defaultConfig();
  c.PBXType = "yeastar";
  c.Yeastar.Host = "127.0.0.1";
  c.Yeastar.Port = port;
  c.Yeastar.ClientID = "brevlin";
  c.Yeastar.ClientSecret = "tajne";
  return c;
}

json Zaznamy(int od, int pocet) {
  json v = json::array();
  for (int i = od; i < od + pocet; ++i) {
    v.push_back({{"uid", "u" + std::to_string(i)},
                 {"call_id", "c" + std::to_string(i)},
                 {"timestamp", kZaciatok + i},
                 {"call_from_number", "201"},
                 {"call_to_number", "0903123456"},
                 {"duration", 70},
                 {"talk_duration", 60},
                 {"disposition", "ANSWERED"},
                 {"call_type", "Outbound"},
                 {"dst_trunk", "SIP-O2"}});
  }
  return v;
}

class Yeastar : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(sim.Bezi()) << "the simulator did not start"; }

  std::shared_ptr<YeastarCollector> Kolektor(Config c, std::chrono::milliseconds limit = 10s) {
    MoznostiYeastar m;
    m.hodiny = hodiny.Funkcia();
    m.limit = limit;
    auto k = NewYeastarCollector(c, m);
    EXPECT_TRUE(k) << k.error().text();
    return k ? *k : nullptr;
  }
  std::shared_ptr<YeastarCollector> Kolektor() { return Kolektor(Nastavenie(sim.Port())); }

  SimulatorYeastar sim;
  Hodiny hodiny;
  test::ZachytenyLog log;
};

TEST_F(Yeastar, TheLoginPostsTheCredentialsAsJsonWithTheProductAgent) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto prihlasenia = sim.Ziadosti("/get_token");
  ASSERT_EQ(prihlasenia.size(), 1u);
  const json& z = prihlasenia[0];
  EXPECT_EQ(z["method"], "POST");
  EXPECT_EQ(z["raw_query"], "");
  EXPECT_EQ(z["body"], R"({"password":"tajne","username":"brevlin"})");
  EXPECT_EQ(z["headers"]["content-type"], "application/json");
  EXPECT_EQ(z["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
  EXPECT_EQ(k->Name(), "Yeastar P-Series (API)");
}

TEST_F(Yeastar, TheBaseAddressTakesSchemeHostAndPortWithPortZeroMeaning8088) {
  struct Pripad {
    const char* host;
    int port;
    bool https;
    const char* zaklad;
  };
  const Pripad pripady[] = {
      {"192.168.1.20", 0, false, "http://192.168.1.20:8088/openapi/v1.0"},
      {"pbx.firma.sk", 8443, true, "https://pbx.firma.sk:8443/openapi/v1.0"},
      {"fd00::20", 0, true, "https://[fd00::20]:8088/openapi/v1.0"},
  };
  for (const auto& p : pripady) {
    YeastarConfig y;
    y.Host = p.host;
    y.Port = p.port;
    y.UseHTTPS = p.https;
    YeastarCollector k(y, 4, *HttpKlient::Novy({}), nullptr);
    EXPECT_EQ(k.zaklad(), p.zaklad);
  }
}

TEST_F(Yeastar, OneLoginServesTheTokenLifeAndTheLastMinuteRenewsIt) {
  struct Pripad {
    json expire;
    std::int64_t naposledyStary;  // seconds after the login that still use the first token
  };
  for (const Pripad& p : {Pripad{1800, 1739}, Pripad{nullptr, 1739}, Pripad{0, 1739}, Pripad{300, 239}}) {
    sim.Nastav({{"expire", p.expire}});
    sim.Zabudni();
    hodiny = Hodiny();
    auto k = Kolektor();
    ASSERT_TRUE(k);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(k->Fetch(Cas::Lokalny(kZaciatok - 3600)));
    hodiny.Posun(p.naposledyStary);
    ASSERT_TRUE(k->Fetch(Cas::Lokalny(kZaciatok - 3600)));
    EXPECT_EQ(sim.Ziadosti("/get_token").size(), 1u) << p.expire;
    hodiny.Posun(1);
    ASSERT_TRUE(k->Fetch(Cas::Lokalny(kZaciatok - 3600)));
    EXPECT_EQ(sim.Ziadosti("/get_token").size(), 2u) << p.expire;
    // Every request carried a token the PBX handed out.
    auto hladania = sim.Ziadosti("/cdr/search");
    EXPECT_EQ(hladania.size(), 5u);
    EXPECT_NE(hladania.front()["query"]["access_token"], hladania.back()["query"]["access_token"]) << p.expire;
  }
}

TEST_F(Yeastar, ATokenThePBXForgotIsReplacedByOneNewLoginAtOnce) {
  sim.Nastav({{"cdr", Zaznamy(0, 3)}, {"klapky", {{{"id", 7}, {"number", "201"}, {"disable_outb_call", 0}}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->Fetch(Cas::Lokalny(kZaciatok)));
  // A restart of the PBX: every request after it is refused with 10004
  // until the collector logs in again, long before its token would expire.
  struct Pripad {
    const char* cesta;
    std::function<bool(YeastarCollector&)> volanie;
  };
  const Pripad pripady[] = {
      {"/cdr/search",
       [](YeastarCollector& y) {
         auto h = y.Fetch(Cas::Lokalny(kZaciatok));
         EXPECT_TRUE(h) << h.error().text();
         return h && h->size() == 3;
       }},
      {"/extension/list",
       [](YeastarCollector& y) {
         auto r = y.StavKlapky("201");
         EXPECT_TRUE(r) << r.error().text();
         return r && r->id == 7;
       }},
      {"/extension/update", [](YeastarCollector& y) { return bool(y.NastavBlokovanie(7, true)); }},
  };
  for (const Pripad& p : pripady) {
    sim.Nastav({{"zrus_tokeny", true}});
    sim.Zabudni();
    EXPECT_TRUE(p.volanie(*k)) << p.cesta;
    EXPECT_EQ(sim.Ziadosti("/get_token").size(), 1u) << p.cesta;
    auto z = sim.Ziadosti(p.cesta);
    ASSERT_EQ(z.size(), 2u) << p.cesta;
    EXPECT_NE(z[0]["query"]["access_token"], z[1]["query"]["access_token"]) << p.cesta;
  }
  EXPECT_EQ(sim.Klapky()[0]["disable_outb_call"], 1);

  // A PBX that refuses every token gets one new login a fetch, and the
  // fetch fails with the PBX's words.
  sim.Nastav({{"odpovede", {{"/cdr/search", {{"body", {{"errcode", 10004}, {"errmsg", "TOKEN INVALID"}}}}}}}});
  for (int i = 1; i <= 2; ++i) {
    auto h = k->Fetch(Cas::Lokalny(kZaciatok));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().text(), "Yeastar odmietol požiadavku: TOKEN INVALID (kód 10004)");
    EXPECT_EQ(sim.Ziadosti("/get_token").size(), 1u + static_cast<std::size_t>(i));
  }
  // Another refusal is no reason to log in again.
  sim.Nastav({{"odpovede", {{"/cdr/search", {{"body", {{"errcode", 10003}, {"errmsg", "PARAMETER ERROR"}}}}}}}});
  sim.Zabudni();
  ASSERT_FALSE(k->Fetch(Cas::Lokalny(kZaciatok)));
  EXPECT_EQ(sim.Ziadosti("/get_token").size(), 0u);
  EXPECT_EQ(sim.Ziadosti("/cdr/search").size(), 1u);
}

TEST_F(Yeastar, LoginFailuresSayWhatToCheck) {
  struct Pripad {
    json login;
    std::string chyba;
  };
  const Pripad pripady[] = {
      {{{"body", {{"errcode", 20004}, {"errmsg", "USERNAME OR PASSWORD ERROR"}}}},
       "prihlásenie do Yeastar zlyhalo: USERNAME OR PASSWORD ERROR (kód 20004) - skontrolujte Client ID, Client "
       "Secret a či je API povolené aj pre IP tohto počítača"},
      {{{"body", {{"errcode", 0}, {"errmsg", "SUCCESS"}}}},
       "prihlásenie do Yeastar zlyhalo: SUCCESS (kód 0) - skontrolujte Client ID, Client Secret a či je API "
       "povolené aj pre IP tohto počítača"},
      {{{"status", 502}, {"raw", "<html><head><title>502 Bad Gateway</title></head><body>x</body></html>"}},
       "ústredňa odpovedala neočakávane (HTTP 502): 502 Bad Gateway"},
      // A body beyond 1 MiB is cut, so it cannot be read whole.
      {{{"raw", "{\"errcode\": 0, \"access_token\": \"" + std::string(kMiB, 'a') + "\"}"}},
       "ústredňa odpovedala neočakávane (HTTP 200): {\"errcode\": 0, \"access_token\": \"" + std::string(168, 'a') +
           "…"},
      // A token nested far deeper than any answer is refused as it is read.
      {{{"raw", "{\"errcode\":0,\"access_token\":" + std::string(200000, '[') + std::string(200000, ']') + "}"}},
       "ústredňa odpovedala neočakávane (HTTP 200): {\"errcode\":0,\"access_token\":" + std::string(172, '[') + "…"},
  };
  for (const auto& p : pripady) {
    sim.Nastav({{"login", p.login}});
    auto k = NewYeastarCollector(Nastavenie(sim.Port()));
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().text(), p.chyba);
    EXPECT_EQ(PrestavkaPoChybe(k.error(), 60s), 60s);
  }
}

TEST_F(Yeastar, TooManyLoginsAsksForAFiveMinutePause) {
  sim.Nastav({{"login", {{"body", {{"errcode", 60002}, {"errmsg", "TOO MANY LOGINS"}}}}}});
  auto k = NewYeastarCollector(Nastavenie(sim.Port()));
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(),
            "Yeastar odmieta ďalšie prihlásenie do API: vyčerpaný limit súčasných prihlásení (kód 60002). Stáva sa to "
            "po viacerých reštartoch krátko po sebe alebo keď ten istý API účet používa aj iný program. Staré "
            "prihlásenia vypršia samy do 30 minút a Brevlin sa pripojí; ak to trvá dlhšie, vytvorte pre Brevlin na "
            "ústredni vlastného API klienta");
  // Also through the factory and wrapped once more, as the loop sees it.
  auto f = NewCollector(Nastavenie(sim.Port()));
  ASSERT_FALSE(f);
  Chyba obal = Chyba::Obal("Chyba kolektora", f.error());
  EXPECT_EQ(PrestavkaPoChybe(obal, 10s), 300s);
  EXPECT_EQ(trvanieTextom(PrestavkaPoChybe(obal, 10s)), "5 min");
}

TEST_F(Yeastar, MissingSettingsAreNamedBeforeAnyRequest) {
  struct Pripad {
    std::function<void(Config&)> zmen;
    std::string chyba;
  };
  const Pripad pripady[] = {
      {[](Config& c) { c.Yeastar.Host = "  "; }, "nie je zadaná adresa ústredne Yeastar"},
      {[](Config& c) { c.Yeastar.ClientID = ""; },
       "chýba Client ID alebo Client Secret (vytvoria sa v ústredni v časti Integrácie → API)"},
      {[](Config& c) { c.Yeastar.ClientSecret = ""; },
       "chýba Client ID alebo Client Secret (vytvoria sa v ústredni v časti Integrácie → API)"},
  };
  for (const auto& p : pripady) {
    Config c = Nastavenie(sim.Port());
    p.zmen(c);
    auto k = NewYeastarCollector(c);
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().text(), p.chyba);
  }
  Config c = Nastavenie(sim.Port());
  c.Yeastar.ClientSecret = "dpapi:" + std::string("AAAA");
  auto k = NewYeastarCollector(c);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text().rfind("heslo k API sa nepodarilo dešifrovať: ", 0), 0u) << k.error().text();
  EXPECT_TRUE(sim.Ziadosti("/get_token").empty());
}

TEST_F(Yeastar, AProtectedSecretIsDecryptedForTheLogin) {
  Config c = Nastavenie(sim.Port());
  auto chranene = EncryptSecret("tajne");
  ASSERT_TRUE(chranene);
  c.Yeastar.ClientSecret = *chranene;
  ASSERT_TRUE(Kolektor(c));
  EXPECT_EQ(sim.Ziadosti("/get_token").at(0)["body"], R"({"password":"tajne","username":"brevlin"})");
}

TEST_F(Yeastar, ARedirectIsNotFollowedAndItsTargetIsNamedWithoutTheQuery) {
  sim.Nastav({{"presmeruj",
               {{"/openapi/v1.0/get_token",
                 {{"status", 307}, {"location", "https://127.0.0.1:8443/openapi/v1.0/get_token?x=1"}}}}}});
  auto k = NewYeastarCollector(Nastavenie(sim.Port()));
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(),
            "prihlásenie do Yeastar zlyhalo: ústredňa presmerovala požiadavku (HTTP 307) na "
            "\"https://127.0.0.1:8443/openapi/v1.0/get_token\" - skontrolujte v nastavení pripojenia adresu, port a "
            "voľbu HTTPS");
  EXPECT_EQ(sim.Ziadosti().size(), 1u);

  sim.Nastav({{"presmeruj", json::object()}});
  auto kk = Kolektor();
  ASSERT_TRUE(kk);
  sim.Nastav(
      {{"presmeruj",
        {{"/openapi/v1.0/cdr/search",
          {{"status", 301}, {"location", "https://127.0.0.1:8443/openapi/v1.0/cdr/search?access_token=tok1"}}}}}});
  auto f = kk->Fetch(Cas::Lokalny(kZaciatok));
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text().find("access_token"), std::string::npos) << f.error().text();
  EXPECT_NE(f.error().text().find("(HTTP 301) na \"https://127.0.0.1:8443/openapi/v1.0/cdr/search\""),
            std::string::npos)
      << f.error().text();
}

TEST_F(Yeastar, TheSearchAsksForThePartsQueryAndReadsFullPagesOnly) {
  struct Pripad {
    int zaznamov;
    std::size_t stran;
  };
  for (const Pripad& p : {Pripad{999, 1}, Pripad{1000, 2}, Pripad{1001, 2}, Pripad{0, 1}}) {
    sim.Nastav({{"cdr", Zaznamy(0, p.zaznamov)}});
    sim.Zabudni();
    auto k = Kolektor();
    ASSERT_TRUE(k);
    auto h = k->Fetch(Cas::Lokalny(kZaciatok - 60));
    ASSERT_TRUE(h) << h.error().text();
    EXPECT_EQ(h->size(), static_cast<std::size_t>(p.zaznamov));
    EXPECT_FALSE(k->PoslednyOrezany()) << p.zaznamov;
    auto hladania = sim.Ziadosti("/cdr/search");
    ASSERT_EQ(hladania.size(), p.stran) << p.zaznamov;
    std::string token = hladania[0]["query"]["access_token"];
    EXPECT_EQ(hladania.back()["raw_query"],
              "access_token=" + EscapeDotazu(token) + "&end_time=" + std::to_string(kZaciatok + 3600) +
                  "&order_by=asc&page=" + std::to_string(p.stran) +
                  "&page_size=1000&sort_by=time&start_time=" + std::to_string(kZaciatok - 60));
    EXPECT_EQ(hladania.back()["headers"]["user-agent"], std::string("Brevlin/") + kVerzia);
  }
  // The simulator's tokens hold "/" and "+", which travel escaped.
  EXPECT_NE(sim.Ziadosti("/cdr/search").at(0)["raw_query"].get<std::string>().find("%2Fb%2Bc"), std::string::npos);
}

TEST_F(Yeastar, TheSearchWindowIsSentInUnixSecondsAndBoundsTheRecords) {
  // The API takes the window's bounds as Unix seconds or in the PBX's
  // display format; the simulator returns only what lies within them.
  json cdr = Zaznamy(-2, 1);           // before since
  cdr.push_back(Zaznamy(-1, 1)[0]);    // at since
  cdr.push_back(Zaznamy(3600, 1)[0]);  // an hour after now: the end
  cdr.push_back(Zaznamy(3601, 1)[0]);  // after it
  sim.Nastav({{"cdr", cdr}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::Lokalny(kZaciatok - 1));
  ASSERT_TRUE(h) << h.error().text();
  ASSERT_EQ(h->size(), 2u);
  EXPECT_EQ((*h)[0].Start.Unix(), kZaciatok - 1);
  EXPECT_EQ((*h)[1].Start.Unix(), kZaciatok + 3600);
  auto q = sim.Ziadosti("/cdr/search").at(0)["query"];
  EXPECT_EQ(q["start_time"], std::to_string(kZaciatok - 1));
  EXPECT_EQ(q["end_time"], std::to_string(kZaciatok + 3600));
}

TEST_F(Yeastar, AFetchStopsAtTheHundredthPage) {
  sim.Nastav({{"generuj", {{"pocet", 100500}, {"od", kZaciatok}, {"maly", true}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::Lokalny(kZaciatok));
  ASSERT_TRUE(h) << h.error().text();
  EXPECT_EQ(h->size(), 100000u);
  EXPECT_TRUE(k->PoslednyOrezany());  // the rest follows the newest record
  EXPECT_EQ(sim.Ziadosti("/cdr/search").size(), 100u);
  EXPECT_EQ(h->back().UniqueID, "yeastar:g99999:" + std::to_string(kZaciatok + 99999) + ":0");
}

TEST_F(Yeastar, AnErrorOnAnyPageGivesNoCallsAtAll) {
  struct Pripad {
    json chyba;
    std::string text;
  };
  const Pripad pripady[] = {
      {{{"page", 3}, {"body", {{"errcode", 10003}, {"errmsg", "PARAMETER ERROR"}}}},
       "Yeastar odmietol požiadavku: PARAMETER ERROR (kód 10003)"},
      {{{"page", 3}, {"status", 500}, {"raw", "Internal error"}},
       "ústredňa odpovedala neočakávane (HTTP 500): Internal error"},
      {{{"page", 3}, {"body", {{"errcode", 0}, {"data", {{"id", 1}}}}}},
       "ústredňa odpovedala neočakávane (HTTP 200): {\"data\": {\"id\": 1}, \"errcode\": 0}"},
  };
  for (const auto& p : pripady) {
    sim.Nastav({{"cdr", Zaznamy(0, 3500)}, {"strana_chyba", p.chyba}});
    sim.Zabudni();
    auto k = Kolektor();
    ASSERT_TRUE(k);
    auto h = k->Fetch(Cas::Lokalny(kZaciatok));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().text(), p.text);
    EXPECT_EQ(sim.Ziadosti("/cdr/search").size(), 3u);
  }
}

TEST_F(Yeastar, TheSampleRecordsBecomeTheirCalls) {
  sim.Nastav({{"cdr", json::parse(test::Precitaj(test::PriecinokTestov() + "/pbx/yeastar_cdr.json"))}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto h = k->Fetch(Cas::Lokalny(0));
  ASSERT_TRUE(h) << h.error().text();
  ASSERT_EQ(h->size(), 5u);
  struct Ocakavany {
    std::string uniqueID, linkedID, smer, ext, src, dst, trunk, stav;
    std::int64_t duration, billsec;
    Cas start;
  };
  auto lok = [](int rok, int mes, int den, int hod, int min, int sek) {
    return Cas::ZLokalnehoDatumu(Datum{rok, mes, den, hod, min, sek});
  };
  const Ocakavany o[] = {
      {"yeastar:1651057476.362:1651079076:21", "yeastar:1651057476.362", "internal", "2005", "2005", "2002", "",
       "ANSWERED", 24, 21, Cas::Lokalny(1651079076)},
      {"yeastar:2:" + std::to_string(lok(2019, 1, 13, 23, 9, 2).Unix()) + ":3", "yeastar:1547392142.330", "out", "1005",
       "1005", "9283737733", "SPS-6-36", "ANSWERED", 6, 3, lok(2019, 1, 13, 23, 9, 2)},
      {"yeastar:1589959139.2135:" + std::to_string(lok(2020, 5, 20, 10, 18, 59).Unix()) + ":4",
       "yeastar:1589959139.2135", "in", "102", "0905123456", "102", "O2-SIP", "ANSWERED", 10, 4,
       lok(2020, 5, 20, 10, 18, 59)},
      {"yeastar:1589958787.2118:" + std::to_string(lok(2020, 5, 20, 10, 13, 7).Unix()) + ":0",
       "yeastar:1589958787.2118", "out", "106", "106", "16101", "SPS-6-36", "NO ANSWER", 10, 0,
       lok(2020, 5, 20, 10, 13, 7)},
      {"yeastar:1589958682.2101:" + std::to_string(lok(2020, 5, 20, 10, 11, 22).Unix()) + ":0",
       "yeastar:1589958682.2101", "internal", "106", "106", "102", "", "ANSWERED", 10, 0, lok(2020, 5, 20, 10, 11, 22)},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    const Call& c = (*h)[i];
    EXPECT_EQ(c.UniqueID, o[i].uniqueID) << i;
    EXPECT_EQ(c.LinkedID, o[i].linkedID) << i;
    EXPECT_EQ(c.Direction, o[i].smer) << i;
    EXPECT_EQ(c.Ext, o[i].ext) << i;
    EXPECT_EQ(c.Src, o[i].src) << i;
    EXPECT_EQ(c.Dst, o[i].dst) << i;
    EXPECT_EQ(c.Trunk, o[i].trunk) << i;
    EXPECT_EQ(c.Status, o[i].stav) << i;
    EXPECT_EQ(c.Duration, o[i].duration) << i;
    EXPECT_EQ(c.BillSec, o[i].billsec) << i;
    EXPECT_EQ(c.Start.Unix(), o[i].start.Unix()) << i;
  }
}

TEST_F(Yeastar, RequestErrorsNameThePathAndNeverTheToken) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  struct Pripad {
    const char* cesta;
    json odpoved;
    std::function<Hotovo(YeastarCollector&)> volanie;
    std::string chyba;
  };
  auto zoznam = [](YeastarCollector& y) -> Hotovo {
    auto r = y.ListExtensions();
    if (!r) return Zlyhanie(r.error());
    return {};
  };
  auto blok = [](YeastarCollector& y) { return y.NastavBlokovanie(7, true); };
  const Pripad pripady[] = {
      {"/extension/list",
       {{"status", 404}, {"raw", "<html><title>404 Not Found</title></html>"}},
       zoznam,
       "ústredňa nepozná rozhranie /extension/list. Brevlin podporuje Yeastar P-Series (OpenAPI); staršie S-Series "
       "majú iné API - napíšte na podpora@brevlin.sk"},
      {"/extension/list",
       {{"body", {{"errcode", 10005}, {"errmsg", "NO PERMISSION"}}}},
       zoznam,
       "Yeastar odmietol požiadavku /extension/list: NO PERMISSION (kód 10005)"},
      {"/extension/list", {{"status", 200}, {"raw", "   "}}, zoznam, "ústredňa odpovedala neočakávane (HTTP 200): "},
      // A reply that echoes the request does not carry the token into the message.
      {"/extension/list",
       {{"status", 400},
        {"raw",
         "<html><title>Bad request: GET /openapi/v1.0/extension/list?access_token=tok1-a%2Fb%2Bc&page=1"
         "</title></html>"}},
       zoznam,
       "ústredňa odpovedala neočakávane (HTTP 400): Bad request: GET "
       "/openapi/v1.0/extension/list?access_token=***&page=1"},
      {"/extension/list",
       {{"body", {{"errcode", 10004}, {"errmsg", "TOKEN tok1-a/b+c EXPIRED"}}}},
       zoznam,
       "Yeastar odmietol požiadavku /extension/list: TOKEN *** EXPIRED (kód 10004)"},
      {"/extension/update",
       {{"body", {{"errcode", 30005}, {"errmsg", "EXTENSION IS IN USE"}}}},
       blok,
       "Yeastar odmietol požiadavku /extension/update: EXTENSION IS IN USE (kód 30005)"},
      {"/extension/update",
       {{"status", 502}, {"raw", "<p>Bad <b>gateway</b></p>"}},
       blok,
       "ústredňa odpovedala neočakávane (HTTP 502): Bad gateway"},
  };
  for (const auto& p : pripady) {
    sim.Nastav({{"odpovede", {{p.cesta, p.odpoved}}}});
    auto r = p.volanie(*k);
    ASSERT_FALSE(r) << p.cesta;
    EXPECT_EQ(r.error().text(), p.chyba);
  }
}

TEST_F(Yeastar, AnAnswerBeyondItsBoundSaysItWasTooLarge) {
  // 33 MiB from the simulator can take longer than the usual limit on a
  // loaded machine; only the size bound may end these requests.
  auto k = Kolektor(Nastavenie(sim.Port()), 600s);
  ASSERT_TRUE(k);
  // Blanks give no readable text at all: only the size says what came back.
  const json blanky = {{"status", 200}, {"raw", std::string(1024, ' ')}, {"krat", 33 * 1024}};
  sim.Nastav({{"odpovede", {{"/cdr/search", blanky}}}});
  auto h = k->Fetch(Cas::Lokalny(kZaciatok));
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().text(), "ústredňa odpovedala neočakávane (HTTP 200): odpoveď je dlhšia ako 32 MiB");
  sim.Nastav({{"odpovede", {{"/extension/list", blanky}}}});
  auto z = k->ListExtensions();
  ASSERT_FALSE(z);
  EXPECT_EQ(z.error().text(), "ústredňa odpovedala neočakávane (HTTP 200): odpoveď je dlhšia ako 32 MiB");
}

TEST_F(Yeastar, TransportErrorsUseTheCanonicalPhrasesWithoutQueryOrToken) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  // The PBX stops answering searches: the request's own time-out ends it.
  {
    MoznostiYeastar m;
    m.limit = 2s;
    auto kratky = NewYeastarCollector(Nastavenie(sim.Port()), m);
    ASSERT_TRUE(kratky);
    sim.Nastav({{"visi", {"/openapi/v1.0/cdr/search"}}});
    auto h = (*kratky)->Fetch(Cas::Lokalny(kZaciatok));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().text(), "načítanie hovorov z Yeastar zlyhalo: GET http://127.0.0.1:" +
                                    std::to_string(sim.Port()) + "/openapi/v1.0/cdr/search: i/o timeout");
    sim.Nastav({{"visi", json::array()}});
  }
  int zavrety = test::ZatvorenyPort();
  auto prihlasenie = NewYeastarCollector(Nastavenie(zavrety));
  ASSERT_FALSE(prihlasenie);
  EXPECT_EQ(prihlasenie.error().text(), "pripojenie na Yeastar zlyhalo: POST http://127.0.0.1:" +
                                            std::to_string(zavrety) + "/openapi/v1.0/get_token: connection refused");
  Config nikde = Nastavenie(8088);
  nikde.Yeastar.Host = "pbx.brevlin-test.invalid";
  auto meno = NewYeastarCollector(nikde);
  ASSERT_FALSE(meno);
  EXPECT_EQ(meno.error().text(),
            "pripojenie na Yeastar zlyhalo: POST http://pbx.brevlin-test.invalid:8088/openapi/v1.0/get_token: no such "
            "host");
  for (const std::string& t : {prihlasenie.error().text(), meno.error().text()}) {
    EXPECT_EQ(t.find("access_token"), std::string::npos);
  }
  for (const auto& riadok : log.Riadky()) EXPECT_EQ(riadok.find("access_token"), std::string::npos) << riadok;
}

TEST_F(Yeastar, HttpsAndPlainHttpMixedUpSayWhichSwitchToTurn) {
  test::DocasnyPriecinok dir;
  ASSERT_TRUE(test::CertifikatPreLoopback(dir / "cert.pem", dir / "key.pem"));
  SimulatorYeastar tls(dir / "cert.pem", dir / "key.pem");
  ASSERT_TRUE(tls.Bezi());

  // HTTPS set, the PBX speaks plain HTTP.
  Config c = Nastavenie(sim.Port());
  c.Yeastar.UseHTTPS = true;
  auto k = NewYeastarCollector(c);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(),
            "pripojenie na Yeastar zlyhalo: ústredňa na tomto porte hovorí obyčajným HTTP – vypnite voľbu HTTPS v "
            "nastavení pripojenia");
  // Plain HTTP set, the PBX's web server wants HTTPS.
  k = NewYeastarCollector(Nastavenie(tls.Port()));
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error().text(),
            "ústredňa odpovedala neočakávane (HTTP 400): ústredňa na tomto porte očakáva HTTPS – zapnite voľbu HTTPS v "
            "nastavení pripojenia");

  // HTTPS both ways: the certificate is checked unless insecure_tls says not to.
  c = Nastavenie(tls.Port());
  c.Yeastar.UseHTTPS = true;
  k = NewYeastarCollector(c);
  ASSERT_FALSE(k);
  EXPECT_NE(k.error().text().find("/openapi/v1.0/get_token: certificate verify failed: "), std::string::npos)
      << k.error().text();
  MoznostiYeastar m;
  m.caSubor = dir / "cert.pem";
  k = NewYeastarCollector(c, m);
  ASSERT_TRUE(k) << k.error().text();
  EXPECT_TRUE((*k)->Fetch(Cas::Lokalny(kZaciatok)));
  c.Yeastar.InsecureTLS = true;
  for (int i = 0; i < 2; ++i) {
    k = NewYeastarCollector(c);
    ASSERT_TRUE(k) << k.error().text();
  }
  EXPECT_EQ(log.Pocet("UPOZORNENIE: Yeastar: certifikat ustredne 127.0.0.1:" + std::to_string(tls.Port()) +
                      " sa neoveruje (insecure_tls)"),
            1);
  EXPECT_EQ(log.Pocet("nesifrovane"), 0);
}

TEST_F(Yeastar, TheSecretOverPlainHttpToAnotherComputerIsWarnedAboutOnce) {
  // The warning is once per process: this host is this test's own.
  Config c = Nastavenie(8088);
  c.Yeastar.Host = "varovanie.brevlin-test.invalid";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(NewYeastarCollector(c));
  EXPECT_EQ(
      log.Pocet("UPOZORNENIE: Yeastar: Client Secret ide na varovanie.brevlin-test.invalid:8088 nesifrovane (HTTP)"),
      1);
  c.Yeastar.Port = 8089;
  EXPECT_FALSE(NewYeastarCollector(c));
  EXPECT_EQ(log.Pocet("nesifrovane (HTTP)"), 2);
}

TEST_F(Yeastar, TheIdLookupSearchesPagesUpToTheFiftieth) {
  json klapky = json::array();
  for (int i = 0; i < 5100; ++i) klapky.push_back({{"id", 1000 + i}, {"number", std::to_string(1000 + i)}});
  klapky[150] = {{"id", 12}, {"number", ""}, {"ext_number", 205}};
  klapky[4999]["number"] = "5999";
  klapky[5050]["number"] = "6050";
  sim.Nastav({{"klapky", klapky}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  struct Pripad {
    const char* ext;
    std::optional<int> id;
    std::size_t stran;
    const char* chyba;
  };
  const Pripad pripady[] = {
      {"205", 12, 2, ""},
      {"5999", 5999, 50, ""},
      {"6050", std::nullopt, 50, "klapka 6050 sa na ústredni nenašla"},
      {"20", std::nullopt, 50, "klapka 20 sa na ústredni nenašla"},
  };
  for (const auto& p : pripady) {
    sim.Zabudni();
    auto s = k->StavKlapky(p.ext);
    auto zoznamy = sim.Ziadosti("/extension/list");
    EXPECT_EQ(zoznamy.size(), p.stran) << p.ext;
    EXPECT_EQ(zoznamy.at(0)["query"]["page_size"], "100");
    if (p.id) {
      ASSERT_TRUE(s) << s.error().text();
      EXPECT_EQ(s->id, *p.id);
      EXPECT_EQ(sim.Ziadosti("/extension/get").at(0)["query"]["id"], std::to_string(*p.id));
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().text(), p.chyba);
    }
  }
}

TEST_F(Yeastar, AnIdThatIsNoWholeNumberIsRefused) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  struct Pripad {
    json id;
    std::string chyba;
  };
  const Pripad pripady[] = {
      {12.5, "klapka 201 má nečíselné id \"12.5\""},
      {"12.5", "klapka 201 má nečíselné id \"12.5\""},
      {"12a", "zoznam klapiek sa nepodarilo prečítať: \"id\" \"12a\" nie je cislo"},
  };
  for (const auto& p : pripady) {
    sim.Nastav({{"klapky", {{{"id", 3}, {"number", "200"}}, {{"id", p.id}, {"number", "201"}}}}});
    auto s = k->StavKlapky("201");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), p.chyba);
  }
}

TEST_F(Yeastar, BlockingSendsTheExactBodyAndTheStateReadsBack) {
  sim.Nastav({{"klapky", {{{"id", 7}, {"number", "201"}, {"disable_outb_call", 0}, {"caller_id_name", "Jana"}}}}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto s = k->StavKlapky("201");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->id, 7);
  EXPECT_FALSE(s->zablokovana);

  for (bool zablokovat : {true, false, true}) {
    sim.Zabudni();
    ASSERT_TRUE(k->NastavBlokovanie(7, zablokovat));
    auto upravy = sim.Ziadosti("/extension/update");
    ASSERT_EQ(upravy.size(), 1u);
    EXPECT_EQ(upravy[0]["body"],
              zablokovat ? R"({"disable_outb_call":1,"id":7})" : R"({"disable_outb_call":0,"id":7})");
    EXPECT_EQ(upravy[0]["headers"]["content-type"], "application/json");
    EXPECT_NE(upravy[0]["query"]["access_token"], "");
    EXPECT_EQ(sim.Klapky()[0]["disable_outb_call"], zablokovat ? 1 : 0);
    EXPECT_EQ(sim.Klapky()[0]["caller_id_name"], "Jana");
    EXPECT_EQ(k->StavKlapky("201")->zablokovana, zablokovat);
  }

  // The PBX decides by "errcode", whatever the status.
  sim.Nastav(
      {{"odpovede", {{"/extension/update", {{"status", 500}, {"body", {{"errcode", 0}, {"errmsg", "SUCCESS"}}}}}}}});
  EXPECT_TRUE(k->NastavBlokovanie(7, false));
}

TEST_F(Yeastar, TheBlockedStateIsOneAsNumberOrText) {
  auto k = Kolektor();
  ASSERT_TRUE(k);
  const std::pair<json, bool> pripady[] = {{1, true}, {"1", true}, {0, false}, {"", false}, {nullptr, false}};
  for (const auto& [hodnota, blok] : pripady) {
    json klapka = {{"id", 9}, {"number", "209"}};
    if (!hodnota.is_null()) klapka["disable_outb_call"] = hodnota;
    sim.Nastav({{"klapky", {klapka}}});
    auto s = k->StavKlapky("209");
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->zablokovana, blok) << hodnota.dump();
  }
  sim.Nastav({{"odpovede", {{"/extension/get", {{"body", {{"errcode", 0}, {"data", json::array()}}}}}}}});
  auto s = k->StavKlapky("209");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "stav klapky 209 sa nepodarilo prečítať: \"data\" nie je objekt");
}

TEST_F(Yeastar, TrunksComeFromTheListWithTheirUseMostOutgoingFirst) {
  json linky = {{{"name", "Idle"}}, {{"trunk_id", 3}}, {{"name", "SIP-O2"}}, {{"username", ""}}};
  json cdr = Zaznamy(0, 3);  // out on SIP-O2
  cdr.push_back({{"uid", "i1"},
                 {"timestamp", kZaciatok + 50},
                 {"call_type", "Inbound"},
                 {"src_trunk", "3"},
                 {"call_from_number", "0903111222"},
                 {"call_to_number", "201"}});
  cdr.push_back({{"uid", "x1"},
                 {"timestamp", kZaciatok + 60},
                 {"call_type", "Outbound"},
                 {"dst_trunk", "GSM"},
                 {"call_from_number", "202"},
                 {"call_to_number", "0903111222"}});
  sim.Nastav({{"linky", linky}, {"cdr", cdr}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto t = k->ListTrunks(Cas::Lokalny(kZaciatok - 60));
  ASSERT_TRUE(t) << t.error().text();
  ASSERT_EQ(t->size(), 4u);
  EXPECT_EQ((*t)[0].Name, "SIP-O2");
  EXPECT_EQ((*t)[0].Out, 3);
  EXPECT_EQ((*t)[0].LastSeen.Unix(), kZaciatok + 2);
  EXPECT_EQ((*t)[1].Name, "GSM");
  EXPECT_EQ((*t)[1].Out, 1);
  EXPECT_EQ((*t)[2].Name, "Idle");
  EXPECT_EQ((*t)[3].Name, "3");
  EXPECT_EQ((*t)[3].In, 1);
  EXPECT_EQ(sim.Ziadosti("/trunk/list").at(0)["query"]["page_size"], "200");

  // Without the calls the listed trunks stay at zero.
  sim.Nastav({{"strana_chyba", {{"page", 1}, {"status", 500}, {"raw", "x"}}}});
  t = k->ListTrunks(Cas::Lokalny(kZaciatok - 60));
  ASSERT_TRUE(t) << t.error().text();
  ASSERT_EQ(t->size(), 3u);
  for (const TrunkStat& s : *t) EXPECT_EQ(s.Out + s.In, 0) << s.Name;

  sim.Nastav({{"odpovede", {{"/trunk/list", {{"body", {{"errcode", 0}, {"data", "x"}}}}}}}});
  t = k->ListTrunks(Cas::Lokalny(kZaciatok - 60));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().text(), "zoznam liniek sa nepodarilo prečítať: \"data\" nie je zoznam");
}

TEST_F(Yeastar, ExtensionsAreListedWithTheirNamesAcrossPages) {
  json klapky = json::array();
  for (int i = 0; i < 150; ++i) klapky.push_back({{"id", i}, {"number", std::to_string(300 + i)}});
  klapky[0] = {{"id", 1}, {"number", "201"}, {"caller_id_name", ""}, {"first_name", "Jana"}, {"last_name", "Nova"}};
  klapky[1] = {{"id", 2}, {"ext_number", "202"}, {"last_name", "Kovac"}};
  klapky[2] = {{"id", 3}, {"number", " "}, {"caller_id_name", "Bez cisla"}};
  klapky[3] = {{"id", "x"}, {"number", 204}, {"caller_id_name", " Recepcia "}, {"first_name", "Eva"}};
  sim.Nastav({{"klapky", klapky}});
  auto k = Kolektor();
  ASSERT_TRUE(k);
  auto r = k->ListExtensions();
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->size(), 149u);
  EXPECT_EQ((*r)[0], (ExtNameRow{"201", "Jana Nova", "", 0, ""}));
  EXPECT_EQ((*r)[1], (ExtNameRow{"202", "Kovac", "", 0, ""}));
  EXPECT_EQ((*r)[2], (ExtNameRow{"204", "Recepcia", "", 0, ""}));
  EXPECT_EQ(r->back().Ext, "449");
  EXPECT_EQ(sim.Ziadosti("/extension/list").size(), 2u);

  sim.Nastav({{"odpovede", {{"/extension/list", {{"body", {{"errcode", 0}, {"data", {1, 2}}}}}}}}});
  r = k->ListExtensions();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "zoznam klapiek sa nepodarilo prečítať: prvok v \"data\" nie je objekt");
}

TEST_F(Yeastar, AnUnblockRunsBesideAFetchThatWaitsForThePbx) {
  sim.Nastav(
      {{"klapky", {{{"id", 7}, {"number", "201"}, {"disable_outb_call", 1}}}}, {"visi", {"/openapi/v1.0/cdr/search"}}});
  MoznostiYeastar m;
  m.limit = 20s;
  auto k = NewYeastarCollector(Nastavenie(sim.Port()), m);
  ASSERT_TRUE(k);
  std::atomic<bool> hotovo{false};
  Vysledok<std::vector<Call>> vysledok;
  std::thread fetch([&] {
    vysledok = (*k)->Fetch(Cas::Lokalny(kZaciatok));
    hotovo = true;
  });
  // Once the search is at the PBX, the unblock goes through on its own.
  test::CakajNa([&] { return !sim.Ziadosti("/cdr/search").empty(); }, "the search at the PBX");
  ASSERT_EQ(sim.Ziadosti("/cdr/search").size(), 1u);
  auto s = (*k)->StavKlapky("201");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_TRUE((*k)->NastavBlokovanie(s->id, false));
  EXPECT_EQ(sim.Klapky()[0]["disable_outb_call"], 0);
  EXPECT_FALSE(hotovo.load());
  // Released, the search gets its answer and the fetch ends normally.
  sim.Nastav({{"visi", json::array()}});
  fetch.join();
  EXPECT_TRUE(vysledok) << vysledok.error().text();
}

}  // namespace
}  // namespace brevlin
