/*
 * Holds the parsing shared by the PBX sources: durations in ISO 8601, clock and plain-second
 * forms, direction from extension-length numbers, numbers from display text, status names, comma
 * splitting outside quotes, and local date-time forms. trvanieNaSekundy tries IsoTrvanie first and
 * then the clock forms. Every number goes through CeleCislo, CisloTrvania and Ohranic, so a value
 * too big for 64 bits reads as too long rather than unreadable. LokalnyCasVTvare fills a Datum
 * with the Cislice and Znak cursor helpers and checks it with Platny before making a Cas.
 */
#include "pbx/zaznamy.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "base/retazce.h"
#include "store/hovor.h"

namespace brevlin {

namespace {

// A whole number with an optional sign, nothing else; none when it does not
// read or does not fit.
std::optional<std::int64_t> CeleCislo(std::string_view s) {
  // The magnitude is read as uint64 so that "-9223372036854775808" fits. That value maps straight
  // to the int64 minimum, because negating it as int64 would overflow. A lone sign or "--5" gives
  // none.
  bool zaporne = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    zaporne = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (v > kMax + (zaporne ? 1 : 0)) return std::nullopt;
  if (zaporne) return v == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
  return static_cast<std::int64_t>(v);
}

// Only 'a' to 'z' change; other bytes are left as they are.
std::string VelkeAscii(std::string_view s) {
  std::string v(s);
  for (char& c : v) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return v;
}

// A reading held within one second past the longest duration either way.
std::int64_t Ohranic(std::int64_t s) { return std::clamp(s, -kPrilisDlheTrvanie, kPrilisDlheTrvanie); }

// A whole number in a duration, held at the bound: one past 64 bits is too
// long, not unreadable.
std::optional<std::int64_t> CisloTrvania(std::string_view s) {
  // An all-digit value past 64 bits is held at the bound with its sign instead of failing, so a
  // huge negative digit string gives -kPrilisDlheTrvanie, while "12a" gives none.
  if (auto v = CeleCislo(s)) return Ohranic(*v);
  bool zaporne = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (!SamCislice(s)) return std::nullopt;
  return zaporne ? -kPrilisDlheTrvanie : kPrilisDlheTrvanie;
}

}  // namespace

// Days, weeks, hours, minutes and seconds are summed. "PT1M30S" gives 90 and "P1DT2H" gives 86400
// + 7200 = 93600. Letters may be lower case. Years and months are refused, and so is an 'M' before
// 'T'. "PT1.5S" gives 1, because the fraction's digits are skipped.
std::optional<std::int64_t> IsoTrvanie(std::string_view s) {
  if (s.empty() || (s[0] != 'P' && s[0] != 'p')) return std::nullopt;
  s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t spolu = 0;
  bool cas = false, nieco = false;
  while (!s.empty()) {
    if (s[0] == 'T' || s[0] == 't') {
      // A second 'T' is refused, and so is a 'T' with nothing after it.
      if (cas) return std::nullopt;
      cas = true;
      s.remove_prefix(1);
      if (s.empty()) return std::nullopt;
      continue;
    }
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == 0) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + i, v);
    // A number past 64 bits is as much too long as one that fits.
    if (ec == std::errc::result_out_of_range) {
      v = kPrilisDlheTrvanie;
    } else if (ec != std::errc()) {
      return std::nullopt;
    }
    // Each number is held at the bound before it is multiplied.
    v = std::min<std::uint64_t>(v, kPrilisDlheTrvanie);
    std::size_t j = i;
    if (j < s.size() && (s[j] == '.' || s[j] == ',')) {
      ++j;
      std::size_t z = j;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      if (j == z) return std::nullopt;
    }
    // A number with no unit after it is refused, as in "PT5".
    if (j >= s.size()) return std::nullopt;
    // Clearing bit 0x20 turns the lowercase unit letters d, w, h, m and s into their uppercase
    // forms.
    char jednotka = static_cast<char>(s[j] & ~0x20);
    bool zlomok = j != i;
    std::uint64_t nasobok = 0;
    if (!cas && jednotka == 'D')
      nasobok = 86400;
    else if (!cas && jednotka == 'W')
      nasobok = 7 * 86400;
    else if (cas && jednotka == 'H')
      nasobok = 3600;
    else if (cas && jednotka == 'M')
      nasobok = 60;
    else if (cas && jednotka == 'S')
      nasobok = 1;
    // A fraction is only meaningful for seconds here; a "1.5H" is not a
    // form any PBX sends and is refused rather than guessed.
    if (nasobok == 0 || (zlomok && jednotka != 'S')) return std::nullopt;
    // Each part is at most a week's worth of weeks: neither this nor the
    // sum, held at the bound, can wrap.
    spolu = std::min<std::uint64_t>(spolu + v * nasobok, kPrilisDlheTrvanie);
    nieco = true;
    s.remove_prefix(j + 1);
  }
  if (!nieco) return std::nullopt;
  return static_cast<std::int64_t>(spolu);
}

