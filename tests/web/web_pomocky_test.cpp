// The web's handler helpers without a server: which requests pass as JSON
// posts, the JSON answers and body decoding, the client's address and user,
// foreign origins, audit entries and query parameters.
#include "web/web.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "klient.h"
#include "pomocky.h"
#include "pomocky_logu.h"
#include "store/store.h"

namespace brevlin {
namespace {

using test::ZachytenyLog;
using test::Ziadost;

Poziadavka Ziadost2(std::string metoda, Hlavicky h = {}, std::string adresa = "192.0.2.10:51234") {
  Poziadavka r;
  r.Metoda = std::move(metoda);
  r.Cesta = "/api/x";
  r.Hlavicky_ = std::move(h);
  r.VzdialenaAdresa = std::move(adresa);
  return r;
}

TEST(WebPomocky, OnlyAJsonPostPasses) {
  Prekladac p = NovyPrekladac("en");
  struct Pripad {
    std::string metoda;
    std::optional<std::string> typ;
    int status;  // 0: passes
  } pripady[] = {
      {"POST", std::string("application/json"), 0},
      {"POST", std::string("application/json; charset=utf-8"), 0},
      {"GET", std::string("application/json"), 405},
      {"post", std::string("application/json"), 405},
      {"PUT", std::nullopt, 405},
      {"POST", std::string("text/plain"), 415},
      {"POST", std::string("Application/JSON"), 415},
      {"POST", std::nullopt, 415},
  };
  for (const auto& c : pripady) {
    Hlavicky h;
    if (c.typ) h.emplace_back("Content-Type", *c.typ);
    Odpoved w;
    bool ok = jePost(Ziadost2(c.metoda, h), w, p);
    std::string co = c.metoda + " " + c.typ.value_or("-");
    EXPECT_EQ(ok, c.status == 0) << co;
    if (c.status == 0) continue;
    EXPECT_EQ(w.Status, c.status) << co;
    EXPECT_EQ(w.Hlavicka("Content-Type"), "text/plain; charset=utf-8");
    if (c.status == 405) {
      EXPECT_EQ(w.Hlavicka("Allow"), "POST") << co;
      EXPECT_EQ(w.Telo, "Method not supported\n");
    } else {
      EXPECT_FALSE(w.Hlavicka("Allow")) << co;
      EXPECT_EQ(w.Telo, "Content-Type: application/json expected\n");
    }
  }
}

TEST(WebPomocky, WriteJSONADekodujTelo) {
  Odpoved w;
  writeJSON(w, nlohmann::ordered_json{{"ok", true}, {"text", "<b>&amp;</b>"}, {"zly", std::string("a\xff")}});
  EXPECT_EQ(w.Status, 200);
  EXPECT_EQ(w.Hlavicka("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(w.Telo,
            "{\"ok\":true,\"text\":\"\\u003cb\\u003e\\u0026amp;\\u003c/b\\u003e\",\"zly\":\"a\xEF\xBF\xBD\"}\n");

  Prekladac p = NovyPrekladac("en");
  Poziadavka r = Ziadost2("POST");
  r.Telo = "{\"a\": [1, 2]}";
  Odpoved o;
  auto j = DekodujTelo(r, o, p);
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["a"][1], 2);
  r.Telo = "{\"a\": ";
  j = DekodujTelo(r, o, p);
  EXPECT_FALSE(j);
  EXPECT_EQ(o.Status, 400);
  EXPECT_EQ(o.Telo.rfind("Malformed request: ", 0), 0u) << o.Telo;
  Odpoved v;
  r.Telo.clear();
  r.TeloPrilisVelke = true;
  EXPECT_FALSE(DekodujTelo(r, v, p));
  EXPECT_EQ(v.Status, 400);
  EXPECT_EQ(v.Telo, "Malformed request: telo poziadavky je dlhsie ako 1 MiB\n");
}

TEST(WebPomocky, TheClientsAddressAndTheUser) {
  struct Pripad {
    std::string remote, adresa;
  } adresy[] = {
      {"192.0.2.10:51234", "192.0.2.10"},
      {"[::1]:8088", "::1"},
      {"[fe80::1%eth0]:80", "fe80::1%eth0"},
      {"divne", "divne"},
  };
  for (const auto& a : adresy) EXPECT_EQ(adresaKlienta(Ziadost2("GET", {}, a.remote)), a.adresa) << a.remote;

  auto basic = [](const std::string& udaje) { return Hlavicky{{"Authorization", "Basic " + Base64(udaje)}}; };
  Config bez;
  Config s;
  s.AdminPass = "x";
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET"), bez), "bez prihlásenia (192.0.2.10)");
  // Without a password the name a browser sends is not checked, so not believed.
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET", basic("eva:x")), bez), "bez prihlásenia (192.0.2.10)");
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET", basic("eva:x")), s), "eva");
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET", basic(":x")), s), "?");
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET"), s), "?");
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET", {{"Authorization", "basic " + Base64("jan:y")}}), s), "jan");
  EXPECT_EQ(prihlasenyPouzivatel(Ziadost2("GET", {{"Authorization", "Bearer abc"}}), s), "?");
}

TEST(WebPomocky, AForeignOriginIsRecognised) {
  struct Pripad {
    Hlavicky h;
    bool cudzi;
  } pripady[] = {
      {{{"Host", "localhost:8088"}}, false},
      {{{"Host", "localhost:8088"}, {"Sec-Fetch-Site", "same-origin"}}, false},
      {{{"Host", "localhost:8088"}, {"Sec-Fetch-Site", "None"}}, false},
      {{{"Host", "localhost:8088"}, {"Sec-Fetch-Site", "cross-site"}}, true},
      {{{"Host", "localhost:8088"}, {"Sec-Fetch-Site", "same-site"}}, true},
      {{{"Host", "localhost:8088"}, {"Origin", "http://LOCALHOST:8088"}}, false},
      {{{"Host", "localhost:8088"}, {"Origin", "http://localhost:8089"}}, true},
      {{{"Host", "localhost:8088"}, {"Origin", "http://zly.example"}}, true},
      {{{"Host", "localhost:8088"}, {"Origin", "null"}}, true},
      {{{"Host", "localhost:8088"}, {"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://zly.example"}}, true},
  };
  for (const auto& p : pripady) {
    std::string co;
    for (const auto& [k, v] : p.h) co += k + "=" + v + " ";
    EXPECT_EQ(CudziPovod(Ziadost2("POST", p.h)), p.cudzi) << co;
  }
}

TEST(WebPomocky, AnAuditEntryIsWritten) {
  test::DocasnyPriecinok d;
  auto store = OpenStore(d / "brevlin.db");
  ASSERT_TRUE(store) << store.error().text();
  ZachytenyLog log;
  Config c;
  c.AdminPass = "x";
  Poziadavka r = Ziadost2("POST", {{"Authorization", "Basic " + Base64("eva:x")}});
  zapisAudit(**store, r, c, "sukromie", "maskovat_cislic 3");
  auto zoznam = (*store)->AuditZaznamy(10);
  ASSERT_TRUE(zoznam) << zoznam.error().text();
  ASSERT_EQ(zoznam->size(), 1u);
  const auto& a = (*zoznam)[0];
  EXPECT_EQ(a.Kto, "eva");
  EXPECT_EQ(a.IP, "192.0.2.10");
  EXPECT_EQ(a.Co, "sukromie");
  EXPECT_EQ(a.Detail, "maskovat_cislic 3");
  EXPECT_FALSE(a.Kedy.JeNula());
  EXPECT_TRUE(log.Obsahuje("Nastavenie sukromie zmenene (maskovat_cislic 3), z adresy 192.0.2.10, vykonal \"eva\"\n"));

  // A store that refuses the row: logged, and the change line still comes.
  ASSERT_TRUE((*store)->Close());
  zapisAudit(**store, r, c, "predaj", "zapnute");
  EXPECT_TRUE(log.Obsahuje("UPOZORNENIE: zmenu \"zapnute\" sa nepodarilo zapisat do auditu: "));
  EXPECT_TRUE(log.Obsahuje("Nastavenie predaj zmenene (zapnute), z adresy 192.0.2.10, vykonal \"eva\"\n"));
}
}  // namespace
}  // namespace brevlin

namespace brevlin {
namespace {

TEST(WebPomocky, QueryParametersAreDecoded) {
  Poziadavka r;
  r.Dotaz = "ext=101&od=2026-03-01&ext=102&hladaj=J%C3%A1n+Nov%C3%A1k&prazdny=&bez&zly=%zz&a%3Db=c";
  auto p = r.Parametre();
  EXPECT_EQ(p["ext"], "101");  // the first value of a name
  EXPECT_EQ(p["od"], "2026-03-01");
  EXPECT_EQ(p["hladaj"], "Ján Novák");
  EXPECT_EQ(p.count("prazdny"), 1u);
  EXPECT_EQ(p["prazdny"], "");
  EXPECT_EQ(p.count("bez"), 1u);
  EXPECT_EQ(p.count("zly"), 0u);
  EXPECT_EQ(p["a=b"], "c");
  EXPECT_TRUE(Poziadavka{}.Parametre().empty());
}

}  // namespace
}  // namespace brevlin
