#include "core/stav_pripojenia.h"

#include <mutex>

namespace brevlin {

void StavPripojenia::Uspech(const std::string& kolektor, const Cas& teraz) {
  std::unique_lock z(mu_);
  pripojene_ = true;
  chyba_.clear();
  kolektor_ = kolektor;
  posledny_ = teraz;
}

void StavPripojenia::Chyba(const brevlin::Chyba& err) {
  std::unique_lock z(mu_);
  pripojene_ = false;
  chyba_ = err.text();
}

void StavPripojenia::Vypadok(const Cas& od, const Cas& do_) {
  std::unique_lock z(mu_);
  vypadokOd_ = od;
  vypadokDo_ = do_;
}

void StavPripojenia::Ukladanie(const std::optional<brevlin::Chyba>& err) {
  std::unique_lock z(mu_);
  ukladanie_ = err ? err->text() : std::string();
}

void StavPripojenia::Dohana(const std::optional<Dohananie>& d) {
  std::unique_lock z(mu_);
  dohana_ = d;
}

nlohmann::json StavPripojenia::Info() const {
  std::shared_lock z(mu_);
  nlohmann::json j = nlohmann::json::object();
  j["ok"] = pripojene_;
  j["chyba"] = chyba_;
  j["kolektor"] = kolektor_;
  if (!ukladanie_.empty()) j["ukladanie"] = ukladanie_;
  if (!posledny_.JeNula()) j["posledny_import"] = FormatujRFC3339(posledny_);
  if (!vypadokOd_.JeNula()) {
    j["vypadok_od"] = FormatujRFC3339(vypadokOd_);
    if (!vypadokDo_.JeNula()) j["vypadok_do"] = FormatujRFC3339(vypadokDo_);
  }
  if (dohana_) {
    j["dohana"] = {{"od", FormatujRFC3339(dohana_->od)},
                   {"den", FormatujRFC3339(dohana_->dosiahnute)},
                   {"hovorov", dohana_->ulozenych}};
  }
  return j;
}

}  // namespace brevlin
