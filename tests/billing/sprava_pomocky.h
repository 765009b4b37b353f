#pragma once
// Reading back what the test SMTP server received: headers (unfolded), the
// parts of a multipart body, base64 bodies and RFC 2047 subjects.

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/retazce.h"

namespace brevlin::test {

struct Cast {
  std::map<std::string, std::string> hlavicky;  // unfolded
  std::string telo;
};

inline Cast RozoberCast(const std::string& t) {
  Cast c;
  std::size_t koniec = t.find("\r\n\r\n");
  std::string hl = t.substr(0, koniec);
  c.telo = koniec == std::string::npos ? "" : t.substr(koniec + 4);
  std::string meno;
  for (const auto& r0 : Rozdel(hl, '\n')) {
    std::string r = KonciNa(r0, "\r") ? r0.substr(0, r0.size() - 1) : r0;
    if (!r.empty() && (r[0] == ' ' || r[0] == '\t')) {
      c.hlavicky[meno] += r;
      continue;
    }
    auto d = r.find(": ");
    meno = r.substr(0, d);
    c.hlavicky[meno] = d == std::string::npos ? "" : r.substr(d + 2);
  }
  return c;
}

// The parts of a multipart body between "--boundary" lines, without the
// CRLF that belongs to the next boundary.
inline std::vector<Cast> Casti(const std::string& telo, const std::string& hranica) {
  std::vector<Cast> o;
  const std::string oddel = "--" + hranica;
  std::size_t i = telo.find(oddel);
  while (i != std::string::npos) {
    i += oddel.size();
    if (telo.compare(i, 2, "--") == 0) break;
    i += 2;  // CRLF after the boundary line
    std::size_t dalsi = telo.find("\r\n" + oddel, i);
    if (dalsi == std::string::npos) break;
    o.push_back(RozoberCast(telo.substr(i, dalsi - i)));
    i = dalsi + 2;
  }
  return o;
}

inline std::string Dekoduj(const std::string& b64) {
  std::string spolu;
  for (const auto& r : Rozdel(b64, '\n')) {
    EXPECT_LE(r.size(), 77u);  // 76 and the CR
    spolu += KonciNa(r, "\r") ? r.substr(0, r.size() - 1) : r;
  }
  auto d = ZBase64(spolu);
  EXPECT_TRUE(d.has_value()) << spolu;
  return d.value_or("");
}

inline std::vector<nlohmann::json> Druhu(const std::vector<nlohmann::json>& u, const std::string& druh) {
  std::vector<nlohmann::json> o;
  for (const auto& x : u) {
    if (x["udalost"] == druh) o.push_back(x);
  }
  return o;
}

// A subject as written: plain text as it is, "=?utf-8?q?...?=" words
// decoded and joined (the blanks between encoded words do not count).
inline std::string DekodujPredmet(const std::string& s) {
  static const std::regex slovo(R"(=\?utf-8\?q\?([^?]*)\?=)");
  if (s.find("=?") == std::string::npos) return s;
  std::string o;
  for (std::sregex_iterator it(s.begin(), s.end(), slovo), end; it != end; ++it) {
    const std::string q = (*it)[1].str();
    for (std::size_t i = 0; i < q.size(); ++i) {
      if (q[i] == '_') {
        o += ' ';
      } else if (q[i] == '=' && i + 2 < q.size()) {
        o += static_cast<char>(std::stoi(q.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        o += q[i];
      }
    }
  }
  return o;
}

// One message as the server recorded it, taken apart.
struct PrijataSprava {
  std::vector<std::string> komu;  // the envelope's recipients
  std::map<std::string, std::string> hlavicky;
  std::string predmet;                                       // decoded
  std::string text;                                          // the plain-text part
  std::vector<std::pair<std::string, std::string>> prilohy;  // file name, decoded content
  std::vector<std::string> typyPriloh;
};

inline PrijataSprava Rozober(const nlohmann::json& zaznam) {
  PrijataSprava s;
  for (const auto& r : zaznam["rcpt_tos"]) s.komu.push_back(r.get<std::string>());
  auto surove = ZBase64(zaznam["data"].get<std::string>());
  EXPECT_TRUE(surove.has_value());
  Cast cela = RozoberCast(surove.value_or(""));
  s.hlavicky = cela.hlavicky;
  s.predmet = DekodujPredmet(cela.hlavicky["Subject"]);
  std::smatch h;
  const std::string typ = cela.hlavicky["Content-Type"];
  if (!std::regex_match(typ, h, std::regex(R"(multipart/mixed; boundary="(brevlin-\d+)\")"))) {
    // The line break in front of the final dot belongs to the transport.
    s.text = KonciNa(cela.telo, "\r\n") ? cela.telo.substr(0, cela.telo.size() - 2) : cela.telo;
    return s;
  }
  auto casti = Casti(cela.telo, h[1].str());
  EXPECT_FALSE(casti.empty());
  if (casti.empty()) return s;
  s.text = casti[0].telo;
  static const std::regex dispozicia(R"(attachment; filename="([^"]*)\")");
  for (std::size_t i = 1; i < casti.size(); ++i) {
    std::smatch m;
    const std::string d = casti[i].hlavicky["Content-Disposition"];
    EXPECT_TRUE(std::regex_match(d, m, dispozicia)) << d;
    s.prilohy.emplace_back(m.size() > 1 ? m[1].str() : "", Dekoduj(casti[i].telo));
    s.typyPriloh.push_back(casti[i].hlavicky["Content-Type"]);
  }
  return s;
}

}  // namespace brevlin::test
