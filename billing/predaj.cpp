/*
 * Keeps the live resale settings behind a reader-writer lock, checks changes to them against the
 * allowed sale lists, and prices calls for resale. A computation first takes a Config that carries
 * the live section (SPredajom). It then builds one ocenovacPredaja from that Config and calls Ocen
 * for each call. The pricer picks the department's method, loads each sale list at most once into
 * its own cache, then applies the minimum and the optional rounding. DoplnPredaj runs this over a
 * plain call list.
 */
#include "billing/predaj.h"

#include <algorithm>
#include <mutex>

#include "base/retazce.h"
#include "base/subory.h"
#include "core/extnames.h"
#include "core/log.h"

namespace brevlin {

// Returns a copy, so the caller holds no reference into cfg_ once the shared lock is released.
PredajConfig PredajNastavenie::Nastavenie() const {
  std::shared_lock zamok(mu_);
  return cfg_;
}

void PredajNastavenie::Nastav(PredajConfig cfg) {
  std::unique_lock zamok(mu_);
  cfg_ = std::move(cfg);
}

// cfg is taken by value, so the caller's Config is untouched and only the returned copy gets the
// live section.
Config PredajNastavenie::SPredajom(Config cfg) const {
  cfg.Predaj = Nastavenie();
  return cfg;
}

std::shared_ptr<PredajNastavenie> NovePredajNastavenie(PredajConfig cfg) {
  return std::make_shared<PredajNastavenie>(std::move(cfg));
}

bool PlatnySposobPredaja(const std::string& s) {
  return s.empty() || s == "ziadny" || s == "prirazka" || s == "cennik";
}

namespace {

[[nodiscard]] Hotovo OverSposob(const std::string& miesto, const PredajSposob& s,
                                const std::vector<std::string>& povolene) {
  if (!PlatnySposobPredaja(s.Sposob)) return Zlyhanie("{}: neznámy spôsob {}", miesto, Citat(s.Sposob));
  // Negatives are refused for every method, even in fields that the method ignores.
  if (s.Percent < 0 || s.ZaMinutu < 0 || s.Minimum < 0) {
    return Zlyhanie("{}: prirážka ani minimum nemôžu byť záporné", miesto);
  }
  if (s.Sposob != "cennik") return {};
  // Only the emptiness check trims. The membership test below compares the path exactly, so a path
  // with a leading space is not allowed.
  if (Orez(s.Cennik).empty()) return Zlyhanie("{}: chýba predajný cenník", miesto);
  if (std::find(povolene.begin(), povolene.end(), s.Cennik) == povolene.end()) {
    return Zlyhanie("{}: predajný cenník {} nie je medzi ponúkanými cenníkmi", miesto, Citat(s.Cennik));
  }
  // Loading the list here proves that it parses now, so a list that is allowed but broken is
  // refused at once instead of being billed at cost later.
  auto r = LoadPricelist(s.Cennik);
  if (!r) return Zlyhanie("{}: {}", miesto, r.error().text());
  return {};
}

}  // namespace

[[nodiscard]] Hotovo Over(const PredajConfig& c, const std::vector<std::string>& povolene) {
  // The default method is checked before any department, so its error is the one reported when
  // both are invalid.
  if (auto h = OverSposob("predvolene", c.Predvolene, povolene); !h) return h;
  for (const auto& [skupina, sposob] : c.Skupiny) {
    if (auto h = OverSposob(skupina, sposob, povolene); !h) return h;
  }
  return {};
}

std::vector<std::string> ZoznamCennikov() {
  std::vector<std::string> v;
  auto mena = MenaVPriecinku("pricelists");
  if (!mena) return v;
  for (const std::string& meno : *mena) {
    if (!KonciNa(meno, ".csv")) continue;
    // The risky-prefix list is skipped whatever its letter case, e.g. "RIZIKOVE.csv".
    if (RovnakeBezVelkosti(meno, "rizikove.csv")) continue;
    v.push_back("pricelists/" + meno);
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> PovoleneCenniky(const PredajConfig& ulozene) {
  std::vector<std::string> v = ZoznamCennikov();
  auto pridaj = [&](const PredajSposob& s) {
    if (!s.Cennik.empty() && std::find(v.begin(), v.end(), s.Cennik) == v.end()) v.push_back(s.Cennik);
  };
  // Saved paths not in the folder are appended after the sorted offered ones, default first and
  // then departments, each only once, so a path already in use stays choosable.
  pridaj(ulozene.Predvolene);
  for (const auto& [skupina, sposob] : ulozene.Skupiny) pridaj(sposob);
  return v;
}

ocenovacPredaja novyOcenovacPredaja(const Config& cfg, int miest) {
  ocenovacPredaja o;
  o.cfg_ = cfg.Predaj;
  // A place count of zero or less falls back to 2 decimals.
  o.decimals_ = miest > 0 ? miest : 2;
  o.roundEach_ = cfg.RoundEachCall;
  return o;
}

const PredajSposob& ocenovacPredaja::sposobPre(const std::string& skupina) const {
  if (!skupina.empty()) {
    auto it = cfg_.Skupiny.find(skupina);
    if (it != cfg_.Skupiny.end()) return it->second;
  }
  return cfg_.Predvolene;
}

const Rater* ocenovacPredaja::cennik(const std::string& cesta) {
  auto it = cenniky_.find(cesta);
  // A failed load is cached as an empty entry, so a broken list is loaded and logged only once per
  // pricer. Every later call in that computation then falls back to cost.
  if (it == cenniky_.end()) {
    auto r = LoadPricelist(cesta);
    if (r) {
      it = cenniky_.emplace(cesta, std::move(*r)).first;
    } else {
      Loguj("UPOZORNENIE: predajny cennik {} sa nedal nacitat, uctuje sa naklad: {}", cesta, r.error().text());
      it = cenniky_.emplace(cesta, std::nullopt).first;
    }
  }
  return it->second ? &*it->second : nullptr;
}

template <class Hovor>
double ocenovacPredaja::Ocen(const Hovor& c, const std::string& skupina, double nakladPred, double nakladPo) {
  const PredajSposob& s = sposobPre(skupina);
  // For "" and "ziadny", and for a sale list that failed to load, the resale price is the cost
  // after free minutes.
  double cena = nakladPo;
  if (s.Sposob == "cennik") {
    if (const Rater* r = cennik(s.Cennik)) {
      // A sale list prices what the firm dialled; it has nothing to charge
      // for an incoming or internal call.
      cena = c.Direction == kOdchadzajuci ? r->Rate(c.Dst, c.BillSec).Cost : 0;
    }
  } else if (s.Sposob == "prirazka") {
    // The surcharge is applied to the cost before free minutes, and the per-minute charge counts
    // started minutes. Example: Percent 20, nakladPred 0.50, ZaMinutu 0.05 and BillSec 61 give
    // 0.60 + 0.05 × 2 = 0.70.
    cena = (s.Percent / 100 + 1) * nakladPred;
    if (s.ZaMinutu > 0 && c.BillSec > 0) cena += s.ZaMinutu * static_cast<double>((c.BillSec + 59) / 60);
  }
  // The minimum applies only to calls with billed seconds, so a call of zero seconds keeps its
  // computed price even below the minimum.
  if (c.BillSec > 0 && cena < s.Minimum) cena = s.Minimum;
  if (roundEach_) cena = ZaokruhliNa(cena, decimals_);
  return cena;
}
// The template body lives only in this file, so these explicit instantiations are what let other
// files call Ocen for the two call types.
template double ocenovacPredaja::Ocen(const Call&, const std::string&, double, double);
template double ocenovacPredaja::Ocen(const HovorRozuctovania&, const std::string&, double, double);

std::vector<Call>& DoplnPredaj(std::vector<Call>& calls, const Config& cfg, const ExtNameStore& names) {
  // When resale is off, the calls are returned untouched and Predaj keeps whatever value it
  // already had.
  if (!cfg.Predaj.Zapnute) return calls;
  ocenovacPredaja o = novyOcenovacPredaja(cfg, cfg.RoundDecimals);
  // Ocen already rounds when per-call rounding is on; the rounding to 4 decimals below is applied
  // to every call on top of that.
  for (Call& c : calls) {
    // A single call carries no share of the free minutes, so its cost is
    // the same before and after them.
    c.Predaj = ZaokruhliNa(o.Ocen(c, names.Skupina(c.Ext), c.Cost, c.Cost), 4);
  }
  return calls;
}

}  // namespace brevlin
