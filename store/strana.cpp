// A page of the call list (Store::QueryCalls): its total from the kept
// totals or counted, and its rows read by one statement or, for a grouped
// page near the top or past an hour boundary, by the walk.
#include <algorithm>
#include <optional>

#include "store/dotazy.h"
#include "store/hladanie.h"
#include "store/pocet_strany.h"
#include "store/prechod_strany.h"
#include "store/store.h"

namespace brevlin {

namespace {

using namespace dotazy;

// Reads every row of a prepared page statement into the page.
void CitajStranu(Prikaz& p, StranaHovorov& s) {
  for (;;) {
    auto k = p.Krok();
    if (!k) {
      s.chyba = ChybaDotazu(k.error());
      return;
    }
    if (!*k) return;
    s.hodnota.hovory.push_back(CitajHovor(p));
  }
}

// A page read by one statement of the page (values: the condition's, then
// limit and offset).
void CitajStranuSQL(Spojenie& db, const std::string& sql, const Podmienka& pod, std::int64_t limit, std::int64_t offset,
                    StranaHovorov& s) {
  auto p = db.Priprav(sql);
  if (!p) {
    s.chyba = ChybaDotazu(p.error());
    return;
  }
  auto hodnoty = pod.argumenty;
  hodnoty.insert(hodnoty.end(), {HodnotaDB(limit), HodnotaDB(offset)});
  if (auto r = p->NaviazVsetky(hodnoty); !r) {
    s.chyba = ChybaDotazu(r.error());
    return;
  }
  CitajStranu(*p, s);
}

// The number of groups from the statement's one value per leg.
[[nodiscard]] Vysledok<std::int64_t> PocetSkupin(Spojenie& db, const CallFilter& f, const Podmienka& pod) {
  return db.Cislo(SqlRychlehoPoctuSkupin(f, pod), pod.argumenty);
}

// The total counted over the range. A search the index narrows, paged
// through, counts it once while its range's calls stay as they were.
[[nodiscard]] Vysledok<std::int64_t> PocetHladania(Spojenie& db, ZmenyHovorov& zmeny, PoctyHladani& drzane,
                                                   const CallFilter& f, const Podmienka& pod) {
  auto spocitaj = [&] { return f.Zoskupit ? PocetSkupin(db, f, pod) : db.Cislo(SqlPoctu(f, pod), pod.argumenty); };
  if (pod.zdroj.empty()) return spocitaj();
  auto znacka = zmeny.Znacka(db, f.From, f.To);
  if (!znacka) return spocitaj();
  const std::string kluc = hladanie::KlucPoctu(f);
  if (auto p = drzane.Daj(kluc, *znacka)) return *p;
  auto pocet = spocitaj();
  if (pocet) drzane.Uloz(kluc, *znacka, *pocet);
  return pocet;
}

}  // namespace

StranaHovorov Store::QueryCalls(const CallFilter& f) {
  std::lock_guard<std::mutex> zamok(mu_);
  StranaHovorov s;
  Podmienka pod = podmienka(f);

  // The total from the per-hour totals where they can give it (their cost is
  // that of the page's edges, not of the month); else counted over the range.
  std::optional<std::int64_t> rychly;
  const CitanieSuhrnov citanie(*this);
  const bool aktualne = citanie.Aktualne();
  // A search reads the legs the search index names, in the same snapshot.
  if (hladanie_) {
    if (auto r = hladanie::PouziIndex(db_, f, pod); !r) {
      s.chyba = ChybaDotazu(r.error());
      return s;
    }
  }
  if (aktualne) {
    if (auto r = suhrny::RychlyPocet(db_, f, triedy_.get())) {
      if (r->has_value()) {
        rychly = **r;
      } else {
        // Totals that cannot be read (a table gone) are counted anew next
        // time; this total comes from the calls.
        suhrnyNeplatne_ = true;
      }
    }
  }
  Vysledok<std::int64_t> pocet =
      rychly ? Vysledok<std::int64_t>(*rychly) : PocetHladania(db_, *zmeny_, poctyHladani_, f, pod);
  if (!pocet) {
    s.chyba = ChybaDotazu(pocet.error());
    return s;
  }
  std::int64_t limit = f.Limit > 0 ? f.Limit : kPredvolenyLimit;
  std::int64_t offset = f.Offset > 0 ? f.Offset : 0;

  // A page of a month (an export, a report) is read into a vector of its
  // size, not moved through ever larger ones.
  if (*pocet > offset) s.hodnota.hovory.reserve(static_cast<std::size_t>(std::min(limit, *pocet - offset)));
  // Compared without adding, which could overflow for a huge offset.
  const bool kratka = limit <= kPrahPostupnehoSkupenia;
  // A search the index narrows walks only the legs it names, at any offset.
  const bool blizko = kratka && (offset <= kPrahPostupnehoSkupenia - limit || !pod.zdroj.empty());
  // A page past the first starts its walk at the hour boundary before it:
  // the kept totals count what lies after the boundary (a few sums of
  // them), and a list that a filter thins out would otherwise be walked
  // from its top through every leg before the page.
  std::optional<suhrny::HranicaStrany> hranica;
  if (kratka && offset >= limit && rychly && offset < *pocet) {
    if (auto h = suhrny::NajdiHranicuStrany(db_, f, offset, triedy_.get()); h && *h) hranica = **h;
  }
  // The walk puts a call together from its own legs where it can trust the
  // kept list of calls whose legs lie in several hours.
  const bool poHodinach = aktualne && !suhrnyNeplatne_ && f.IDs.empty() && f.LinkedID.empty();
  if (hranica) {
    CallFilter pred = f;
    pred.To = hranica->hranica;
    const Podmienka podPred = podmienka(pred);
    const std::int64_t zvysok = offset - hranica->nad;
    if (f.Zoskupit) {
      StranaPostupne(db_, pred, podPred, f, CasDB(hranica->hranica), poHodinach, limit, zvysok, s);
    } else {
      CitajStranuSQL(db_, SqlStrany(pred, podPred), podPred, limit, zvysok, s);
    }
  } else if (rychly && offset >= *pocet) {
    // The kept totals say that no row lies at the offset: a filter that
    // matches nothing (deleted calls in a month without any) reads no leg.
  } else if (f.Zoskupit && blizko) {
    StranaPostupne(db_, f, pod, f, std::string(), poHodinach, limit, offset, s);
  } else if (f.Zoskupit) {
    CitajStranuSQL(db_, SqlStranySkupin(f, pod), pod, limit, offset, s);
  } else {
    CitajStranuSQL(db_, SqlStrany(f, pod), pod, limit, offset, s);
  }
  if (s.chyba && s.hodnota.hovory.empty()) return s;  // total stays 0
  s.hodnota.spolu = *pocet;
  return s;
}

}  // namespace brevlin
