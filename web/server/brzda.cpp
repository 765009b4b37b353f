#include "web/server/brzda.h"

#include <algorithm>

namespace brevlin {

BrzdaPrihlasenia::Trvanie BrzdaPrihlasenia::Zablokovane(const std::string& adresa, Okamih teraz) {
  std::lock_guard<std::mutex> g(mu_);
  return ZablokovaneBezZamku(adresa, teraz);
}

BrzdaPrihlasenia::Trvanie BrzdaPrihlasenia::ZablokovaneBezZamku(const std::string& adresa, Okamih teraz) {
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

BrzdaPrihlasenia::Trvanie BrzdaPrihlasenia::Vyhrad(const std::string& adresa, const std::function<Okamih()>& hodiny) {
  std::unique_lock<std::mutex> g(mu_);
  for (;;) {
    if (auto c = ZablokovaneBezZamku(adresa, hodiny()); c > Trvanie::zero()) return c;
    if (BeziMenejNezSmie(adresa)) {
      ++vyhradene_[adresa];
      return Trvanie::zero();
    }
    // Each running check ends soon (the password check itself): its outcome
    // decides whether this one may run.
    koniecVyhrady_.wait(g);
  }
}

void BrzdaPrihlasenia::UkonciVyhradu(const std::string& adresa) {
  auto it = vyhradene_.find(adresa);
  if (it == vyhradene_.end()) return;
  if (--it->second <= 0) vyhradene_.erase(it);
  koniecVyhrady_.notify_all();
}

int BrzdaPrihlasenia::Zlyhalo(const std::string& adresa, Okamih teraz) {
  std::lock_guard<std::mutex> g(mu_);
  UkonciVyhradu(adresa);
  return ZapocitajBezZamku(adresa, teraz);
}

BrzdaPrihlasenia::Trvanie BrzdaPrihlasenia::ZlyhaloBezOverenia(const std::string& adresa,
                                                               const std::function<Okamih()>& hodiny, int& pokusov) {
  std::unique_lock<std::mutex> g(mu_);
  pokusov = 0;
  for (;;) {
    auto teraz = hodiny();
    if (auto c = ZablokovaneBezZamku(adresa, teraz); c > Trvanie::zero()) return c;
    // As in Vyhrad: checks of the address still running count first.
    if (BeziMenejNezSmie(adresa)) {
      pokusov = ZapocitajBezZamku(adresa, teraz);
      return Trvanie::zero();
    }
    koniecVyhrady_.wait(g);
  }
}

bool BrzdaPrihlasenia::BeziMenejNezSmie(const std::string& adresa) const {
  auto z = zaznamy_.find(adresa);
  int volne = volnePokusy - (z == zaznamy_.end() ? 0 : z->second.pokusov);
  auto it = vyhradene_.find(adresa);
  int bezi = it == vyhradene_.end() ? 0 : it->second;
  return bezi < std::max(volne, 1);
}

int BrzdaPrihlasenia::ZapocitajBezZamku(const std::string& adresa, Okamih teraz) {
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
  UkonciVyhradu(adresa);
  zaznamy_.erase(adresa);
}

void BrzdaPrihlasenia::UspechBezOverenia(const std::string& adresa) {
  std::lock_guard<std::mutex> g(mu_);
  zaznamy_.erase(adresa);
}

bool BrzdaPrihlasenia::ZaberMiesto() {
  std::lock_guard<std::mutex> g(muOvereni_);
  if (miest_ >= maxCakajucichOvereni) return false;
  ++miest_;
  return true;
}

void BrzdaPrihlasenia::UvolniMiesto() {
  std::lock_guard<std::mutex> g(muOvereni_);
  if (miest_ > 0) --miest_;
}

int BrzdaPrihlasenia::ObsadeneMiesta() {
  std::lock_guard<std::mutex> g(muOvereni_);
  return miest_;
}

bool BrzdaPrihlasenia::Over(const std::function<bool()>& over) {
  overenia_.acquire();
  {
    std::lock_guard<std::mutex> g(muOvereni_);
    najviac_ = std::max(najviac_, ++bezi_);
    ++overeni_;
  }
  struct Koniec {
    BrzdaPrihlasenia* b;
    ~Koniec() {
      {
        std::lock_guard<std::mutex> g(b->muOvereni_);
        --b->bezi_;
      }
      b->overenia_.release();
    }
  } koniec{this};
  if (priOvereni) priOvereni();
  return over();
}

int BrzdaPrihlasenia::NajviacSucasnychOvereni() {
  std::lock_guard<std::mutex> g(muOvereni_);
  return najviac_;
}

long BrzdaPrihlasenia::PocetOvereni() {
  std::lock_guard<std::mutex> g(muOvereni_);
  return overeni_;
}

bool BrzdaPrihlasenia::ZapisatRiadok(Okamih teraz, int& suhrn) {
  RozpocetLogu::Vynechane v;
  bool zapisat = riadkyLogu_.Zapisat(teraz, {}, v);
  suhrn = v.riadkov;
  return zapisat;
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
