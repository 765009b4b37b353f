/*
 * Reads date and time text against a layout written as the reference moment. The constructor
 * splits the layout once into numeric elements and literal text; Citaj then walks those pieces
 * over the input, fills a Datum, settles the twelve-hour clock, checks ranges and returns the
 * local time.
 */
#include "pbx/vzor_casu.h"

#include <array>
#include <utility>

namespace brevlin {

VzorCasu::VzorCasu(std::string_view vzor) {
  // The four-digit year goes first, so that "2006" is not read as "20" and "06".
  static const std::array<std::pair<std::string_view, Prvok>, 9> prvky = {{
      {"2006", Prvok::Rok4},
      {"15", Prvok::Hodina},
      {"03", Prvok::Hodina12},
      {"PM", Prvok::Poludnie},
      {"01", Prvok::Mesiac},
      {"02", Prvok::Den},
      {"04", Prvok::Minuta},
      {"05", Prvok::Sekunda},
      {"06", Prvok::Rok2},
  }};
  // For example "2006/01/02 15:04" becomes Rok4, "/", Mesiac, "/", Den, " ", Hodina, ":", Minuta.
  std::size_t i = 0;
  while (i < vzor.size()) {
    bool nasiel = false;
    for (const auto& [znak, prvok] : prvky) {
      // "PM" in the layout is matched only in upper case.
      if (vzor.substr(i, znak.size()) == znak) {
        kusy_.push_back({prvok, {}});
        i += znak.size();
        nasiel = true;
        break;
      }
    }
    if (nasiel) continue;
    // Consecutive literal characters are merged into one Text piece.
    if (kusy_.empty() || kusy_.back().prvok != Prvok::Text) kusy_.push_back({Prvok::Text, {}});
    kusy_.back().text += vzor[i++];
  }
}

namespace {
bool Cislice(std::string_view s, std::size_t& i, std::size_t n, int& hodnota) {
  // Exactly n digits are required; on failure i is left unmoved.
  if (i + n > s.size()) return false;
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    char c = s[i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  i += n;
  hodnota = v;
  return true;
}

// "AM" or "PM" in either case; true for the afternoon.
bool Poludnie(std::string_view s, std::size_t& i, bool& popoludni) {
  // The second letter is checked first, then the first must be A or P.
  if (i + 2 > s.size() || (s[i + 1] != 'M' && s[i + 1] != 'm')) return false;
  char c = s[i];
  if (c != 'A' && c != 'a' && c != 'P' && c != 'p') return false;
  popoludni = c == 'P' || c == 'p';
  i += 2;
  return true;
}
}  // namespace

std::optional<Cas> VzorCasu::Citaj(std::string_view s) const {
  Datum d;
  std::size_t i = 0;
  // The twelve-hour clock: its hour and half of the day, when the layout has them.
  int hodina12 = -1;
  bool popoludni = false, maPoludnie = false;
  for (const Kus& k : kusy_) {
    if (k.prvok == Prvok::Text) {
      if (s.substr(i, k.text.size()) != k.text) return std::nullopt;
      i += k.text.size();
      continue;
    }
    if (k.prvok == Prvok::Poludnie) {
      if (!Poludnie(s, i, popoludni)) return std::nullopt;
      maPoludnie = true;
      continue;
    }
    int v = 0;
    // Only the four-digit year takes four digits; every other numeric element takes two.
    if (!Cislice(s, i, k.prvok == Prvok::Rok4 ? 4 : 2, v)) return std::nullopt;
    switch (k.prvok) {
      case Prvok::Rok2: d.rok = v <= 68 ? 2000 + v : 1900 + v; break;
      case Prvok::Rok4: d.rok = v; break;
      case Prvok::Mesiac: d.mesiac = v; break;
      case Prvok::Den: d.den = v; break;
      case Prvok::Hodina: d.hodina = v; break;
      case Prvok::Hodina12: hodina12 = v; break;
      case Prvok::Minuta: d.minuta = v; break;
      case Prvok::Sekunda: d.sekunda = v; break;
      case Prvok::Text:
      case Prvok::Poludnie: break;
    }
  }
  // Any input left after the last piece rejects the text.
  if (i != s.size()) return std::nullopt;
  if (hodina12 >= 0) {
    if (hodina12 < 1 || hodina12 > 12) return std::nullopt;
    // 12 AM gives 12 % 12 = 0 (midnight), 3 PM gives 3 + 12 = 15, and 12 PM gives 0 + 12 = 12.
    d.hodina = hodina12 % 12 + (popoludni ? 12 : 0);
  } else if (maPoludnie) {
    // A half of the day beside a 24-hour clock must agree with it.
    if (popoludni != (d.hodina >= 12)) return std::nullopt;
  }
  // The day is checked against its month, so a 30th of February is rejected.
  if (d.rok < 1 || d.mesiac < 1 || d.mesiac > 12 || d.den < 1 || d.den > DniVMesiaci(d.rok, d.mesiac) ||
      d.hodina > 23 || d.minuta > 59 || d.sekunda > 59) {
    return std::nullopt;
  }
  return Cas::ZLokalnehoDatumu(d);
}

}  // namespace brevlin
