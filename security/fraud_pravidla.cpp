/*
 * Runs the six fraud tests and cuts a pass's window down to what each rule judges. PosudPravidlo
 * keeps the newest-first head of the window from the rule's starting time, bezVynimiek drops the
 * calls that exceptions cover, and vyhodnotPravidlo sends the rest to the test for the rule's
 * code. The tests work on pointers into the window and copy calls only into a hit. The grouping
 * tests build their groups with Skupiny and order a hit by start with PodlaZaciatku.
 */
#include "security/fraud_pravidla.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "base/retazce.h"
#include "billing/rating.h"
#include "core/extnames.h"

namespace brevlin {

namespace {

// The hit of the calls sorted by start, earliest first.
zasahPravidla PodlaZaciatku(std::vector<const Call*> hovory) {
  // The stable sort keeps calls with equal starts in window order.
  std::stable_sort(hovory.begin(), hovory.end(), [](const Call* a, const Call* b) { return a->Start < b->Start; });
  zasahPravidla z;
  z.hovory.reserve(hovory.size());
  for (const Call* c : hovory) z.hovory.push_back(*c);
  return z;
}

// The calls grouped by a key, each group in window order; groups in no
// particular order.
template <class K>
std::unordered_map<std::string, std::vector<const Call*>> Skupiny(const HovoryPravidla& hovory, K kluc) {
  std::unordered_map<std::string, std::vector<const Call*>> m;
  for (const Call* c : hovory) {
    // A null key leaves the call out; operator[] creates a group at its first call.
    if (const std::string* k = kluc(*c)) m[*k].push_back(c);
  }
  return m;
}

}  // namespace

std::vector<std::string> zasahPravidla::klapky() const {
  // The set both drops duplicate extensions and orders them by PoradieKlapiek.
  std::set<std::string, PoradieKlapiek> s;
  for (const Call& c : hovory) {
    if (!c.Ext.empty()) s.insert(c.Ext);
  }
  return {s.begin(), s.end()};
}

std::pair<Cas, Cas> zasahPravidla::rozsah() const {
  if (hovory.empty()) return {};
  // Every call is scanned because the P1, P2 and P3 hits keep window order (newest first), not
  // start order.
  Cas od = hovory.front().Start, do_ = hovory.front().Start;
  for (const Call& c : hovory) {
    od = std::min(od, c.Start);
    do_ = std::max(do_, c.Start);
  }
  return {od, do_};
}

double zasahPravidla::suma() const {
  double s = 0;
  for (const Call& c : hovory) s += c.Cost;
  // Rounding the total once means, for example, 0.1 + 0.2 gives 0.3.
  return ZaokruhliNa(s, 2);
}

HovoryPravidla bezVynimiek(std::span<const Call> hovory, const std::string& kod,
                           const std::vector<FraudVynimka>& vynimky) {
  // Only the exceptions that can cover a call of this rule are tried.
  std::vector<const FraudVynimka*> platne;
  for (const FraudVynimka& x : vynimky) {
    // An exception with neither an extension nor a prefix is never tried, and neither is one tied
    // to another rule; an empty Pravidlo applies to every rule.
    if ((!x.Ext.empty() || !x.Prefix.empty()) && (x.Pravidlo.empty() || x.Pravidlo == kod)) platne.push_back(&x);
  }
  HovoryPravidla v;
  v.reserve(hovory.size());
  for (const Call& c : hovory) {
    bool kryta = std::any_of(platne.begin(), platne.end(), [&](const FraudVynimka* x) { return x->Plati(kod, c); });
    if (!kryta) v.push_back(&c);
  }
  return v;
}

std::optional<zasahPravidla> vyhodnotPravidlo(const FraudPravidlo& p, const HovoryPravidla& hovory, const Cas& teraz,
                                              const RizikoveCisla& rizikove, const ZvyknutaNaNoc& zvyknutaNaNoc) {
  // A disabled rule, or a code that is not exactly two characters, gives no hit.
  if (!p.Zapnute || p.Kod.size() != 2) return std::nullopt;
  const Cas odKedy = teraz.PridajSekundy(-3600);
  auto poslednaHodina = [&] {
    HovoryPravidla v;
    for (const Call* c : hovory) {
      // This filter is applied again because the head may still hold earlier calls whose start
      // could not be read. Calls after teraz are kept.
      if (c->Start >= odKedy) v.push_back(c);
    }
    return v;
  };
  if (p.Kod == "P1") return prekrocenaCena(poslednaHodina(), p.PrahCena);
  if (p.Kod == "P2") return prekrocenaCena(hovory, p.PrahCena);
  if (p.Kod == "P3") return rizikovaDestinacia(poslednaHodina(), rizikove);
  if (p.Kod == "P4") return nocneVolania(hovory, p, teraz, zvyknutaNaNoc);
  if (p.Kod == "P5") return prilisVelaHovorov(poslednaHodina(), p.PrahPoctu);
  if (p.Kod == "P6") return seriaKratkychHovorov(poslednaHodina(), p);
  return std::nullopt;
}

std::optional<zasahPravidla> PosudPravidlo(const FraudPravidlo& p, const std::vector<Call>& okno,
                                           const std::vector<FraudVynimka>& vynimky, const Cas& teraz,
                                           const RizikoveCisla& rizikove, const ZvyknutaNaNoc& zvyknutaNaNoc) {
  // The window is newest first, so what a rule judges is its head: the last
  // hour (and what lies ahead of now), the current night, or all of it. The
  // head ends behind the last call late enough (a start that could not be
  // read sorts by its text, not its time); the rule itself drops the rest.
  Cas od;
  // P2 leaves od zero, which keeps the whole window.
  if (p.Kod == "P4") {
    od = zaciatokNoci(teraz, p.OdHod, p.DoHod);
  } else if (p.Kod != "P2") {
    od = teraz.PridajSekundy(-3600);
  }
  auto koniec = okno.end();
  if (!od.JeNula()) {
    // The search runs from the oldest end, and base() points just past the first call late enough.
    // Example: with starts 10:50, 10:20, 9:40 and od 9:50, the head is the first two calls. When
    // no call qualifies, the head is empty.
    koniec = std::find_if(okno.rbegin(), okno.rend(), [&](const Call& c) { return c.Start >= od; }).base();
  }
  return vyhodnotPravidlo(p, bezVynimiek(std::span<const Call>(okno.begin(), koniec), p.Kod, vynimky), teraz, rizikove,
                          zvyknutaNaNoc);
}

std::optional<zasahPravidla> prekrocenaCena(const HovoryPravidla& hovory, double prah) {
  // A threshold of zero or less switches the test off.
  if (prah <= 0) return std::nullopt;
  double s = 0;
  for (const Call* c : hovory) s += c->Cost;
  // The rounded total must be strictly above the threshold: 100.004 rounds to 100.00 and does not
  // hit a threshold of 100.
  if (!(ZaokruhliNa(s, 2) > prah)) return std::nullopt;
  zasahPravidla z;
  z.hovory.reserve(hovory.size());
  for (const Call* c : hovory) z.hovory.push_back(*c);
  return z;
}

std::optional<zasahPravidla> rizikovaDestinacia(const HovoryPravidla& hovory, const RizikoveCisla& rizikove) {
  zasahPravidla z;
  std::vector<std::string> mena;
  for (const Call* c : hovory) {
    auto p = rizikove.Najdi(c->Dst);
    if (!p) continue;
    z.hovory.push_back(*c);
    // A name is added only at its first match, so the description keeps first-match order without
    // repeats.
    if (std::find(mena.begin(), mena.end(), p->Nazov) == mena.end()) mena.push_back(p->Nazov);
  }
  if (z.hovory.empty()) return std::nullopt;
  z.popis = Spoj(mena, ", ");
  return z;
}

std::optional<zasahPravidla> nocneVolania(const HovoryPravidla& hovory, const FraudPravidlo& p, const Cas& teraz,
                                          const ZvyknutaNaNoc& zvyknutaNaNoc) {
  // Outside the night hours P4 never hits, whatever the calls.
  if (!vNocnychHodinach(teraz, p.OdHod, p.DoHod)) return std::nullopt;
  const Cas od = zaciatokNoci(teraz, p.OdHod, p.DoHod);
  auto skupiny = Skupiny(hovory, [&](const Call& c) -> const std::string* {
    // The key is Ext even when it is empty, so calls without an extension form one group of their
    // own.
    return (c.Start >= od && vNocnychHodinach(c.Start, p.OdHod, p.DoHod)) ? &c.Ext : nullptr;
  });
  auto zasiahne = [&](const std::vector<const Call*>& g, double faktor) {
    double suma = 0;
    for (const Call* c : g) suma += c->Cost;
    const double pocet = static_cast<double>(g.size());
    // Each threshold counts only when it is positive, and it must be strictly exceeded. With
    // PrahPoctu 5 and factor 2, 11 calls hit and 10 do not.
    return (p.PrahPoctu > 0 && pocet > static_cast<double>(p.PrahPoctu) * faktor) ||
           (p.PrahCena > 0 && suma > p.PrahCena * faktor);
  };
  std::vector<const Call*> zasah;
  for (const auto& [ext, g] : skupiny) {
    // A group that stays under the thresholds as they stand stays under them
    // doubled too, so the history is read only for the others.
    if (!zasiahne(g, 1)) continue;
    // The empty-extension group and an empty zvyknutaNaNoc function never get the doubled
    // thresholds.
    if (!ext.empty() && zvyknutaNaNoc && zvyknutaNaNoc(ext) && !zasiahne(g, 2)) continue;
    zasah.insert(zasah.end(), g.begin(), g.end());
  }
  if (zasah.empty()) return std::nullopt;
  return PodlaZaciatku(std::move(zasah));
}

std::optional<zasahPravidla> prilisVelaHovorov(const HovoryPravidla& hovory, std::int64_t prah) {
  if (prah <= 0) return std::nullopt;
  auto skupiny = Skupiny(hovory, [](const Call& c) { return c.Ext.empty() ? nullptr : &c.Ext; });
  std::vector<const Call*> zasah;
  for (const auto& [ext, g] : skupiny) {
    // Strictly more: a threshold of 10 needs 11 calls.
    if (static_cast<std::int64_t>(g.size()) > prah) zasah.insert(zasah.end(), g.begin(), g.end());
  }
  if (zasah.empty()) return std::nullopt;
  return PodlaZaciatku(std::move(zasah));
}

std::optional<zasahPravidla> seriaKratkychHovorov(const HovoryPravidla& hovory, const FraudPravidlo& p) {
  if (p.PrahPoctu <= 0 || p.Sekundy <= 0) return std::nullopt;
  auto skupiny = Skupiny(hovory, [&](const Call& c) -> const std::string* {
    // A number counts as international when it has only digits and begins with "00". A call counts
    // as short when its Duration is strictly below Sekundy.
    bool medzinarodne = c.Dst.size() >= 2 && SamCislice(c.Dst) && ZacinaNa(c.Dst, "00");
    return (medzinarodne && c.Duration < p.Sekundy) ? &c.Dst : nullptr;
  });
  std::vector<const Call*> zasah;
  std::vector<std::string> cisla;
  for (const auto& [dst, g] : skupiny) {
    // At least PrahPoctu calls hit, unlike P5, which needs strictly more than its threshold.
    if (static_cast<std::int64_t>(g.size()) < p.PrahPoctu) continue;
    zasah.insert(zasah.end(), g.begin(), g.end());
    cisla.push_back(dst);
  }
  if (zasah.empty()) return std::nullopt;
  // The groups come in no set order, so the numbers are sorted to keep the description stable.
  std::sort(cisla.begin(), cisla.end());
  zasahPravidla z = PodlaZaciatku(std::move(zasah));
  z.popis = Spoj(cisla, ", ");
  return z;
}

Cas zaciatokNoci(const Cas& t, int odHod, int /*doHod*/) {
  Datum d = t.Rozloz();
  // Before odHod the night began the day before: with odHod 22, at 03:00 on the 5th the start is
  // 22:00 on the 4th.
  if (d.hodina < odHod) d = DatumZDni(DniOdEpochy(d.rok, d.mesiac, d.den) - 1);
  d.hodina = odHod;
  d.minuta = 0;
  d.sekunda = 0;
  // The result keeps the time's zone: a local time is rebuilt through the local date, any other
  // through the same offset.
  return t.JeLokalny() ? Cas::ZLokalnehoDatumu(d) : Cas::ZDatumu(d, t.Posun());
}

}  // namespace brevlin
