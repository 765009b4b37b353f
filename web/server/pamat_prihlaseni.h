#pragma once
// Logins verified a moment ago. A browser sends its credentials with every
// request, and each check of a hashed password costs 210,000 rounds of
// HMAC-SHA256: remembering a verified login for a few minutes lets a
// signed-in user's requests pass without a check, so that wrong logins from
// many addresses, which fill the few check slots, do not hold them up.
//
// Requests with one login that is not remembered yet (the first page after
// a restart loads many at once) get one check between them: the first
// checks it, the others wait for its outcome instead of each taking a
// place of their own.
//
// Only a keyed hash of the credentials is kept (HMAC-SHA256 under a random
// key drawn when the process starts), never the credentials themselves; the
// key also covers the configured name and password, so a login remembered
// under another password never matches.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brevlin {

class PamatPrihlaseni {
public:
  using Okamih = std::chrono::steady_clock::time_point;

  // From the last use: a login in use stays remembered, one left alone for
  // this long is checked again.
  static constexpr std::chrono::minutes kTrvanie{5};
  static constexpr std::size_t kMaxZaznamov = 32;

  PamatPrihlaseni();

  using Kluc = std::array<unsigned char, 32>;
  // The key of one login: the configured name and password with what the
  // browser sent. None when the process has no random key (then nothing is
  // remembered and every request is checked).
  std::optional<Kluc> KlucPrihlasenia(std::string_view nastaveneMeno, std::string_view nastaveneHeslo,
                                      std::string_view meno, std::string_view heslo) const;

  // Whether the login was used less than kTrvanie before `teraz`; a use
  // that finds it counts as its last use.
  bool Pozna(const Kluc& k, Okamih teraz);
  // Remembers a verified login; when full, the expired entries go first,
  // then the one used longest ago.
  void Zapamataj(const Kluc& k, Okamih teraz);
  std::size_t Pocet();
  // Forgets every remembered login: the next request of each is checked.
  void Zabudni();

  enum class Stav {
    Overene,     // remembered, or verified by the check this request waited for
    Zamietnute,  // the check this request waited for found the login wrong
    Overit,      // no check of the login runs: this request checks it and ends with Skonci
  };
  // For a login that is not remembered: waits while a check of the same
  // login runs, and tells what that check found. The wait lasts one check.
  Stav Zacni(const Kluc& k, const std::function<Okamih()>& hodiny);
  // Ends the check that Zacni gave to this request: true remembers the
  // login, false tells the waiting requests that it is wrong; none (the
  // request was refused before its check) lets one of them check it.
  void Skonci(const Kluc& k, std::optional<bool> dobre, Okamih teraz);
  // Requests waiting for the check of another.
  int Cakajucich();

private:
  bool PoznaBezZamku(const Kluc& k, Okamih teraz);

  struct Beh {
    bool skonceny = false;
    std::optional<bool> dobre;
  };

  bool mameKluc_ = false;
  std::array<unsigned char, 32> tajomstvo_{};
  std::mutex mu_;
  std::map<Kluc, Okamih> zaznamy_;             // key -> its last use
  std::map<Kluc, std::shared_ptr<Beh>> behy_;  // checks running, one per login
  std::condition_variable koniecBehu_;
  int cakajucich_ = 0;
};

}  // namespace brevlin
