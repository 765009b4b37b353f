#include "web/prehlad.h"

#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "billing/cena_mesiaca.h"
#include "billing/fakturacia.h"
#include "billing/predaj.h"
#include "billing/rating.h"
#include "billing/suma_cien.h"
#include "billing/vyber_rozuctovania.h"
#include "core/extnames.h"
#include "store/store.h"
#include "web/ceny_mesiacov.h"
#include "web/filter.h"
#include "web/uvolnenie_pamate.h"

namespace brevlin {

namespace {

// A period is read whole; the limit only guards the memory.
constexpr std::int64_t kNajviacHovorov = 1'000'000;
constexpr std::size_t kMesiacovPrehladu = 12;
constexpr std::size_t kPrvychRiadkov = 10;

struct Destinacia {
  std::string nazov;
  std::int64_t hovorov = 0;
  double cena = 0;
  SumaCien sucet;
};

// The destinations of a period's calls with a cost, by name.
class Destinacie : public OdberRozuctovania {
public:
  explicit Destinacie(std::string nezname) : nezname_(std::move(nezname)) {}
  void Zacni() override { skupiny_.clear(); }
  void Pridaj(const HovorRozuctovania& c) override {
    if (c.Cost <= 0) return;
    const std::string& meno = c.DstName.empty() ? nezname_ : c.DstName;
    auto it = skupiny_.find(meno);
    if (it == skupiny_.end()) it = skupiny_.emplace(meno, Destinacia{meno, 0, 0, {}}).first;
    it->second.hovorov++;
    it->second.sucet.Pridaj(c.Cost);
  }
  // The dearest first.
  std::vector<Destinacia> Najdrahsie() {
    std::vector<Destinacia> v;
    v.reserve(skupiny_.size());
    for (auto& [meno, d] : skupiny_) {
      d.cena = d.sucet.Zaokruhlena(2);
      v.push_back(std::move(d));
    }
    // Equal costs keep the name order, so the list comes out the same each time.
    std::stable_sort(v.begin(), v.end(), [](const Destinacia& a, const Destinacia& b) { return a.cena > b.cena; });
    if (v.size() > kPrvychRiadkov) v.resize(kPrvychRiadkov);
    return v;
  }

private:
  std::string nezname_;
  std::map<std::string, Destinacia, std::less<>> skupiny_;
};

// The filtered period: its allocation and its destinations from one read
// of the whole period (CeleObdobie of the filter).
class Obdobie : public OdberRozuctovania {
public:
  Obdobie(const Config& cfg, const ExtNameStore& names, const CallFilter& f, std::string nezname)
      : rozuctovanie(cfg, names, f), destinacie(std::move(nezname)), vyber_(f) {}
  void Zacni() override {
    rozuctovanie.Zacni();
    destinacie.Zacni();
  }
  void Pridaj(const HovorRozuctovania& c) override {
    rozuctovanie.Pridaj(c);
    if (vyber_.Zahrna(c)) destinacie.Pridaj(c);
  }
  ZberRozuctovania rozuctovanie;
  Destinacie destinacie;

private:
  VyberRozuctovania vyber_;
};

class Prehlad {
public:
  explicit Prehlad(const KontextWebu& k)
      : k_(k), names_(k.objekty.names ? k.objekty.names : std::make_shared<ExtNameStore>("", "")) {}

  void Suhrn(const Poziadavka& r, Odpoved& w) const {
    if (!OverHladanie(r, w, k_.jazyk())) return;
    CallFilter f = filter(r);
    const Config cfg = k_.objekty.predaj ? k_.objekty.predaj->SPredajom(k_.cfg) : k_.cfg;
    // The allocation takes the calls while they are read: no month of
    // them is held. A filter's view is that of the whole period.
    ZberRozuctovania rozuctovanie(cfg, *names_, f);
    const CastRozuctovania cast{f.From, f.To, f.Zoskupit, f.ZoskupitPrepojene, &rozuctovanie};
    if (auto c = k_.objekty.store->Rozuctuj(CeleObdobie(f), {&cast, 1}, PotrebujeNazvy(f)); !c) {
      ChybaText(w, 500, c.error().text());
      return;
    }
    writeJSON(w, nlohmann::ordered_json(rozuctovanie.Vysledok()));
  }

