// The server's reading of a request from bytes: what reaches the handler,
// what the server answers itself, and that neither follows how the bytes
// fall into reads.
#include "web/server/citanie_poziadavky.h"

#include <gtest/gtest.h>

#include <string>

namespace brevlin {
namespace {

const std::string kKusovo = "POST /kus HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";

// The header of a POST with the given Transfer-Encoding.
std::string SKodovanim(const std::string& kodovanie) {
  return "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + kodovanie + "\r\n\r\n";
}

struct Pripad {
  std::string nazov;
  std::string bajty;
  std::size_t maxHlavicka = 1024, maxTelo = 16;
  KoniecCitania koniec = KoniecCitania::Obsluha;
  int status = 0;
  std::string cesta, telo;
  bool prilisVelke = false, ponechat = true;
};

TEST(CitaniePoziadavky, WhatReachesTheHandlerAndWhatTheServerAnswersItself) {
  const Pripad pripady[] = {
      {"get", "GET /a/%7Eb?x=1&y=%20 HTTP/1.1\r\nHost: x\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0, "/a/~b"},
      {"absolutny ciel", "GET http://pbx:8088/c?d HTTP/1.1\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0, "/c"},
      {"http 1.0", "GET / HTTP/1.0\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0, "/", "", false, false},
      {"telo", "POST /p HTTP/1.1\r\nContent-Length: 16\r\n\r\n0123456789abcdef", 1024, 16, KoniecCitania::Obsluha, 0,
       "/p", "0123456789abcdef"},
      {"telo nad limit", "POST /p HTTP/1.1\r\nContent-Length: 17\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0, "/p",
       "", true, false},
      {"kusy nad limit", kKusovo + "11\r\n" + std::string(17, 'k') + "\r\n0\r\n\r\n", 1024, 16, KoniecCitania::Obsluha,
       0, "/kus", "", true, false},
      // Beast (1.81, with assertions on) stopped the program on an empty
      // chunked body that came a byte a read.
      {"prazdne kusy", kKusovo + "0\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0, "/kus"},
      {"kusy", kKusovo + "3;a=\"b\"\r\nabc\r\n0\r\nT: 1\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0, "/kus", "abc"},
      // The request line and the fields each within the limit, the header
      // not: read at once, the parser alone let it pass.
      {"hlavicka nad limit", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 26, 16, KoniecCitania::Odpoved, 431},
      {"hlavicka na limite", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 27, 16, KoniecCitania::Obsluha, 0, "/"},
      // The parser bounds neither a chunk's size line nor the trailer: they
      // end at the header's limit.
      {"dlhy trailer", kKusovo + "1\r\nx\r\n0\r\nT: " + std::string(200, 't') + "\r\n\r\n", 100, 16,
       KoniecCitania::Zatvorenie},
      {"dlha pripona kusu", kKusovo + "1;a=" + std::string(200, 'e') + "\r\nx\r\n0\r\n\r\n", 100, 16,
       KoniecCitania::Zatvorenie},
      {"nie cesta", "GET nie-cesta HTTP/1.1\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"zle percenta", "GET /%zz HTTP/1.1\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"zla hlavicka", "GET / HTTP/1.1\r\nZla hlavicka\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"zla dlzka", "POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"neuplne telo", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n01234", 1024, 16, KoniecCitania::Zatvorenie},
      {"nic", "", 1024, 16, KoniecCitania::Zatvorenie},
      // Only "chunked" alone frames a body; any other coding would leave its
      // bytes to be read as the next request.
      {"xchunked", SKodovanim("xchunked") + "GET /druha HTTP/1.1\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"chunked, identity", SKodovanim("chunked, identity") + "3\r\nabc\r\n0\r\n\r\n", 1024, 16, KoniecCitania::Odpoved,
       400},
      {"identity", SKodovanim("identity") + "GET /druha HTTP/1.1\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"gzip, chunked", SKodovanim("gzip, chunked") + "0\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"chunked dvakrat",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 1024, 16,
       KoniecCitania::Odpoved, 400},
      {"identity a potom chunked",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 1024, 16,
       KoniecCitania::Odpoved, 400},
      {"dlzka a chunked", "POST /p HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 1024,
       16, KoniecCitania::Odpoved, 400},
      {"chunked a dlzka", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 1024,
       16, KoniecCitania::Odpoved, 400},
      {"identity a dlzka", "POST /p HTTP/1.1\r\nTransfer-Encoding: identity\r\nContent-Length: 3\r\n\r\nabc", 1024, 16,
       KoniecCitania::Odpoved, 400},
      {"chunked v http 1.0", "POST /p HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 1024, 16,
       KoniecCitania::Odpoved, 400},
      {"Chunked inou velkostou", SKodovanim("  Chunked") + "3\r\nabc\r\n0\r\n\r\n", 1024, 16, KoniecCitania::Obsluha, 0,
       "/p", "abc"},
      // A malformed body is answered, not dropped in silence.
      {"pretecena dlzka kusu", kKusovo + "10000000000000000\r\nx\r\n0\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
      {"dlzka kusu nie je cislo", kKusovo + "zz\r\nx\r\n0\r\n\r\n", 1024, 16, KoniecCitania::Odpoved, 400},
  };
  for (const Pripad& p : pripady) {
    for (std::size_t kus : {0, 1, 5}) {
      SCOPED_TRACE(p.nazov + ", kus " + std::to_string(kus));
      PrecitanaPoziadavka r = CitajPoziadavku(p.bajty, p.maxHlavicka, p.maxTelo, kus);
      ASSERT_EQ(r.Koniec, p.koniec);
      EXPECT_EQ(r.Status, p.status);
      if (p.koniec != KoniecCitania::Obsluha) continue;
      EXPECT_EQ(r.Ziadost.Cesta, p.cesta);
      EXPECT_EQ(r.Ziadost.Telo, p.telo);
      EXPECT_EQ(r.Ziadost.TeloPrilisVelke, p.prilisVelke);
      EXPECT_EQ(r.Odpoved.Ponechat, p.ponechat);
    }
  }
}

TEST(CitaniePoziadavky, TheNextRequestBeginsBehindTheBytesOfThisOne) {
  std::string prva = "POST /a?b=c HTTP/1.1\r\nContent-Length: 2\r\n\r\nxy";
  std::string druha = "HEAD /h HTTP/1.1\r\nConnection: close\r\n\r\n";
  std::string obe = prva + druha;
  PrecitanaPoziadavka r = CitajPoziadavku(obe, 1024, 16, 7);
  ASSERT_EQ(r.Koniec, KoniecCitania::Obsluha);
  EXPECT_EQ(r.Precitane, prva.size());
  EXPECT_EQ(r.Ziadost.Metoda, "POST");
  EXPECT_EQ(r.Ziadost.Ciel, "/a?b=c");
  EXPECT_EQ(r.Ziadost.Dotaz, "b=c");
  EXPECT_EQ(r.Ziadost.Hlavicka("content-length"), "2");
  EXPECT_EQ(r.Ziadost.Telo, "xy");

  PrecitanaPoziadavka h = CitajPoziadavku(std::string_view(obe).substr(r.Precitane), 1024, 16, 7);
  ASSERT_EQ(h.Koniec, KoniecCitania::Obsluha);
  EXPECT_EQ(h.Precitane, druha.size());
  EXPECT_TRUE(h.Odpoved.Head);
  EXPECT_FALSE(h.Odpoved.Ponechat);
  EXPECT_EQ(h.Odpoved.Verzia, 11u);
}

}  // namespace
}  // namespace brevlin
