#include "billing/rating.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/cesty.h"
#include "base/retazce.h"
#include "core/cesty.h"
#include "core/csv.h"

namespace brevlin {

double ZaokruhliNa(double x, int desatinne) {
  if (!std::isfinite(x)) return x;
  desatinne = std::clamp(desatinne, 0, 15);
  double m = 1;
  for (int i = 0; i < desatinne; ++i) m *= 10;
  double y = std::fabs(x) * m;
  double cele = std::floor(y);
  // A few operations on binary doubles leave a relative error of about 1e-16;
  // prices written with a few decimals never come that close to a half
  // without being one. The tolerance is capped, so that it stays far below
  // the half for any amount (a whole number never rounds up).
  double tolerancia = std::min(1e-9 + y * 1e-14, 1e-4);
  double r = (y - cele >= 0.5 - tolerancia) ? cele + 1 : cele;
  if (r == 0) return 0.0;
  return std::copysign(r / m, x);
}

// ---- Rater ----

Rater::Rater(std::string name, CislovaciPlan plan, std::vector<Rule> rules)
    : name_(std::move(name)), plan_(std::move(plan)), rules_(std::move(rules)) {
  std::stable_sort(rules_.begin(), rules_.end(),
                   [](const Rule& a, const Rule& b) { return a.Prefix.size() > b.Prefix.size(); });
  uzly_.emplace_back();
  // Insert in rule order: of equal prefixes the first keeps its place.
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    std::int32_t u = 0;
    for (char c : rules_[i].Prefix) u = DietaAleboNove(u, static_cast<unsigned char>(c));
    if (uzly_[u].pravidlo < 0) uzly_[u].pravidlo = static_cast<std::int32_t>(i);
  }
  std::sort(ine_.begin(), ine_.end());
}

std::int32_t Rater::Dieta(std::int32_t uzol, unsigned char b) const {
  if (b >= '0' && b <= '9') return uzly_[uzol].deti[b - '0'];
  std::uint64_t k = (static_cast<std::uint64_t>(uzol) << 8) | b;
  auto it = std::lower_bound(ine_.begin(), ine_.end(), std::make_pair(k, std::int32_t{-1}),
                             [](const auto& a, const auto& c) { return a.first < c.first; });
  if (it != ine_.end() && it->first == k) return it->second;
  return -1;
}

std::int32_t Rater::DietaAleboNove(std::int32_t uzol, unsigned char b) {
  if (b >= '0' && b <= '9') {
    std::int32_t d = uzly_[uzol].deti[b - '0'];
    if (d >= 0) return d;
  } else {
    // Still unsorted while building: a plain search (prefixes with other
    // bytes than digits are few).
    std::uint64_t k = (static_cast<std::uint64_t>(uzol) << 8) | b;
    for (const auto& [kk, d] : ine_) {
      if (kk == k) return d;
    }
  }
  auto nove = static_cast<std::int32_t>(uzly_.size());
  uzly_.emplace_back();
  if (b >= '0' && b <= '9') {
    uzly_[uzol].deti[b - '0'] = nove;
  } else {
    ine_.emplace_back((static_cast<std::uint64_t>(uzol) << 8) | b, nove);
  }
  return nove;
}

const Rule* Rater::PravidloNormalizovane(std::string_view n) const {
  if (uzly_.empty()) return nullptr;
  std::int32_t u = 0;
  std::int32_t najlepsie = uzly_[0].pravidlo;
  for (char c : n) {
    u = Dieta(u, static_cast<unsigned char>(c));
    if (u < 0) break;
    if (uzly_[u].pravidlo >= 0) najlepsie = uzly_[u].pravidlo;
  }
  return najlepsie >= 0 ? &rules_[najlepsie] : nullptr;
}

const Rule* Rater::Pravidlo(std::string_view dst) const {
  if (rules_.empty()) return nullptr;
  return PravidloNormalizovane(plan_.Normalizuj(dst));
}

Ocenenie Rater::Rate(std::string_view dst, std::int64_t billsec) const {
  if (billsec <= 0 || rules_.empty()) return {};
  const Rule* r = Pravidlo(dst);
  if (r == nullptr) return {kNeznamaDestinacia, "", 0};
  return RatePodla(*r, billsec);
}

Ocenenie Rater::RatePodla(const Rule& rule, std::int64_t billsec) {
  const Rule* r = &rule;
  std::int64_t uctovane = 0;
  std::int64_t zvysok = billsec;
  if (r->FirstInterval > 0) {
    uctovane = r->FirstInterval;
    zvysok = billsec - r->FirstInterval;
  }
  if (zvysok > 0 && r->NextInterval > 0) {
    std::int64_t n = r->NextInterval;
    uctovane += n * ((zvysok + n - 1) / n);
  }
  double cena = static_cast<double>(uctovane) * r->PricePerMin / 60 + r->SetupFee;
  return {r->Name, r->Operator, ZaokruhliNa(cena, 4)};
}

// ---- Loading ----

namespace {

// The code of the plan line, when the file has one before its first data line.
std::optional<std::string> KodPlanu(std::string_view text) {
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t e = text.find('\n', i);
    std::size_t koniec = e == std::string_view::npos ? text.size() : e;
    std::string_view riadok = Orez(text.substr(i, koniec - i));
    i = koniec + 1;
    if (riadok.empty()) {
      if (e == std::string_view::npos) break;
      continue;
    }
    if (riadok.front() != '#') break;
    std::string k = MaleAscii(Orez(riadok.substr(1)));
    for (std::string_view znak : {std::string_view("plan:"), std::string_view("profil:")}) {
      if (ZacinaNa(k, znak)) return std::string(Orez(std::string_view(k).substr(znak.size())));
    }
    if (e == std::string_view::npos) break;
  }
  return std::nullopt;
}

