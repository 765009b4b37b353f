#include "core/priecinky.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "base/cesty.h"
#include "core/cesty.h"
#include "core/log.h"

namespace brevlin {

namespace {

void Zuz(const std::string& cesta, const Hotovo& r) {
  if (!r) Loguj("UPOZORNENIE: pristup k {} sa nepodarilo obmedzit na vlastnika: {}", cesta, r.error().text());
}

void ZuzPriecinokLogov(const std::string& priecinok) {
  Zuz(priecinok, LenPreVlastnika(priecinok));
  DIR* d = ::opendir(priecinok.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    std::string m = e->d_name;
    if (m == "." || m == "..") continue;
    std::string cesta = SpojCesty(priecinok, m);
    struct stat st {};
    if (::lstat(cesta.c_str(), &st) == 0 && S_ISREG(st.st_mode)) Zuz(cesta, LenPreVlastnika(cesta));
  }
  ::closedir(d);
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

  DIR* d = ::opendir(zdroj.c_str());
  if (d == nullptr) return {};
  std::vector<std::string> mena;
  while (dirent* e = ::readdir(d)) {
    std::string m = e->d_name;
    if (m == "." || m == "..") continue;
    struct stat st {};
    if (::stat(SpojCesty(zdroj, m).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    mena.push_back(m);
  }
  ::closedir(d);
  std::sort(mena.begin(), mena.end());

  if (auto r = VytvorPriecinky(ciel); !r) return Zlyhanie(ChybaZapisu("priecinok cennikov", ciel, r.error()));
  for (const auto& m : mena) {
    std::string cielSubor = SpojCesty(ciel, m);
    struct stat st {};
    if (::lstat(cielSubor.c_str(), &st) == 0) continue;
    if (auto r = skopirujSubor(SpojCesty(zdroj, m), cielSubor); !r) {
      return Zlyhanie(ChybaZapisu("vzorovy cennik", cielSubor, r.error()));
    }
  }
  return {};
}

}  // namespace brevlin
