#include "web/server/pamat_prihlaseni.h"

#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>

namespace brevlin {

PamatPrihlaseni::PamatPrihlaseni() {
  mameKluc_ = RAND_bytes(tajomstvo_.data(), static_cast<int>(tajomstvo_.size())) == 1;
}

namespace {

// Each part with its length in front, so that no two different logins give
// the same bytes ("ab"+"c" and "a"+"bc").
void PridajCast(std::string& s, std::string_view cast) {
  std::uint64_t n = cast.size();
  for (int i = 0; i < 8; ++i) s += static_cast<char>((n >> (8 * i)) & 0xFF);
  s.append(cast);
}

}  // namespace

std::optional<PamatPrihlaseni::Kluc> PamatPrihlaseni::KlucPrihlasenia(std::string_view nastaveneMeno,
                                                                      std::string_view nastaveneHeslo,
                                                                      std::string_view meno,
                                                                      std::string_view heslo) const {
  if (!mameKluc_) return std::nullopt;
  std::string d;
  for (auto cast : {nastaveneMeno, nastaveneHeslo, meno, heslo}) PridajCast(d, cast);
  Kluc k{};
  unsigned int dlzka = 0;
  const unsigned char* r = HMAC(EVP_sha256(), tajomstvo_.data(), static_cast<int>(tajomstvo_.size()),
                                reinterpret_cast<const unsigned char*>(d.data()), d.size(), k.data(), &dlzka);
  // The text held a password: it does not stay in freed memory.
  OPENSSL_cleanse(d.data(), d.size());
  if (r == nullptr || dlzka != k.size()) return std::nullopt;
  return k;
}

bool PamatPrihlaseni::Pozna(const Kluc& k, Okamih teraz) {
  std::lock_guard<std::mutex> g(mu_);
  return PoznaBezZamku(k, teraz);
}

bool PamatPrihlaseni::PoznaBezZamku(const Kluc& k, Okamih teraz) {
  auto it = zaznamy_.find(k);
  if (it == zaznamy_.end()) return false;
  if (teraz - it->second < kTrvanie && teraz >= it->second) {
    it->second = teraz;
    return true;
  }
  zaznamy_.erase(it);
  return false;
}

void PamatPrihlaseni::Zabudni() {
  std::lock_guard<std::mutex> g(mu_);
  zaznamy_.clear();
}

void PamatPrihlaseni::Zapamataj(const Kluc& k, Okamih teraz) {
  std::lock_guard<std::mutex> g(mu_);
  if (zaznamy_.size() >= kMaxZaznamov && zaznamy_.find(k) == zaznamy_.end()) {
    std::erase_if(zaznamy_, [&](const auto& z) { return teraz - z.second >= kTrvanie; });
    if (zaznamy_.size() >= kMaxZaznamov) {
      zaznamy_.erase(std::min_element(zaznamy_.begin(), zaznamy_.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
  }
  zaznamy_[k] = teraz;
}

PamatPrihlaseni::Stav PamatPrihlaseni::Zacni(const Kluc& k, const std::function<Okamih()>& hodiny) {
  std::unique_lock<std::mutex> g(mu_);
  for (;;) {
    if (PoznaBezZamku(k, hodiny())) return Stav::Overene;
    auto it = behy_.find(k);
    if (it == behy_.end()) {
      behy_.emplace(k, std::make_shared<Beh>());
      return Stav::Overit;
    }
    auto beh = it->second;
    ++cakajucich_;
    koniecBehu_.wait(g, [&] { return beh->skonceny; });
    --cakajucich_;
    if (beh->dobre) return *beh->dobre ? Stav::Overene : Stav::Zamietnute;
    // Refused before its check: the login is still to be checked.
  }
}

void PamatPrihlaseni::Skonci(const Kluc& k, std::optional<bool> dobre, Okamih teraz) {
  if (dobre && *dobre) Zapamataj(k, teraz);
  std::lock_guard<std::mutex> g(mu_);
  auto it = behy_.find(k);
  if (it == behy_.end()) return;
  it->second->skonceny = true;
  it->second->dobre = dobre;
  behy_.erase(it);
  koniecBehu_.notify_all();
}

int PamatPrihlaseni::Cakajucich() {
  std::lock_guard<std::mutex> g(mu_);
  return cakajucich_;
}

std::size_t PamatPrihlaseni::Pocet() {
  std::lock_guard<std::mutex> g(mu_);
  return zaznamy_.size();
}

}  // namespace brevlin
