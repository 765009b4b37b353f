#include "billing/cena_mesiaca.h"

#include <algorithm>

namespace brevlin {

namespace {

constexpr std::int64_t kHodina = 3600;
// Hours tried after a stretch's planned end for one that no call crosses.
constexpr int kHodinNaHranicu = 24;

}  // namespace

Vysledok<std::optional<double>> CenaMesiaca(Store& store, const Config& cfg, const ExtNameStore& names,
                                            const ZuctovacieObdobie& o) {
  using V = Vysledok<std::optional<double>>;
  const std::int64_t zaciatok = o.Od.Unix(), koniec = o.Do.Unix();
  if (cfg.RoundEachCall || zaciatok % kHodina != 0 || koniec % kHodina != 0 || zaciatok >= koniec) {
    return V(std::nullopt);
  }
  ZberRozuctovania zber(cfg, names);
  for (std::int64_t hodin = 1;; hodin *= 4) {
    std::int64_t rez = std::min(koniec, zaciatok + hodin * kHodina);
    std::optional<std::int64_t> zvysok;
    for (int i = 0; i < kHodinNaHranicu && rez < koniec; ++i, rez += kHodina) {
      auto s = store.SucetCien(Cas::ZUnix(rez, 0), o.Do);
      if (!s) return V(Zlyhanie(s.error()));
      if (*s) {
        zvysok = **s;
        break;
      }
    }
    if (!zvysok) rez = koniec;
    CallFilter f;
    f.From = o.Od;
    f.To = Cas::ZUnix(rez, 0);
    f.Zoskupit = true;
    const CastRozuctovania cast{f.From, f.To, true, false, &zber};
    if (auto r = store.Rozuctuj(f, {&cast, 1}); !r) return V(Zlyhanie(r.error()));
    if (zvysok && !zber.ZostavajuVolneMinuty()) {
      zber.PridajSucetZvysku(*zvysok);
      return V(zber.Vysledok().Zaklad);
    }
    if (!zvysok) return V(zber.Vysledok().Zaklad);
  }
}

}  // namespace brevlin
