#pragma once
// The login brake: after the second failed login in a row from one client
// address, every further failure makes that address wait, twice as long each
// time (1 s, 2 s, 4 s ... up to 256 s), until fifteen minutes pass without a
// failure or a login succeeds. Kept in memory only.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "core/rozpocet_logu.h"
#include "web/server/pamat_prihlaseni.h"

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

  // At most this many password checks run at once, over all addresses, so
  // that wrong logins from many addresses cannot take every core.
  static constexpr int maxSucasnychOvereni = 3;
  // At most this many requests hold a handler for a login at once: running
  // a check, waiting for a check slot or for the checks of their address.
  // A further request with credentials to check is refused at once (429,
  // the server is busy), so that the handlers left serve the signed-in user
  // and the requests without credentials. Well below the web server's
  // handler threads. A request whose login is being checked by another
  // takes no place: it waits for that one check (PamatPrihlaseni::Zacni).
  static constexpr int maxCakajucichOvereni = 8;
  // Lines of failed logins logged one by one per minute; the rest of the
  // minute is summed into one line.
  static constexpr int riadkovLoguZaMinutu = 5;

  // How long the address must still wait; zero when it may try.
  Trvanie Zablokovane(const std::string& adresa, Okamih teraz);
  // Records a failed login; returns the failures in a row, this one included.
  // Ends a check that Vyhrad reserved for the address.
  int Zlyhalo(const std::string& adresa, Okamih teraz);
  // A failed login that needed no check of its own: the same credentials
  // were just found wrong by another request's check. Recorded as Zlyhalo
  // records it (`pokusov` gets the count), after the address's checks still
  // running, as Vyhrad waits for them; when the address must wait, nothing
  // is recorded and the wait is returned, as for any request refused for it.
  Trvanie ZlyhaloBezOverenia(const std::string& adresa, const std::function<Okamih()>& hodiny, int& pokusov);
  // Forgets the address after a successful login; ends a reserved check.
  void Uspech(const std::string& adresa);
  // The same for a login that passed without a check of its own (it was
  // remembered): no reservation to end.
  void UspechBezOverenia(const std::string& adresa);

  // Zablokovane that also reserves the check when it may try (zero). Checks
  // that are still running count as failures to come: an address gets only
  // as many checks at once as it has free failures left (one once the brake
  // has struck), and a further request waits for one of them to end. So
  // logins sent all at once get no more checks than logins sent one after
  // another. A reserved check ends with Zlyhalo or Uspech.
  Trvanie Vyhrad(const std::string& adresa, const std::function<Okamih()>& hodiny);

  // A place for one request with credentials to check; false when
  // maxCakajucichOvereni hold one. A place taken is given back with
  // UvolniMiesto once the request's check is over.
  bool ZaberMiesto();
  void UvolniMiesto();
  int ObsadeneMiesta();

  // Runs one password check once fewer than maxSucasnychOvereni run.
  bool Over(const std::function<bool()>& over);
  // The most checks that ran at once so far, and how many ran in all.
  int NajviacSucasnychOvereni();
  long PocetOvereni();

  // Logins verified a moment ago, shared like the brake by every login.
  PamatPrihlaseni& Pamat() { return pamat_; }

  // Called at the start of every check, in its slot (tests hold checks with it).
  std::function<void()> priOvereni;

  // Whether the failed-login line at `teraz` is logged by itself; when the
  // lines of the previous minute were cut short, `suhrn` gets how many were
  // left out.
  bool ZapisatRiadok(Okamih teraz, int& suhrn);

  std::size_t PocetZaznamov();

private:
  Trvanie ZablokovaneBezZamku(const std::string& adresa, Okamih teraz);
  int ZapocitajBezZamku(const std::string& adresa, Okamih teraz);
  // Whether the address may have one more check (or failure) now: fewer of
  // its checks run than it has free failures left, one at least.
  bool BeziMenejNezSmie(const std::string& adresa) const;
  void UkonciVyhradu(const std::string& adresa);

  struct zaznamBrzdy {
    int pokusov = 0;
    Okamih do_{};
    Okamih posledny{};
  };
  static bool Zabudnuty(const zaznamBrzdy& z, Okamih teraz) { return teraz - z.posledny > zabudnutieBrzdy; }

  std::mutex mu_;
  std::map<std::string, zaznamBrzdy> zaznamy_;
  std::map<std::string, int> vyhradene_;  // checks running per address
  std::condition_variable koniecVyhrady_;

  std::counting_semaphore<maxSucasnychOvereni> overenia_{maxSucasnychOvereni};
  std::mutex muOvereni_;
  int bezi_ = 0, najviac_ = 0;
  long overeni_ = 0;
  int miest_ = 0;

  PamatPrihlaseni pamat_;

  RozpocetLogu riadkyLogu_{riadkovLoguZaMinutu};
};

std::unique_ptr<BrzdaPrihlasenia> NovaBrzdaPrihlasenia();

// The one brake of the process, shared by the main interface and the setup
// wizard, so that failures at either count together.
BrzdaPrihlasenia& brzdaWebu();

}  // namespace brevlin