  void Mesiace(const Poziadavka& r, Odpoved& w) const {
    if (!OverHladanie(r, w, k_.jazyk())) return;
    const CallFilter f = filter(r);
    // The overview keeps the settings read at start, resale included. The
    // period's calls come as the call list groups them, with their
    // destination names.
    Obdobie obdobie(k_.cfg, *names_, f, k_.jazyk().T("prehlad.neznama_destinacia"));
    const CastRozuctovania castObdobia{f.From, f.To, f.Zoskupit, f.ZoskupitPrepojene, &obdobie};

    // The current billing period and the eleven before it, each found from
    // the second before the next one starts, so a month with a
    // daylight-saving change still starts at local midnight.
    std::vector<ZuctovacieObdobie> obdobia;
    obdobia.push_back(ZuctovacieObdobiePre(k_.teraz(), k_.cfg.BillingStartDay));
    while (obdobia.size() < kMesiacovPrehladu) {
      obdobia.push_back(ZuctovacieObdobiePre(obdobia.back().Od.PridajSekundy(-1), k_.cfg.BillingStartDay));
    }
    std::reverse(obdobia.begin(), obdobia.end());
    auto ceny = CenyObdobi(f, obdobia, castObdobia);
    if (!ceny) {
      ChybaText(w, 500, ceny.error().text());
      return;
    }

    nlohmann::ordered_json j;
    j["mesiace"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < obdobia.size(); ++i) {
      Datum d = obdobia[i].Od.Rozloz();
      nlohmann::ordered_json mesiac;
      mesiac["obdobie"] = fmt::format("{:02}/{:04}", d.mesiac, d.rok);
      mesiac["od"] = FormatujDatumISO(obdobia[i].Od);
      mesiac["cena"] = (*ceny)[i];
      j["mesiace"].push_back(std::move(mesiac));
    }
    const Rozuctovanie rozuctovanie = obdobie.rozuctovanie.Vysledok();
    nlohmann::ordered_json klapky = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < rozuctovanie.Klapky.size() && i < kPrvychRiadkov; ++i) {
      klapky.push_back(rozuctovanie.Klapky[i]);
    }
    j["klapky"] = std::move(klapky);
    nlohmann::ordered_json dest = nlohmann::ordered_json::array();
    for (const Destinacia& d : obdobie.destinacie.Najdrahsie()) {
      dest.push_back({{"nazov", d.nazov}, {"hovorov", d.hovorov}, {"cena", d.cena}});
    }
    j["destinacie"] = std::move(dest);
    j["spolu"] = rozuctovanie.Zaklad;
    j["spolu_s_dph"] = rozuctovanie.SpoluSDPH;
    writeJSON(w, j);
  }

private:
  // Each month's cost: kept ones as they were, the others worked out from
  // their calls, consecutive months in one pass. The period's calls go to
  // `castObdobia` in the same pass when it lies within the months read and
  // has no condition but its range, else in a read of its own.
  Vysledok<std::vector<double>> CenyObdobi(const CallFilter& f, const std::vector<ZuctovacieObdobie>& obdobia,
                                           const CastRozuctovania& castObdobia) const {
    std::vector<double> ceny(obdobia.size());
    std::vector<std::uint64_t> znacky(obdobia.size());
    std::vector<bool> citat(obdobia.size());
    // The marks come before any read, so a call stored meanwhile makes the
    // next overview count its month again.
    for (std::size_t i = 0; i < obdobia.size(); ++i) {
      auto z = k_.objekty.store->ZnackaZmien(obdobia[i].Od, obdobia[i].Do);
      if (!z) return Zlyhanie(z.error());
      znacky[i] = *z;
      const auto kept = ceny_->Najdi(obdobia[i].Od, obdobia[i].Do, *z);
      citat[i] = !kept;
      if (kept) ceny[i] = *kept;
    }
    // A month whose cost the store's money totals give needs no read of
    // its calls beyond those that spend the free minutes.
    for (std::size_t i = 0; i < obdobia.size(); ++i) {
      if (!citat[i]) continue;
      auto c = CenaMesiaca(*k_.objekty.store, k_.cfg, *names_, obdobia[i]);
      if (!c) return Zlyhanie(c.error());
      if (!*c) continue;
      ceny[i] = **c;
      citat[i] = false;
      ceny_->Uloz(obdobia[i].Od, obdobia[i].Do, znacky[i], ceny[i]);
    }
    bool obdobieCitane = false;
    for (std::size_t a = 0; a < obdobia.size(); ++a) {
      if (!citat[a]) continue;
      std::size_t b = a;
      while (b + 1 < obdobia.size() && citat[b + 1]) ++b;
      if (auto r = CitajMesiace(f, {obdobia.begin() + a, obdobia.begin() + b + 1}, castObdobia, obdobieCitane,
                                {ceny.begin() + a, ceny.begin() + b + 1});
          !r) {
        return Zlyhanie(r.error());
      }
      for (std::size_t i = a; i <= b; ++i) ceny_->Uloz(obdobia[i].Od, obdobia[i].Do, znacky[i], ceny[i]);
      a = b;
    }
    if (!obdobieCitane) {
      if (auto r = k_.objekty.store->Rozuctuj(CeleObdobie(f), {&castObdobia, 1}, true); !r) {
        return Zlyhanie(r.error());
      }
    }
    return ceny;
  }

