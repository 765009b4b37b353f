#include "web/prihlasenie_webu.h"

#include <mutex>

#include "web/server/brzda.h"

namespace brevlin {

PrihlasenieWebu::PrihlasenieWebu(std::string meno, std::string heslo) : udaje_{std::move(meno), std::move(heslo)} {}

PrihlasenieWebu::Udaje PrihlasenieWebu::Aktualne() const {
  std::shared_lock z(mu_);
  return udaje_;
}

bool PrihlasenieWebu::SHeslom() const {
  std::shared_lock z(mu_);
  return !udaje_.heslo.empty();
}

bool PrihlasenieWebu::Nastav(std::string meno, std::string heslo, BrzdaPrihlasenia& brzda) {
  {
    std::unique_lock z(mu_);
    if (udaje_.meno == meno && udaje_.heslo == heslo) return false;
    udaje_ = {std::move(meno), std::move(heslo)};
  }
  brzda.Pamat().Zabudni();
  return true;
}

}  // namespace brevlin
