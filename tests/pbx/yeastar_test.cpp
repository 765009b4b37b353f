// The Yeastar collector against the API simulator on 127.0.0.1: login and
// token life, the request forms, the errors of its requests and of the
// transport, and the warnings about what travels unchecked.

#include <string>

#include <gtest/gtest.h>

#include "core/secret.h"
#include "pbx/collector.h"
#include "pbx/yeastar.h"
#include "pomocky.h"
#include "verzia.h"
#include "yeastar_pomocky.h"

namespace brevlin::yeastar_test {
namespace {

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

}  // namespace
}  // namespace brevlin::yeastar_test
