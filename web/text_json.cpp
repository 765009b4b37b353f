#include "web/text_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/retazce.h"

namespace brevlin {

namespace {

// The length of the well-formed UTF-8 sequence at `s[i]` (a byte of 0x80 or
// more), 0 when it is not one: the sequences nlohmann writes unchanged.
std::size_t DlzkaUtf8(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  auto pokracovanie = [](unsigned c, unsigned od = 0x80, unsigned po = 0xBF) { return c >= od && c <= po; };
  const unsigned c = b(i);
  if (c >= 0xC2 && c <= 0xDF) return pokracovanie(b(i + 1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned od = c == 0xE0 ? 0xA0 : 0x80, po = c == 0xED ? 0x9F : 0xBF;
    return pokracovanie(b(i + 1), od, po) && pokracovanie(b(i + 2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned od = c == 0xF0 ? 0x90 : 0x80, po = c == 0xF4 ? 0x8F : 0xBF;
    return pokracovanie(b(i + 1), od, po) && pokracovanie(b(i + 2)) && pokracovanie(b(i + 3)) ? 4 : 0;
  }
  return 0;
}

void PridajEscape(std::string& o, unsigned char c) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\b': o += "\\b"; return;
    case '\t': o += "\\t"; return;
    case '\n': o += "\\n"; return;
    case '\f': o += "\\f"; return;
    case '\r': o += "\\r"; return;
    case '"': o += "\\\""; return;
    case '\\': o += "\\\\"; return;
    case '<': o += "\\u003c"; return;
    case '>': o += "\\u003e"; return;
    case '&': o += "\\u0026"; return;
    default: break;
  }
  o += "\\u00";
  o += kHex[c >> 4];
  o += kHex[c & 0xF];
}

bool TrebaEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&'; }

}  // namespace

void PridajTextJSON(std::string& o, std::string_view s) {
  const std::size_t zaciatok = o.size();
  o += '"';
  std::size_t od = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = DlzkaUtf8(s, i);
      if (n == 0) {
        // The replacement of broken sequences is nlohmann's own: its text is the answer's.
        o.resize(zaciatok);
        o += EscapujHtmlZnaky(
            nlohmann::ordered_json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
      }
      i += n;
      continue;
    }
    if (TrebaEscape(c)) {
      o.append(s.substr(od, i - od));
      PridajEscape(o, c);
      od = i + 1;
    }
    ++i;
  }
  o.append(s.substr(od));
  o += '"';
}

void TextJSON::PredHodnotou() {
  if (poKluci_) {
    poKluci_ = false;
  } else if (!prvy_) {
    o_ += ',';
  }
  prvy_ = false;
}

void TextJSON::Objekt() {
  PredHodnotou();
  o_ += '{';
  prvy_ = true;
}

void TextJSON::KoniecObjektu() {
  o_ += '}';
  prvy_ = false;
}

void TextJSON::Pole() {
  PredHodnotou();
  o_ += '[';
  prvy_ = true;
}

void TextJSON::KoniecPola() {
  o_ += ']';
  prvy_ = false;
}

void TextJSON::Kluc(std::string_view kluc) {
  if (!prvy_) o_ += ',';
  prvy_ = false;
  // The program's own keys are plain ASCII: written as they stand.
  if (std::all_of(kluc.begin(), kluc.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && !TrebaEscape(b);
      })) {
    o_ += '"';
    o_.append(kluc);
    o_ += "\":";
  } else {
    PridajTextJSON(o_, kluc);
    o_ += ':';
  }
  poKluci_ = true;
}

void TextJSON::Text(std::string_view s) {
  PredHodnotou();
  PridajTextJSON(o_, s);
}

void TextJSON::Cele(std::int64_t n) {
  PredHodnotou();
  std::array<char, 24> b{};
  auto [kon, chyba] = std::to_chars(b.data(), b.data() + b.size(), n);
  (void)chyba;
  o_.append(b.data(), kon);
}

void TextJSON::Desatinne(double d) {
  PredHodnotou();
  if (!std::isfinite(d)) {
    o_ += "null";
    return;
  }
  // nlohmann's own shortest form ("1.0", "0.1", "1e+21"), as its dump writes it.
  std::array<char, 64> b{};
  char* kon = nlohmann::detail::to_chars(b.data(), b.data() + b.size(), d);
  o_.append(b.data(), kon);
}

void TextJSON::Logicka(bool b) {
  PredHodnotou();
  o_ += b ? "true" : "false";
}

void TextJSON::Null() {
  PredHodnotou();
  o_ += "null";
}

void TextJSON::Hodnota(const nlohmann::ordered_json& v) {
  PredHodnotou();
  o_ += EscapujHtmlZnaky(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void TextJSON::Hotove(std::string_view json) {
  PredHodnotou();
  o_.append(json);
}

void writeJSON(Odpoved& w, TextJSON&& j) {
  w.Status = 200;
  w.Nastav("Content-Type", "application/json; charset=utf-8");
  w.Telo = j.Vezmi();
  w.Telo += '\n';
}

}  // namespace brevlin
