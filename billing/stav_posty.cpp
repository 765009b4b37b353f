/*
 * Records the mail sender's last outcome under a shared mutex: a success stores the time and
 * recipient count and clears the error, a failure stores only its text, and Info reports both as
 * JSON.
 */
#include "billing/stav_posty.h"

#include <mutex>

namespace brevlin {

void StavPosty::Uspech(int prijemcov) {
  std::unique_lock<std::shared_mutex> z(mu_);
  posledny_ = Cas::Teraz();
  chyba_.clear();
  komu_ = prijemcov;
}

void StavPosty::Chyba(const ::brevlin::Chyba& err) {
  std::unique_lock<std::shared_mutex> z(mu_);
  // The time and recipient count of the last success stay as they were.
  chyba_ = err.text();
}

nlohmann::ordered_json StavPosty::Info() const {
  std::shared_lock<std::shared_mutex> z(mu_);
  nlohmann::ordered_json o;
  o["chyba"] = chyba_;
  o["prijemcov"] = komu_;
  // Left out while the time is still zero.
  if (!posledny_.JeNula()) o["posledne_odoslanie"] = FormatujRFC3339(posledny_.Lokalne());
  return o;
}

}  // namespace brevlin
