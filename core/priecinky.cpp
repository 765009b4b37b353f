#include "core/priecinky.h"

#include <algorithm>
#include <vector>

#include "base/cesty.h"
#include "core/cesty.h"

namespace brevlin {

[[nodiscard]] Hotovo PripravDatovyPriecinok(const Config& cfg, const std::string& vzory) {
  if (auto r = VytvorPriecinky(cfg.DataDir); !r)
    return Zlyhanie(ChybaZapisu("datovy priecinok", cfg.DataDir, r.error()));
  if (cfg.Pricelist.empty()) return {};
  std::string ciel = PriecinokCesty(cfg.Pricelist);
  if (ciel.empty() || ciel == ".") return {};
  std::string zdroj = vzory.empty() ? SpojCesty(PriecinokProgramu(), "pricelists") : vzory;
  if (jeTenIsty(zdroj, ciel)) return {};

  auto vsetky = MenaVPriecinku(zdroj);
  if (!vsetky) return {};
  std::vector<std::string> mena;
  for (auto& m : *vsetky) {
    auto st = StavCesty(SpojCesty(zdroj, m));
    if (!st || st->druh == DruhPolozky::Priecinok) continue;
    mena.push_back(std::move(m));
  }
  std::sort(mena.begin(), mena.end());

  if (auto r = VytvorPriecinky(ciel); !r) return Zlyhanie(ChybaZapisu("priecinok cennikov", ciel, r.error()));
  for (const auto& m : mena) {
    std::string cielSubor = SpojCesty(ciel, m);
    if (StavCesty(cielSubor, false)) continue;
    if (auto r = skopirujSubor(SpojCesty(zdroj, m), cielSubor); !r) {
      return Zlyhanie(ChybaZapisu("vzorovy cennik", cielSubor, r.error()));
    }
  }
  return {};
}

}  // namespace brevlin