std::optional<int> Interval(std::string_view s) {
  auto v = ParseCele(s);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace

[[nodiscard]] Vysledok<Rater> CitajCennik(std::string_view obsah, const std::string& path) {
  // Spreadsheet programs save a byte-order mark; it must not hide the plan
  // line or the header.
  std::string_view text = BezBOM(obsah);

  CislovaciPlan plan = PlanSK;
  std::string meno = MaleAscii(MenoZaLomkou(path));
  if (auto kod = KodPlanu(text)) {
    auto [p, znamy] = PlanPodlaKodu(*kod);
    if (!znamy) {
      return Zlyhanie("cennik {}: neznamy profil cislovacieho planu {} (podporovane: sk, cz, pl, -)", path,
                      Citat(*kod));
    }
    plan = p;
  } else if (ZacinaNa(meno, "cz_")) {
    plan = PlanCZ;
  } else if (ZacinaNa(meno, "pl_")) {
    plan = PlanPL;
  }

  // The reader knows only the line and column; which list it was is ours to say.
  auto zaznamy = CitajCSV(text);
  if (!zaznamy)
    return Zlyhanie(Chyba::Obal(fmt::format("cennik {}: {}", path, zaznamy.error().text()), zaznamy.error()));

  std::vector<Rule> pravidla;
  pravidla.reserve(zaznamy->size());
  for (std::size_t i = 0; i < zaznamy->size(); ++i) {
    const ZaznamCSV& z = (*zaznamy)[i];
    if (z.size() < 7) continue;
    if (RovnakeBezVelkosti(Orez(z[0]), "prefix")) continue;
    auto cena = parseNum(z[3]);
    auto poplatok = parseNum(z[4]);
    auto prvy = Interval(z[5]);
    auto dalsi = Interval(z[6]);
    if (!cena || !poplatok || !prvy || !dalsi) return Zlyhanie("cennik {}: chybny riadok {}", path, i + 1);
    pravidla.push_back(Rule{std::string(Orez(z[0])), std::string(Orez(z[1])), std::string(Orez(z[2])), *cena, *poplatok,
                            *prvy, *dalsi});
  }

  std::string nazov(MenoZaLomkou(path));
  if (KonciNa(nazov, ".csv")) nazov.resize(nazov.size() - 4);
  return Rater(std::move(nazov), plan, std::move(pravidla));
}

[[nodiscard]] Vysledok<Rater> LoadPricelist(const std::string& path) {
  // The system's error of an unreadable file names the file already.
  auto obsah = CitajSubor(path);
  if (!obsah) return Zlyhanie(obsah.error());
  return CitajCennik(*obsah, path);
}

// ---- TrunkRating ----

const Rater* TrunkRating::RaterPre(std::string_view trunk) const {
  if (auto it = byTrunk_.find(trunk); it != byTrunk_.end()) return it->second.get();
  return def_.get();
}

Ocenenie TrunkRating::Rate(std::string_view trunk, std::string_view dst, std::int64_t billsec) const {
  const Rater* r = RaterPre(trunk);
  Ocenenie o = r ? r->Rate(dst, billsec) : Ocenenie{};
  if (auto it = operators_.find(trunk); it != operators_.end()) o.Operator = it->second;
  return o;
}

CislovaciPlan TrunkRating::PlanPre(std::string_view trunk) const {
  if (auto it = byTrunk_.find(trunk); it != byTrunk_.end()) return it->second->Plan();
  if (def_) return def_->Plan();
  return PlanSK;
}

void TrunkRating::Normalizuj(std::string_view smer, std::string_view trunk, std::string& src, std::string& dst) const {
  if (smer == kPrichadzajuci) {
    src = PlanPre(trunk).Normalizuj(src);
  } else if (smer == kOdchadzajuci) {
    dst = PlanPre(trunk).Normalizuj(dst);
  }
}

namespace {
// What went wrong with a list, without the list's path, which the caller
// names itself: the list's own errors begin with it and the system's error
// of an unreadable file carries it.
std::string PricinaCennika(const Chyba& e, const std::string& path) {
  if (e.kod() != 0) return TextErrno(e.kod());
  std::string zaciatok = "cennik " + path + ": ";
  if (ZacinaNa(e.text(), zaciatok)) return e.text().substr(zaciatok.size());
  return e.text();
}
}  // namespace

[[nodiscard]] Vysledok<TrunkRating> NewTrunkRating(const Config& cfg, std::shared_ptr<const Rater> def) {
  TrunkRating tr;
  tr.def_ = std::move(def);
  std::map<std::string, std::shared_ptr<const Rater>> cache;
  cache[cfg.Pricelist] = tr.def_;
  for (const auto& [linka, t] : cfg.Trunks) {
    if (!t.Operator.empty()) tr.operators_[linka] = t.Operator;
    if (t.Pricelist.empty() || t.Pricelist == cfg.Pricelist) continue;
    auto it = cache.find(t.Pricelist);
    if (it == cache.end()) {
      auto r = LoadPricelist(t.Pricelist);
      if (!r)
        return Zlyhanie(Chyba::Obal(
            fmt::format("linka {}: cennik {}: {}", linka, t.Pricelist, PricinaCennika(r.error(), t.Pricelist)),
            r.error()));
      it = cache.emplace(t.Pricelist, std::make_shared<const Rater>(std::move(*r))).first;
    }
    tr.byTrunk_[linka] = it->second;
  }
  return tr;
}

}  // namespace brevlin