// With extMaxLen 4, "101" is an extension, while "10123" and "10a" are not; an extMaxLen of 0 or
// less makes nothing an extension.
bool isExtension(std::string_view s, int extMaxLen) {
  if (extMaxLen <= 0 || s.empty() || s.size() > static_cast<std::size_t>(extMaxLen)) return false;
  return SamCislice(s);
}

// When both numbers are extensions, the call is internal and counts for its source. When neither
// is, it counts as inbound with an empty extension.
Smer classify(std::string_view src, std::string_view dst, int extMaxLen) {
  bool s = isExtension(src, extMaxLen);
  bool d = isExtension(dst, extMaxLen);
  if (s && d) return {std::string(kInterny), std::string(src)};
  if (s) return {std::string(kOdchadzajuci), std::string(src)};
  if (d) return {std::string(kPrichadzajuci), std::string(dst)};
  return {std::string(kPrichadzajuci), ""};
}

// Returns the first value that is non-empty after trimming, in its trimmed form; when all are
// blank it returns "".
std::string prvyNeprazdny(const std::vector<std::string>& hodnoty) {
  for (const auto& h : hodnoty) {
    auto o = Orez(h);
    if (!o.empty()) return std::string(o);
  }
  return "";
}

// The forms are tried in order: ISO, negative ISO ("-PT5S" gives -5), the apostrophe form, a day
// prefix, then "MM:SS", "H:MM:SS" or plain seconds. Anything unreadable counts 0.
std::int64_t trvanieNaSekundy(std::string_view vstup) {
  std::string_view s = Orez(vstup);
  if (s.empty()) return 0;
  if (auto iso = IsoTrvanie(s)) return *iso;
  if (s[0] == '-' && s.size() > 1 && (s[1] == 'P' || s[1] == 'p')) {
    if (auto iso = IsoTrvanie(s.substr(1))) return -*iso;
  }
  // Some PBXs mark the seconds with an apostrophe: "00:02'14", ring "0'07".
  std::string apostrof;
  // The apostrophe is replaced only when there is exactly one and no ':' follows it. "00:02'14"
  // becomes "00:02:14", which is 134, and "0'07" becomes 7.
  if (auto a = s.find('\''); a != std::string_view::npos && s.find('\'', a + 1) == std::string_view::npos &&
                             s.find(':', a) == std::string_view::npos) {
    apostrof = std::string(s);
    apostrof[a] = ':';
    s = apostrof;
  }

  std::int64_t dni = 0;
  auto bodka = s.find('.');
  // A day prefix is taken only with exactly two colons: "1.02:03:04" gives 86400 + 7384 = 93784.
  // With fewer colons, the '.' stays as a fraction.
  if (bodka != std::string_view::npos && bodka > 0 && std::count(s.begin(), s.end(), ':') == 2) {
    if (auto d = CisloTrvania(s.substr(0, bodka))) {
      dni = *d;
      s = s.substr(bodka + 1);
    }
  }

  std::vector<std::string> casti = Rozdel(s, ':');
  // Fewer than two parts means a plain count of seconds: "125" gives 125, and "2.5" gives 0.
  if (casti.size() < 2) {
    auto v = CisloTrvania(s);
    return v ? *v : 0;
  }
  std::vector<std::int64_t> cisla;
  for (auto& c : casti) {
    std::string_view cast = c;
    // Each part's fraction is dropped, so "01:02.9" gives 62; a part that does not read makes the
    // whole duration 0.
    if (auto b = cast.find('.'); b != std::string_view::npos) cast = cast.substr(0, b);
    auto v = CisloTrvania(Orez(cast));
    if (!v) return 0;
    cisla.push_back(*v);
  }
  std::int64_t h = 0, m = 0, sek = 0;
  // Two parts are minutes and seconds. With three or more, the first three are hours, minutes and
  // seconds and any later parts are ignored.
  if (cisla.size() == 2) {
    m = cisla[0];
    sek = cisla[1];
  } else {
    h = cisla[0];
    m = cisla[1];
    sek = cisla[2];
  }
  // Every part is held at the bound: the products and their sum stay far
  // inside 64 bits.
  return Ohranic(dni * 86400 + h * 3600 + m * 60 + sek);
}

std::string cisloZPopisu(std::string_view vstup) {
  std::string_view s = Orez(vstup);
  // The last '<' paired with the next '>' wins, so "Reception <101>" gives "101". Otherwise the
  // text before the first '(' is used, so "101 (Reception)" gives "101". A '(' at the very start
  // keeps the whole trimmed text.
  auto lt = s.rfind('<');
  if (lt != std::string_view::npos) {
    auto gt = s.find('>', lt + 1);
    if (gt != std::string_view::npos) return std::string(Orez(s.substr(lt + 1, gt - lt - 1)));
  }
  auto z = s.find('(');
  if (z != std::string_view::npos && z > 0) return std::string(Orez(s.substr(0, z)));
  return std::string(s);
}

