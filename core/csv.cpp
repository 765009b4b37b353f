#include "core/csv.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/retazce.h"

namespace brevlin {

namespace {

bool JeMedzera(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Walks the text once; `riadok_` and `zaciatokRiadku_` follow every line
// break, also those inside quoted fields, so errors point at the right place.
class Citac {
public:
  Citac(std::string_view t, const NastavenieCSV& n) : t_(t), n_(n) {}

  Vysledok<std::vector<ZaznamCSV>> Citaj() {
    std::vector<ZaznamCSV> zaznamy;
    while (i_ < t_.size()) {
      if (PreskocPrazdnyAleboKomentar()) continue;
      ZaznamCSV z;
      if (auto r = CitajZaznam(z); !r) return Zlyhanie(r.error());
      zaznamy.push_back(std::move(z));
    }
    return zaznamy;
  }

private:
  // At the start of a line: skips it when it is blank or a comment.
  bool PreskocPrazdnyAleboKomentar() {
    std::size_t e = t_.find('\n', i_);
    std::size_t koniec = e == std::string_view::npos ? t_.size() : e;
    bool prazdny = true;
    for (std::size_t k = i_; k < koniec; ++k) {
      if ((t_[k] != ' ' && t_[k] != '\t' && t_[k] != '\r') || t_[k] == n_.oddelovac) {
        prazdny = false;
        break;
      }
    }
    bool komentar = n_.komentar != '\0' && t_[i_] == n_.komentar;
    if (!prazdny && !komentar) return false;
    NovyRiadok(koniec == t_.size() ? koniec : koniec + 1);
    return true;
  }

  void NovyRiadok(std::size_t zaciatok) {
    i_ = zaciatok;
    ++riadok_;
    zaciatokRiadku_ = zaciatok;
  }

  int Stlpec(std::size_t poz) const {
    int s = 1;
    for (std::size_t k = zaciatokRiadku_; k < poz && k < t_.size(); ++k) {
      if ((static_cast<unsigned char>(t_[k]) & 0xC0) != 0x80) ++s;
    }
    return s;
  }

  Chyba ChybaNa(std::size_t poz, std::string_view co) const {
    return Chyba(fmt::format("chyba CSV na riadku {}, stĺpec {}: {}", riadok_, Stlpec(poz), co));
  }

  // One record from the start of a line to its end (a quoted field may take
  // further lines with it).
  Hotovo CitajZaznam(ZaznamCSV& z) {
    for (;;) {
      if (n_.orezUvod) {
        // A blank that is the separator itself stays a separator.
        while (i_ < t_.size() && JeMedzera(t_[i_]) && t_[i_] != n_.oddelovac && !KoniecRiadkuCRLF(i_)) ++i_;
      }
      bool dalsie = false;
      if (i_ < t_.size() && t_[i_] == '"') {
        auto r = CitajVUvodzovkach(z, dalsie);
        if (!r) return r;
      } else {
        auto r = CitajBezUvodzoviek(z, dalsie);
        if (!r) return r;
      }
      if (!dalsie) return {};
    }
  }

  // A CR that ends the line (followed by LF or by the end of the text).
  bool KoniecRiadkuCRLF(std::size_t k) const { return t_[k] == '\r' && (k + 1 == t_.size() || t_[k + 1] == '\n'); }

  // Ends the line at position k (LF, CR LF or the end of the text).
  void UkonciRiadok(std::size_t k) {
    if (k < t_.size() && t_[k] == '\r') ++k;
    if (k < t_.size() && t_[k] == '\n') ++k;
    NovyRiadok(k);
  }

  Hotovo CitajBezUvodzoviek(ZaznamCSV& z, bool& dalsie) {
    std::size_t zac = i_;
    std::size_t k = i_;
    while (k < t_.size() && t_[k] != n_.oddelovac && t_[k] != '\n' && !KoniecRiadkuCRLF(k)) ++k;
    std::string_view pole = t_.substr(zac, k - zac);
    if (auto q = pole.find('"'); q != std::string_view::npos) {
      return Zlyhanie(ChybaNa(zac + q, "úvodzovka v poli bez úvodzoviek"));
    }
    z.emplace_back(pole);
    if (k < t_.size() && t_[k] == n_.oddelovac) {
      i_ = k + 1;
      dalsie = true;
    } else {
      UkonciRiadok(k);
      dalsie = false;
    }
    return {};
  }

  Hotovo CitajVUvodzovkach(ZaznamCSV& z, bool& dalsie) {
    std::size_t otvaracia = i_;
    int riadokOtvaracej = riadok_;
    int stlpecOtvaracej = Stlpec(otvaracia);
    std::string pole;
    std::size_t k = i_ + 1;
    for (;;) {
      if (k >= t_.size()) {
        return Zlyhanie(Chyba(fmt::format("chyba CSV na riadku {}, stĺpec {}: pole v úvodzovkách nie je uzavreté",
                                          riadokOtvaracej, stlpecOtvaracej)));
      }
      char c = t_[k];
      if (c == '"') {
        if (k + 1 < t_.size() && t_[k + 1] == '"') {
          pole += '"';
          k += 2;
          continue;
        }
        std::size_t za = k + 1;
        if (za >= t_.size()) {
          z.push_back(std::move(pole));
          NovyRiadok(za);
          dalsie = false;
          return {};
        }
        if (t_[za] == n_.oddelovac) {
          z.push_back(std::move(pole));
          i_ = za + 1;
          dalsie = true;
          return {};
        }
        if (t_[za] == '\n' || KoniecRiadkuCRLF(za)) {
          z.push_back(std::move(pole));
          UkonciRiadok(za);
          dalsie = false;
          return {};
        }
        return Zlyhanie(ChybaNa(k, "za uzatváracou úvodzovkou smie byť len oddeľovač alebo koniec riadku"));
      }
      if (c == '\n' || (c == '\r' && k + 1 < t_.size() && t_[k + 1] == '\n')) {
        pole += '\n';
        k += c == '\r' ? 2 : 1;
        ++riadok_;
        zaciatokRiadku_ = k;
        continue;
      }
      pole += c;
      ++k;
    }
  }

  std::string_view t_;
  const NastavenieCSV& n_;
  std::size_t i_ = 0;
  int riadok_ = 1;
  std::size_t zaciatokRiadku_ = 0;
};

}  // namespace

std::string_view BezBOM(std::string_view text) {
  if (ZacinaNa(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

[[nodiscard]] Vysledok<std::vector<ZaznamCSV>> CitajCSV(std::string_view text, const NastavenieCSV& nastavenie) {
  Citac c(BezBOM(text), nastavenie);
  return c.Citaj();
}

std::optional<double> parseNum(std::string_view s) {
  s = Orez(s);
  std::string t(s);
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  // The accepted form, checked by hand because from_chars also takes "inf",
  // "nan" and (in hex mode) "0x…": [+-] digits [. digits] [(e|E) [+-] digits].
  std::size_t k = 0;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  std::size_t cislicZac = k;
  std::size_t cislic = 0;
  while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++cislic;
  if (k < t.size() && t[k] == '.') {
    ++k;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++cislic;
  }
  if (cislic == 0) return std::nullopt;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    std::size_t exp = 0;
    while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++exp;
    if (exp == 0) return std::nullopt;
  }
  if (k != t.size()) return std::nullopt;
  double v = 0;
  const char* zac = t.data() + cislicZac;
  auto [p, ec] = std::from_chars(zac, t.data() + t.size(), v, std::chars_format::general);
  // Out of range (too large, or so small that it vanishes) is no usable price.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  if (cislicZac > 0 && t[0] == '-') v = -v;
  return v;
}

std::optional<long long> ParseCele(std::string_view s) {
  s = Orez(s);
  bool zaporne = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    zaporne = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!SamCislice(s)) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (!zaporne && v > kMax) return std::nullopt;
  if (zaporne && v > kMax + 1) return std::nullopt;
  if (zaporne) return v == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(v);
  return static_cast<long long>(v);
}

}  // namespace brevlin
