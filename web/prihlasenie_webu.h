#pragma once
// The web login as it stands now: the user name and the password (its hash)
// that the main interface and the wizard ask for. Made from the start-up
// configuration and changed by the wizard's save while the server runs, so
// that a new password (or none) holds from the next request on without a
// restart.

#include <shared_mutex>
#include <string>

namespace brevlin {

class BrzdaPrihlasenia;

class PrihlasenieWebu {
public:
  struct Udaje {
    std::string meno;
    std::string heslo;  // empty: no login is asked for
  };

  PrihlasenieWebu(std::string meno, std::string heslo);

  Udaje Aktualne() const;
  bool SHeslom() const;
  // Sets the login; when it differs from the one in force, the logins that
  // `brzda` remembers are forgotten, so that no request passes on a check
  // made under the old one. Whether it differed.
  bool Nastav(std::string meno, std::string heslo, BrzdaPrihlasenia& brzda);

private:
  mutable std::shared_mutex mu_;
  Udaje udaje_;
};

}  // namespace brevlin
