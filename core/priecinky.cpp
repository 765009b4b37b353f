#include "core/priecinky.h"

#include <algorithm>
#include <vector>

#include "base/cesty.h"
#include "base/subory.h"
#include "core/cesty.h"
#include "core/log.h"

namespace brevlin {

namespace {

void Zuz(const std::string& cesta, const Hotovo& r) {
  if (!r) Loguj("UPOZORNENIE: pristup k {} sa nepodarilo obmedzit na vlastnika: {}", cesta, r.error().text());
}

void ZuzPriecinokLogov(const std::string& priecinok) {
  Zuz(priecinok, LenPreVlastnika(priecinok));
  auto mena = MenaVPriecinku(priecinok);
  if (!mena) return;
  for (const std::string& m : *mena) {
    std::string cesta = SpojCesty(priecinok, m);
    auto st = StavCesty(cesta, false);
    if (st && st->druh == DruhPolozky::Subor) Zuz(cesta, LenPreVlastnika(cesta));
  }
}

}  // namespace

std::string CestaDatabazy(const Config& cfg) { return SpojCesty(cfg.DataDir, "brevlin.db"); }

[[nodiscard]] Hotovo ChranDatovyPriecinok(const Config& cfg) {
  if (auto r = VytvorPriecinky(cfg.DataDir); !r)
    return Zlyhanie(ChybaZapisu("datovy priecinok", cfg.DataDir, r.error()));
  Zuz(cfg.DataDir, LenPreVlastnika(cfg.DataDir));
  const std::string db = CestaDatabazy(cfg);
  Zuz(db, ZalozLenPreVlastnika(db));
  for (const std::string& c : {db + "-wal", db + "-shm", cfg.SMDR.SurovyLog, cfg.ThreeCXCDR.SurovyLog}) {
    if (!c.empty()) Zuz(c, LenPreVlastnika(c));
  }
  ZuzPriecinokLogov(SpojCesty(cfg.DataDir, "logy"));
  return {};
}

[[nodiscard]] Hotovo PripravDatovyPriecinok(const Config& cfg, const std::string& vzory) {
  if (auto r = ChranDatovyPriecinok(cfg); !r) return r;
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
