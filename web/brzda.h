#pragma once
// The login brake: after the second failed login in a row from one client
// address, every further failure makes that address wait, twice as long each
// time (1 s, 2 s, 4 s ... up to 256 s), until fifteen minutes pass without a
// failure or a login succeeds. Kept in memory only.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brevlin {

class BrzdaPrihlasenia {
public:
  using Hodiny = std::chrono::steady_clock;
  using Okamih = Hodiny::time_point;
  using Trvanie = Hodiny::duration;

  static constexpr int volnePokusy = 3;
  static constexpr std::chrono::minutes zabudnutieBrzdy{15};
  static constexpr std::size_t maxZaznamovBrzdy = 1000;
  static constexpr std::chrono::seconds maxCakanieBrzdy{300};

  // How long the address must still wait; zero when it may try.
  Trvanie Zablokovane(const std::string& adresa, Okamih teraz);
  // Records a failed login; returns the failures in a row, this one included.
  int Zlyhalo(const std::string& adresa, Okamih teraz);
  // Forgets the address after a successful login.
  void Uspech(const std::string& adresa);

  std::size_t PocetZaznamov();

private:
  struct zaznamBrzdy {
    int pokusov = 0;
    Okamih do_{};
    Okamih posledny{};
  };
  static bool Zabudnuty(const zaznamBrzdy& z, Okamih teraz) { return teraz - z.posledny > zabudnutieBrzdy; }

  std::mutex mu_;
  std::map<std::string, zaznamBrzdy> zaznamy_;
};

std::unique_ptr<BrzdaPrihlasenia> NovaBrzdaPrihlasenia();

// The one brake of the process, shared by the main interface and the setup
// wizard, so that failures at either count together.
BrzdaPrihlasenia& brzdaWebu();

}  // namespace brevlin
