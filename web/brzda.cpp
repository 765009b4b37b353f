#include "web/brzda.h"

#include <algorithm>

namespace brevlin {

BrzdaPrihlasenia::Trvanie BrzdaPrihlasenia::Zablokovane(const std::string& adresa, Okamih teraz) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = zaznamy_.find(adresa);
  if (it == zaznamy_.end()) return Trvanie::zero();
  if (Zabudnuty(it->second, teraz)) {
    zaznamy_.erase(it);
    return Trvanie::zero();
  }
  if (teraz < it->second.do_) return it->second.do_ - teraz;
  // The entry stays: the count of failures in a row goes on after the wait.
  return Trvanie::zero();
}

int BrzdaPrihlasenia::Zlyhalo(const std::string& adresa, Okamih teraz) {
  std::lock_guard<std::mutex> g(mu_);
  if (zaznamy_.size() > maxZaznamovBrzdy) {
    std::erase_if(zaznamy_, [&](const auto& p) { return Zabudnuty(p.second, teraz); });
  }
  auto& z = zaznamy_[adresa];
  if (z.pokusov > 0 && Zabudnuty(z, teraz)) z = zaznamBrzdy{};
  ++z.pokusov;
  z.posledny = teraz;
  if (z.pokusov >= volnePokusy) {
    // The doubling stops at 2^8 = 256 s, below the ceiling of 300 s.
    int exponent = std::min(z.pokusov - volnePokusy, 8);
    auto cakanie = std::min<Trvanie>(std::chrono::seconds(1LL << exponent), maxCakanieBrzdy);
    z.do_ = teraz + cakanie;
  }
  return z.pokusov;
}

void BrzdaPrihlasenia::Uspech(const std::string& adresa) {
  std::lock_guard<std::mutex> g(mu_);
  zaznamy_.erase(adresa);
}

std::size_t BrzdaPrihlasenia::PocetZaznamov() {
  std::lock_guard<std::mutex> g(mu_);
  return zaznamy_.size();
}

std::unique_ptr<BrzdaPrihlasenia> NovaBrzdaPrihlasenia() { return std::make_unique<BrzdaPrihlasenia>(); }

BrzdaPrihlasenia& brzdaWebu() {
  // Never destroyed: web tasks may still use it while the process ends.
  static BrzdaPrihlasenia* const brzda = NovaBrzdaPrihlasenia().release();
  return *brzda;
}

}  // namespace brevlin