std::string normalizujStav(std::string_view s) {
  std::string v = VelkeAscii(Orez(s));
  // The comparison is done after trimming and upper-casing. An empty disposition counts as
  // answered, as do ANSWER and VOICEMAIL. Unknown values come back upper-cased, so "transferred"
  // gives "TRANSFERRED".
  if (v.empty() || v == kPrijaty || v == "ANSWER" || v == "VOICEMAIL") return std::string(kPrijaty);
  if (v == "NO ANSWER" || v == "NO_ANSWER" || v == "NOANSWER" || v == "MISSED") return "NO ANSWER";
  if (v == "BUSY") return "BUSY";
  if (v == "FAILED" || v == "FAIL" || v == "CONGESTION") return "FAILED";
  return v;
}

std::vector<std::string> rozdelMimoUvodzoviek(std::string_view s) {
  std::vector<std::string> kusy;
  std::string kus;
  bool vUvodzovkach = false;
  for (char c : s) {
    // The quote characters only toggle the state and stay in the pieces, so a,"b,c",d gives a,
    // "b,c" and d.
    if (c == '"') vUvodzovkach = !vUvodzovkach;
    if (c == ',' && !vUvodzovkach) {
      kusy.push_back(std::move(kus));
      kus.clear();
      continue;
    }
    kus += c;
  }
  // An empty piece in the middle is kept ("a,,b" gives a, "" and b), but a trailing empty piece is
  // dropped, so "a,b," gives a and b, and an empty text gives no pieces.
  if (!kus.empty()) kusy.push_back(std::move(kus));
  return kusy;
}

namespace {

// A fixed number of digits at s[i]; advances i.
bool Cislice(std::string_view s, std::size_t& i, std::size_t najmenej, std::size_t najviac, int& v) {
  std::size_t z = i;
  v = 0;
  while (i < s.size() && i - z < najviac && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return i - z >= najmenej;
}

bool Znak(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// medzi + "H:MM:SS" with an optional fraction, to the end of the text.
bool CasDna(std::string_view s, std::size_t i, char medzi, Datum& d) {
  // The hour takes one or two digits, while minute and second take exactly two. A fraction needs
  // digits after '.', which are discarded. Any text left after the time fails.
  if (!Znak(s, i, medzi)) return false;
  if (!Cislice(s, i, 1, 2, d.hodina) || !Znak(s, i, ':') || !Cislice(s, i, 2, 2, d.minuta) || !Znak(s, i, ':') ||
      !Cislice(s, i, 2, 2, d.sekunda)) {
    return false;
  }
  if (Znak(s, i, '.')) {
    std::size_t z = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == z) return false;
  }
  return i == s.size();
}

bool Platny(const Datum& d) {
  // The day is checked against DniVMesiaci, so February 29 of a non-leap year fails; a second of
  // 60 fails too, and the year is not checked.
  return d.mesiac >= 1 && d.mesiac <= 12 && d.den >= 1 && d.den <= DniVMesiaci(d.rok, d.mesiac) && d.hodina <= 23 &&
         d.minuta <= 59 && d.sekunda <= 59;
}

}  // namespace

std::optional<Cas> LokalnyCasVTvare(std::string_view s, char oddelovac, PoradieDatumu p, char medzi) {
  Datum d;
  std::size_t i = 0;
  int a = 0, b = 0, c = 0;
  // Year-first forms need 4, 2 and 2 digits with `oddelovac` between them; the other forms need 2,
  // 2 and 4.
  if (p == PoradieDatumu::RMD) {
    if (!Cislice(s, i, 4, 4, a) || !Znak(s, i, oddelovac) || !Cislice(s, i, 2, 2, b) || !Znak(s, i, oddelovac) ||
        !Cislice(s, i, 2, 2, c)) {
      return std::nullopt;
    }
    d.rok = a, d.mesiac = b, d.den = c;
  } else {
    if (!Cislice(s, i, 2, 2, a) || !Znak(s, i, oddelovac) || !Cislice(s, i, 2, 2, b) || !Znak(s, i, oddelovac) ||
        !Cislice(s, i, 4, 4, c)) {
      return std::nullopt;
    }
    d.rok = c;
    // For MDR the first number is the month; for DMR it is the day.
    d.mesiac = p == PoradieDatumu::MDR ? a : b;
    d.den = p == PoradieDatumu::MDR ? b : a;
  }
  if (!CasDna(s, i, medzi, d) || !Platny(d)) return std::nullopt;
  return Cas::ZLokalnehoDatumu(d);
}

}  // namespace brevlin
