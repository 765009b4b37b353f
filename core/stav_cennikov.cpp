#include "core/stav_cennikov.h"

#include <mutex>

namespace brevlin {

std::vector<std::string> LinkySVlastnymCennikom(const Config& cfg) {
  std::vector<std::string> v;
  for (const auto& [linka, t] : cfg.Trunks) {
    if (!t.Pricelist.empty() && t.Pricelist != cfg.Pricelist) v.push_back(linka);
  }
  return v;
}

void StavCennikov::Predvoleny(const std::optional<Chyba>& err, std::vector<std::string> sVlastnym) {
  std::unique_lock z(mu_);
  predvoleny_ = err ? err->text() : std::string();
  sVlastnym_ = std::move(sVlastnym);
}

void StavCennikov::Linky(const std::optional<Chyba>& err, std::vector<std::string> sVlastnym) {
  std::unique_lock z(mu_);
  if (err) {
    linky_ = err->text();
    return;
  }
  linky_.clear();
  sVlastnym_ = std::move(sVlastnym);
}

nlohmann::json StavCennikov::Info() const {
  std::shared_lock z(mu_);
  return {{"predvoleny", predvoleny_}, {"linky", linky_}, {"linky_s_cennikom", sVlastnym_}};
}

}  // namespace brevlin
