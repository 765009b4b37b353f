#include "pbx/smdr_polia.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/retazce.h"
#include "pbx/smdr_citace.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

// Digits held at one past the longest duration, so that no product or sum
// of the parts can wrap however many digits a line sends.
bool Cislice(std::string_view s, std::int64_t& v) {
  if (!SamCislice(s)) return false;
  v = 0;
  for (char c : s) v = std::min<std::int64_t>(v * 10 + (c - '0'), kPrilisDlheTrvanie);
  return true;
}

// The clock forms: up to three parts split at colons, the last one maybe
// split off by an apostrophe; days before a dot in the first of three
// parts; a fraction after the seconds.
std::optional<std::int64_t> HodinovyTvar(std::string_view s) {
  std::vector<std::string_view> casti;
  for (std::size_t od = 0;;) {
    std::size_t k = s.find_first_of(":'", od);
    casti.push_back(s.substr(od, k == std::string_view::npos ? std::string_view::npos : k - od));
    if (k == std::string_view::npos) break;
    // The apostrophe stands before the seconds only.
    if (s[k] == '\'' && s.find_first_of(":'", k + 1) != std::string_view::npos) return std::nullopt;
    od = k + 1;
  }
  if (casti.size() > 3) return std::nullopt;
  if (std::string_view& sekundy = casti.back(); sekundy.find('.') != std::string_view::npos) {
    auto b = sekundy.find('.');
    if (!SamCislice(sekundy.substr(b + 1))) return std::nullopt;
    sekundy = sekundy.substr(0, b);
  }
  std::int64_t dni = 0;
  if (std::string_view& prva = casti.front(); casti.size() == 3) {
    if (auto b = prva.find('.'); b != std::string_view::npos) {
      if (!Cislice(prva.substr(0, b), dni)) return std::nullopt;
      prva = prva.substr(b + 1);
    }
  }
  std::int64_t spolu = 0;
  for (std::size_t i = 0; i < casti.size(); ++i) {
    std::int64_t v = 0;
    if (!Cislice(casti[i], v)) return std::nullopt;
    if (i > 0 && (casti[i].size() > 2 || v > 59)) return std::nullopt;
    spolu = spolu * 60 + v;
  }
  return std::min(dni * 86400 + spolu, kPrilisDlheTrvanie);
}

}  // namespace

std::optional<std::int64_t> SekundySMDR(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s[0] == 'P' || s[0] == 'p') return IsoTrvanie(s);
  return HodinovyTvar(s);
}

std::string PoleCasu(const DruhPola& d, std::string_view hodnota) { return CitaniePoli().Text(d, hodnota); }

void CitaniePoli::Zlyhalo(const DruhPola& d, const char* druh, std::string dovod) {
  if (!chyba_) chyba_ = Chyba{fmt::format("pole:{}:{}", d.meno, druh), std::move(dovod)};
}

std::string CitaniePoli::Text(const DruhPola& d, std::string_view hodnota) {
  if (chyba_) return {};
  std::string_view t = Orez(hodnota);
  if (t.size() > d.najviac) {
    Zlyhalo(d, "dlzka", fmt::format("pole {} ma {} znakov (najviac {})", d.meno, t.size(), d.najviac));
    return {};
  }
  auto riadiaci = std::find_if(t.begin(), t.end(), RiadiaciZnak);
  if (riadiaci != t.end()) {
    Zlyhalo(d, "znak",
            fmt::format("pole {} obsahuje riadiaci znak \\x{:02x}", d.meno, static_cast<unsigned char>(*riadiaci)));
    return {};
  }
  return std::string(t);
}

std::int64_t CitaniePoli::Sekundy(const DruhPola& d, std::string_view hodnota) {
  std::string t = Text(d, hodnota);
  if (t.empty()) return 0;
  if (t[0] == '-') {
    Zlyhalo(d, "zaporne", fmt::format("pole {} je zaporne trvanie {}", d.meno, Citat(t)));
    return 0;
  }
  auto s = SekundySMDR(t);
  if (!s) {
    Zlyhalo(d, "tvar", fmt::format("pole {} nie je citatelne trvanie {}", d.meno, Citat(t)));
    return 0;
  }
  if (*s > kNajdlhsieTrvanie) {
    Zlyhalo(
        d, "dlhe",
        fmt::format("pole {} udava {} - viac ako {} s, co ziadny hovor netrva", d.meno, Citat(t), kNajdlhsieTrvanie));
    return 0;
  }
  return *s;
}

std::int64_t CitaniePoli::Spolu(std::int64_t hovor, std::int64_t zvonenie) {
  if (chyba_) return 0;
  // Each is at most a week here, so the sum cannot wrap.
  std::int64_t s = hovor + zvonenie;
  if (s > kNajdlhsieTrvanie) {
    chyba_ = Chyba{"pole:spolu:dlhe", fmt::format("hovor a zvonenie spolu trvaju {} s - viac ako {} s, co ziadny "
                                                  "hovor netrva",
                                                  s, kNajdlhsieTrvanie)};
    return 0;
  }
  return s;
}

std::optional<OznamCitaca> CitaniePoli::Oznam(std::string_view riadok) const {
  if (!chyba_) return std::nullopt;
  return OznamCitaca{chyba_->kluc, "SMDR: riadok sa nezapisuje ako hovor, lebo " + chyba_->dovod +
                                       ". Riadok je v surovom logu: " + UkazkaRiadku(riadok)};
}

}  // namespace brevlin