  // The costs of consecutive months from one pass over their calls (each
  // month's calls grouped, not deleted, of every extension), with the
  // period's when it fits.
  Hotovo CitajMesiace(const CallFilter& f, std::span<const ZuctovacieObdobie> obdobia,
                      const CastRozuctovania& castObdobia, bool& obdobieCitane, std::span<double> ceny) const {
    std::vector<std::unique_ptr<ZberRozuctovania>> mesiace;
    std::vector<CastRozuctovania> casti;
    for (const ZuctovacieObdobie& o : obdobia) {
      mesiace.push_back(std::make_unique<ZberRozuctovania>(k_.cfg, *names_));
      casti.push_back({o.Od, o.Do, true, false, mesiace.back().get()});
    }
    CallFilter m;
    m.From = obdobia.front().Od;
    m.To = obdobia.back().Do;
    m.Zoskupit = true;
    const bool spolu =
        !obdobieCitane && podmienka(CeleObdobie(f)).text == podmienka(m).text && !(f.From < m.From) && !(m.To < f.To);
    if (spolu) casti.push_back(castObdobia);
    if (auto r = k_.objekty.store->Rozuctuj(m, casti, spolu); !r) return r;
    obdobieCitane = obdobieCitane || spolu;
    for (std::size_t i = 0; i < mesiace.size(); ++i) ceny[i] = mesiace[i]->Vysledok().Zaklad;
    return {};
  }

  CallFilter filter(const Poziadavka& r) const {
    // Hidden extensions count in every sum.
    CallFilter f = filterZHodnot(r.Parametre(), k_.cfg, names_.get(), k_.teraz());
    f.Limit = kNajviacHovorov;
    return f;
  }

  const KontextWebu& k_;
  std::shared_ptr<ExtNameStore> names_;
  std::shared_ptr<CenyMesiacov> ceny_ = std::make_shared<CenyMesiacov>();
};

}  // namespace

void RegistrujPrehlad(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto p = std::make_shared<Prehlad>(k);
  m.Registruj("/api/summary",
              k.obal(k.tazke(SUvolnenimPamate([p](const Poziadavka& r, Odpoved& w) { p->Suhrn(r, w); }))));
  m.Registruj("/api/prehlad",
              k.obal(k.tazke(SUvolnenimPamate([p](const Poziadavka& r, Odpoved& w) { p->Mesiace(r, w); }))));
}

}  // namespace brevlin
