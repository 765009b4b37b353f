#include "store/pocet_strany.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "base/cas.h"
#include "store/dotazy.h"

namespace brevlin::suhrny {

namespace {

// The class whose extensions a filter asks for: the visible ones when it
// leaves out exactly the hidden extensions, a department when its
// extensions are exactly that department's visible ones.
struct TriedaFiltra {
  std::string druh, trieda;
};
std::optional<TriedaFiltra> NajdiTriedu(const CallFilter& f, const Triedy* t) {
  // The class rows carry direction, trunk and private mark as the hour rows
  // do, so those conditions are columns beside the class.
  if (t == nullptr || !f.Ext.empty()) return std::nullopt;
  const std::set<std::string> bez(f.BezKlapiek.begin(), f.BezKlapiek.end());
  if (f.Klapky.empty()) {
    if (bez.empty() || bez != t->skryte) return std::nullopt;
    return TriedaFiltra{"v", "1"};
  }
  std::set<std::string> klapky;
  for (const auto& e : f.Klapky) {
    if (!bez.count(e)) klapky.insert(e);
  }
  auto it = t->oddeleniaPodlaKlapiek.find(klapky);
  if (it == t->oddeleniaPodlaKlapiek.end()) return std::nullopt;
  return TriedaFiltra{"o", it->second};
}

// Whether a grouped list of one direction is counted through each call's
// first leg of that direction (the rows' third flag): every linked leg
// merged, and the hidden extensions left out through a class or not at
// all. Its calls whose legs differ in direction alone then need no count
// leg by leg.
bool PoSmere(const CallFilter& f, const std::optional<TriedaFiltra>& trieda) {
  return f.Zoskupit && f.ZoskupitPrepojene && !f.Direction.empty() && (trieda || f.BezKlapiek.empty());
}

// The differences of a call's legs that make it counted leg by leg.
int SledovanePoctu(const CallFilter& f, bool poSmere) {
  const int r = Sledovane(f);
  return poSmere ? r & ~8 : r;  // 8: legs of different directions
}

// What the parts of one total through the kept tables share: the filter,
// its class, the whole hours' condition, and the SQL of whether a leg groups
// and whether its call's legs differ in what the filter looks at.
struct CastiPoctu {
  Spojenie& db;
  const CallFilter& f;
  const std::optional<TriedaFiltra>& trieda;
  bool prepojene;
  const std::string& zoskupitelna;
  const std::string& zmiesana;
  const Podmienka& podCele;
};

// The sum of the kept rows over the whole hours [d1, d2).
Vysledok<std::int64_t> SucetHodin(Spojenie& db, const CallFilter& f, const std::optional<TriedaFiltra>& trieda,
                                  const std::string& d1, const std::string& d2) {
  std::string kde = "hodina >= ? AND hodina < ? AND zmazany = ?";
  std::vector<HodnotaDB> hodnoty = {d1, d2, std::int64_t{f.Zmazane ? 1 : 0}};
  if (trieda) {
    kde = "druh = ? AND trieda = ? AND " + kde;
    hodnoty.insert(hodnoty.begin(), {trieda->druh, trieda->trieda});
  }
  if (f.Sukromne == "1") kde += " AND private = 1";
  if (f.Sukromne == "0") kde += " AND private = 0";
  if (!f.Direction.empty()) {
    kde += " AND direction = ?";
    hodnoty.push_back(f.Direction);
  }
  if (!f.Trunk.empty()) {
    kde += " AND trunk = ?";
    hodnoty.push_back(f.Trunk);
  }
  if (f.Zoskupit) {
    kde += !f.ZoskupitPrepojene ? " AND prva_i = 1" : PoSmere(f, trieda) ? " AND prva_s = 1" : " AND prva_p = 1";
  }
  return db.Cislo(
      fmt::format("SELECT COALESCE(SUM(nohy),0) FROM {} WHERE {}", trieda ? "calls_triedy" : "calls_hodiny", kde),
      hodnoty);
}

// The whole hours counted the legs of hidden extensions (and legs without
// an extension, which "NOT IN" leaves out too): takes them away from `n`.
Hotovo OdoberSkryte(const CastiPoctu& c, std::int64_t& n) {
  const CallFilter& f = c.f;
  const std::vector<HodnotaDB> skryte(f.BezKlapiek.begin(), f.BezKlapiek.end());
  for (const std::string& vyber :
       {"ext IN (" + zastupneZnaky(static_cast<int>(skryte.size())) + ")", std::string("ext IS NULL")}) {
    std::string sql;
    std::vector<HodnotaDB> h = c.podCele.argumenty;
    if (vyber != "ext IS NULL") Pripoj(h, skryte);
    if (!f.Zoskupit) {
      sql = "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_ext " + c.podCele.text + " AND " + vyber;
    } else {
      // A call counted through a hidden first leg is taken away unless
      // one of its legs is visible; calls whose legs differ are counted
      // apart.
      sql = "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_ext " + c.podCele.text + " AND " + vyber + " AND (" +
            Prva("c", c.prepojene) + ") = 1 AND (NOT " + c.zoskupitelna + " OR (NOT " + c.zmiesana +
            " AND NOT EXISTS (SELECT 1 FROM calls AS q INDEXED BY idx_calls_linked WHERE q.linked_id = c.linked_id" +
            (c.prepojene ? "" : " AND q.direction = 'in'") + " AND q.ext NOT IN (" +
            zastupneZnaky(static_cast<int>(skryte.size())) + "))))";
      Pripoj(h, skryte);
    }
    auto r = c.db.Cislo(sql, h);
    if (!r) return Zlyhanie(r.error());
    n -= *r;
  }
  return {};
}

// The edges of the range outside the whole hours, from the calls
// themselves: adds them to `n`.
Hotovo PridajOkraje(const CastiPoctu& c, const CallFilter& okraj1, const CallFilter& okraj2, std::int64_t& n) {
  for (const CallFilter* o : {&okraj1, &okraj2}) {
    if (!(o->From < o->To)) continue;
    Podmienka pod = podmienka(*o);
    std::string sql = c.f.Zoskupit ? "SELECT brevlin_pocet_skupin(CASE WHEN " + c.zoskupitelna +
                                         " THEN c.linked_id END) FROM calls AS c INDEXED BY idx_calls_start " +
                                         pod.text + " AND NOT (" + c.zoskupitelna + " AND " + c.zmiesana + ")"
                                   : "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_start " + pod.text;
    auto r = c.db.Cislo(sql, pod.argumenty);
    if (!r) return Zlyhanie(r.error());
    n += *r;
  }
  return {};
}

// Calls whose legs differ: every such call with a matching leg, less the
// one the hour rows counted when its first leg lies in the whole hours and
// matches (the lowest id among the legs that match is the lowest of all;
// for a class, of all the legs in the class). `od` and `po`: the range's
// ends as database times.
Vysledok<std::int64_t> ZmiesaneHovory(const CastiPoctu& c, const std::string& od, const std::string& po) {
  const CallFilter& f = c.f;
  const Podmienka pod = podmienka(f);
  std::vector<HodnotaDB> h = pod.argumenty;
  Pripoj(h, c.podCele.argumenty);
  // The leg the rows counted the call through: its first (of the class,
  // of the direction).
  std::string prva = "MIN(c.id)";
  std::string vPrvej;
  if (c.trieda) {
    const Podmienka vTriede = dotazy::PodmienkaKlapiek(f);
    vPrvej = vTriede.text;
    Pripoj(h, vTriede.argumenty);
  }
  if (PoSmere(f, c.trieda)) {
    vPrvej += " AND COALESCE(c.direction,'') = ?";
    h.push_back(f.Direction);
  }
  if (!vPrvej.empty()) prva = "MIN(CASE WHEN 1" + vPrvej + " THEN c.id END)";
  h.insert(h.end(), {HodnotaDB(od.substr(0, 13)), HodnotaDB(po.substr(0, 13))});
  return c.db.Cislo("SELECT COALESCE(SUM(m), 0) FROM (SELECT MAX(CASE WHEN " + BezWhere(pod) +
                        " THEN 1 ELSE 0 END) - COALESCE(MIN(CASE WHEN " + BezWhere(c.podCele) +
                        " THEN c.id END) = " + prva +
                        ", 0) AS m FROM (SELECT DISTINCT linked_id FROM calls_zmiesane INDEXED BY "
                        "idx_calls_zmiesane_rozdiely WHERE rozdiely IN (" +
                        RozdielySledovane(SledovanePoctu(f, PoSmere(f, c.trieda))) +
                        ") AND hodina >= ? AND hodina <= ?) AS z CROSS JOIN calls AS c INDEXED BY idx_calls_linked "
                        "WHERE c.linked_id = z.linked_id AND " +
                        c.zoskupitelna + " GROUP BY c.linked_id)",
                    h);
}

}  // namespace

namespace {

// RychlyPocet; `sZmiesanymi` false leaves out the grouped count's term of
// the linked calls whose legs differ (each of them moves the count by at
// most one), where the count is taken from the totals.
std::optional<Vysledok<std::int64_t>> RychlyPocetS(Spojenie& db, const CallFilter& f, const Triedy* triedy,
                                                   bool sZmiesanymi) {
  if (!f.Search.empty() || !f.IDs.empty() || !f.LinkedID.empty()) return std::nullopt;
  const bool prepojene = f.ZoskupitPrepojene;
  const std::string zoskupitelna = Zoskupitelna("c", prepojene);
  const std::optional<TriedaFiltra> trieda = NajdiTriedu(f, triedy);

  // One extension or a department the classes do not know: their legs
  // through the extension index.
  if (!f.Ext.empty() || (!f.Klapky.empty() && !trieda)) {
    Podmienka pod = podmienka(f);
    std::string sql = f.Zoskupit ? "SELECT brevlin_pocet_skupin(CASE WHEN " + zoskupitelna +
                                       " THEN c.linked_id END) FROM calls AS c INDEXED BY idx_calls_ext " + pod.text
                                 : "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_ext " + pod.text;
    return db.Cislo(sql, pod.argumenty);
  }

  const std::string od = CasDB(f.From), po = CasDB(f.To);
  if (HodinaZTextu(od).empty() || HodinaZTextu(po).empty() || od >= po) return std::nullopt;
  // Whole hours [d1, d2); the rest of the range lies on the two edges.
  const std::string d1 = od.substr(13) == ":00:00Z" ? od.substr(0, 13) : DalsiaHodina(od.substr(0, 13));
  const std::string d2 = po.substr(0, 13);
  if (d1 >= d2) return std::nullopt;
  auto nekanonicke = db.Cislo("SELECT EXISTS (SELECT 1 FROM calls_hodiny WHERE hodina = '')", {});
  if (!nekanonicke) return Vysledok<std::int64_t>(Zlyhanie(nekanonicke.error()));
  if (*nekanonicke) return std::nullopt;

  CallFilter cele = f;  // the whole hours; without a class, hidden extensions not yet left out
  cele.From = ZaciatokHodiny(d1);
  cele.To = ZaciatokHodiny(d2);
  if (!trieda) cele.BezKlapiek.clear();
  CallFilter okraj1 = f, okraj2 = f;
  okraj1.To = cele.From;
  okraj2.From = cele.To;

  auto spolu = SucetHodin(db, f, trieda, d1, d2);
  if (!spolu) return Vysledok<std::int64_t>(Zlyhanie(spolu.error()));
  std::int64_t n = *spolu;

  const Podmienka podCele = podmienka(cele);
  // A linked call whose legs differ in what this filter looks at is
  // counted leg by leg.
  const std::string sledovane = std::to_string(SledovanePoctu(f, PoSmere(f, trieda)));
  const std::string zmiesana =
      "EXISTS (SELECT 1 FROM calls_zmiesane AS z WHERE z.linked_id = c.linked_id AND (z.rozdiely & " + sledovane +
      ") <> 0)";
  const CastiPoctu casti{db, f, trieda, prepojene, zoskupitelna, zmiesana, podCele};

  if (!f.BezKlapiek.empty() && !trieda) {
    if (auto r = OdoberSkryte(casti, n); !r) return Vysledok<std::int64_t>(Zlyhanie(r.error()));
  }
  if (auto r = PridajOkraje(casti, okraj1, okraj2, n); !r) return Vysledok<std::int64_t>(Zlyhanie(r.error()));
  if (f.Zoskupit && sZmiesanymi) {
    auto m = ZmiesaneHovory(casti, od, po);
    if (!m) return Vysledok<std::int64_t>(Zlyhanie(m.error()));
    n += *m;
  }
  return n;
}

}  // namespace

std::optional<Vysledok<std::int64_t>> RychlyPocet(Spojenie& db, const CallFilter& f, const Triedy* triedy) {
  return RychlyPocetS(db, f, triedy, true);
}

namespace {

// The earliest hour in [lo, hi) whose count is at most `prah` (the counts
// fall as the hour moves later), with that count; `hi` and no count when
// none is. None when the totals cannot count.
struct NajskorsiaHodinaS {
  std::int64_t hodina = 0;
  std::optional<std::int64_t> pocet;
};
template <class Pocet>
std::optional<Vysledok<NajskorsiaHodinaS>> NajskorsiaHodina(Pocet& pocet, std::int64_t prah, std::int64_t lo,
                                                            std::int64_t hi) {
  NajskorsiaHodinaS v;
  while (lo < hi) {
    const std::int64_t stred = lo + (hi - lo) / 2;
    auto n = pocet(stred);
    if (!n) return std::nullopt;
    if (!*n) return Vysledok<NajskorsiaHodinaS>(Zlyhanie(n->error()));
    if (**n <= prah) {
      hi = stred;
      v.pocet = **n;
    } else {
      lo = stred + 1;
    }
  }
  v.hodina = lo;
  return Vysledok<NajskorsiaHodinaS>(v);
}

// How many linked calls the grouped count of a filter over these hours
// counts leg by leg: a bound on how far the count without them can be
// from the count (none when the filter is counted without the totals).
std::optional<Vysledok<std::int64_t>> NajviacZmiesanych(Spojenie& db, const CallFilter& f, const Triedy* triedy,
                                                        const std::string& od, const std::string& po) {
  if (!f.Zoskupit) return Vysledok<std::int64_t>(0);
  // A department is counted through the totals when it is a class.
  const std::optional<TriedaFiltra> trieda = NajdiTriedu(f, triedy);
  if (!f.Ext.empty() || (!f.Klapky.empty() && !trieda)) return std::nullopt;
  return db.Cislo(
      "SELECT COUNT(DISTINCT linked_id) FROM calls_zmiesane INDEXED BY idx_calls_zmiesane_rozdiely WHERE "
      "rozdiely IN (" +
          RozdielySledovane(SledovanePoctu(f, PoSmere(f, trieda))) + ") AND hodina >= ? AND hodina <= ?",
      {od, po});
}

// The hours [lo, hi) where the earliest boundary with at most `pred` rows
// after it can lie, found by the counts without the calls whose legs
// differ (cheap: they read the totals and the range's edges, not those
// calls), which differ from the counts by at most the number of those
// calls; none when they cannot tell. `pocetOd` counts from an hour.
template <class Pocet>
std::optional<Vysledok<std::pair<std::int64_t, std::int64_t>>> Priblizne(Spojenie& db, const CallFilter& f,
                                                                         const Triedy* triedy, std::int64_t pred,
                                                                         std::int64_t prva, std::int64_t posledna,
                                                                         Pocet& pocetOd) {
  using Rozsah = Vysledok<std::pair<std::int64_t, std::int64_t>>;
  auto m = NajviacZmiesanych(db, f, triedy, HodinaZTextu(CasDB(f.From)), HodinaZTextu(CasDB(f.To)));
  if (!m) return std::nullopt;
  if (!*m) return Rozsah(Zlyhanie(m->error()));
  const std::int64_t najviac = **m;
  // The earliest hours whose counts without them are within `najviac` of
  // `pred` either way.
  auto bezNich = [&](std::int64_t h) { return pocetOd(h, false); };
  auto od = NajskorsiaHodina(bezNich, pred + najviac, prva, posledna + 1);
  if (!od) return std::nullopt;
  if (!*od) return Rozsah(Zlyhanie(od->error()));
  auto po = NajskorsiaHodina(bezNich, pred - najviac, prva, posledna + 1);
  if (!po) return std::nullopt;
  if (!*po) return Rozsah(Zlyhanie(po->error()));
  // From `po` on the count is within `pred`, before `od` above it.
  return Rozsah(std::pair((*od)->hodina, std::min((*po)->hodina + 1, posledna + 1)));
}

// The earliest boundary in the hours [lo, hi) with at most `pred` rows
// after it; none found is an empty value, none when the totals cannot
// count.
template <class Pocet>
std::optional<Vysledok<std::optional<HranicaStrany>>> NajskorsiaHranica(Pocet& pocetOd, std::int64_t pred,
                                                                        std::int64_t lo, std::int64_t hi) {
  using Najdena = Vysledok<std::optional<HranicaStrany>>;
  auto h = NajskorsiaHodina(pocetOd, pred, lo, hi);
  if (!h) return std::nullopt;
  if (!*h) return Najdena(Zlyhanie(h->error()));
  if (!(*h)->pocet) return Najdena(std::nullopt);
  return Najdena(HranicaStrany{Cas::ZUnix((*h)->hodina * 3600, 0), *(*h)->pocet});
}

}  // namespace

std::optional<Vysledok<HranicaStrany>> NajdiHranicuStrany(Spojenie& db, const CallFilter& f, std::int64_t pred,
                                                          const Triedy* triedy) {
  if (pred <= 0 || !(f.From < f.To)) return std::nullopt;
  const std::string odText = CasDB(f.From);
  if (HodinaZTextu(odText).empty()) return std::nullopt;
  // The hours [h, h + 1) that lie whole inside the range, by their number
  // since the epoch: each one's start is a boundary whose rows to the end
  // of the range the totals count.
  const std::int64_t od = f.From.Unix(), po = f.To.Unix();
  const std::int64_t prva = od / 3600 + (od % 3600 != 0 ? 1 : 0), posledna = po / 3600 - 1;
  if (od < 0 || prva > posledna) return std::nullopt;
  auto pocetOd = [&](std::int64_t h, bool sZmiesanymi = true) {
    CallFilter g = f;
    g.From = Cas::ZUnix(h * 3600, 0);
    return RychlyPocetS(db, g, triedy, sZmiesanymi);
  };
  // The earliest boundary with at most `pred` rows after it, among the
  // hours the cheaper counts leave. Those hours are checked at their edges
  // (the count just before them above `pred`, a boundary among them or
  // none in the range at all); else every hour is searched.
  std::int64_t lo = prva, hi = posledna + 1;
  if (auto z = Priblizne(db, f, triedy, pred, prva, posledna, pocetOd)) {
    if (!*z) return Vysledok<HranicaStrany>(Zlyhanie(z->error()));
    std::tie(lo, hi) = **z;
  }
  auto hladane = NajskorsiaHranica(pocetOd, pred, lo, hi);
  if (!hladane) return std::nullopt;
  if (!*hladane) return Vysledok<HranicaStrany>(Zlyhanie(hladane->error()));
  std::optional<HranicaStrany> najdena = **hladane;
  bool overene = najdena || hi > posledna;
  if (overene && lo > prva) {
    auto n = pocetOd(lo - 1);
    if (!n) return std::nullopt;
    if (!*n) return Vysledok<HranicaStrany>(Zlyhanie(n->error()));
    overene = **n > pred;
  }
  if (!overene) {
    hladane = NajskorsiaHranica(pocetOd, pred, prva, posledna + 1);
    if (!hladane) return std::nullopt;
    if (!*hladane) return Vysledok<HranicaStrany>(Zlyhanie(hladane->error()));
    najdena = **hladane;
  }
  if (!najdena) return std::nullopt;
  return Vysledok<HranicaStrany>(*najdena);
}

}  // namespace brevlin::suhrny
