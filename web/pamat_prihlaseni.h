#pragma once
// Logins verified a moment ago. A browser sends its credentials with every
// request, and each check of a hashed password costs 210,000 rounds of
// HMAC-SHA256: remembering a verified login for a few minutes lets a
// signed-in user's requests pass without a check, so that wrong logins from
// many addresses, which fill the few check slots, do not hold them up.
//
// Only a keyed hash of the credentials is kept (HMAC-SHA256 under a random
// key drawn when the process starts), never the credentials themselves; the
// key also covers the configured name and password, so a login remembered
// under another password never matches.

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brevlin {

class PamatPrihlaseni {
public:
  using Okamih = std::chrono::steady_clock::time_point;

  static constexpr std::chrono::minutes kTrvanie{5};  // from the check, not from the last use
  static constexpr std::size_t kMaxZaznamov = 32;

  PamatPrihlaseni();

  using Kluc = std::array<unsigned char, 32>;
  // The key of one login: the configured name and password with what the
  // browser sent. None when the process has no random key (then nothing is
  // remembered and every request is checked).
  std::optional<Kluc> KlucPrihlasenia(std::string_view nastaveneMeno, std::string_view nastaveneHeslo,
                                      std::string_view meno, std::string_view heslo) const;

  // Whether the login was verified less than kTrvanie before `teraz`.
  bool Pozna(const Kluc& k, Okamih teraz);
  // Remembers a verified login; when full, the expired entries go first,
  // then the one verified longest ago.
  void Zapamataj(const Kluc& k, Okamih teraz);
  std::size_t Pocet();

private:
  bool mameKluc_ = false;
  std::array<unsigned char, 32> tajomstvo_{};
  std::mutex mu_;
  std::map<Kluc, Okamih> zaznamy_;  // key -> when it was verified
};

}  // namespace brevlin
