#include "billing/porovnanie.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/retazce.h"
#include "billing/predaj.h"
#include "billing/rating.h"
#include "billing/vyber_rozuctovania.h"

namespace brevlin {

void to_json(nlohmann::ordered_json& j, const PorovnanieRiadok& r) {
  j = nlohmann::ordered_json{{"nazov", r.Nazov},
                             {"skutocnost", r.Skutocnost},
                             {"hovorne", r.Hovorne},
                             {"pausaly", r.Pausaly},
                             {"zaklad", r.Zaklad},
                             {"dph", r.DPH},
                             {"spolu_s_dph", r.SpoluSDPH},
                             {"rozdiel_abs", r.RozdielAbs},
                             {"rozdiel_pct", r.RozdielPct},
                             {"neocenene_hovorov", r.NeoceneneHovorov},
                             {"neocenene_minut", r.NeoceneneMinut},
                             {"neocenene_naklad", r.NeoceneneNaklad}};
}

void to_json(nlohmann::ordered_json& j, const PorovnanieSkupina& s) {
  j = nlohmann::ordered_json::object();
  j["nazov"] = s.Nazov;
  if (s.Ostatne) j["ostatne"] = true;
  j["hovorov"] = s.Hovorov;
  j["minuty"] = s.Minuty;
  j["naklad"] = s.Naklad;
  j["alternativy"] = s.Alternativy;
}

void to_json(nlohmann::ordered_json& j, const Porovnanie& p) {
  auto zoznam = [](const std::vector<PorovnanieSkupina>& v) {
    return v.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(v);
  };
  j = nlohmann::ordered_json::object();
  j["od"] = p.Od;
  j["do"] = p.Do;
  j["mesiacov"] = p.Mesiacov;
  j["hovorov"] = p.Hovorov;
  j["sadzba_dph"] = p.SadzbaDPH;
  j["riadky"] = p.Riadky;
  j["destinacie"] = zoznam(p.Destinacie);
  j["trunky"] = zoznam(p.Trunky);
  if (p.PausalyFirmy) j["pausaly_firmy"] = true;
}

std::vector<ZuctovacieObdobie> zuctovacieMesiace(const Cas& od, const Cas& po, int zaciatocnyDen) {
  std::vector<ZuctovacieObdobie> v;
  if (!(od < po)) return v;
  // Each period is found from its own start, so that it ends at local
  // midnight whatever daylight saving does in between.
  for (ZuctovacieObdobie o = ZuctovacieObdobiePre(od, zaciatocnyDen); o.Od < po;
       o = ZuctovacieObdobiePre(o.Do, zaciatocnyDen)) {
    v.push_back(o);
  }
  return v;
}

namespace {

// The calls with od <= Start < po of calls sorted by start.
template <class Hovor>
std::pair<typename std::vector<Hovor>::const_iterator, typename std::vector<Hovor>::const_iterator> rozsah(
    const std::vector<Hovor>& zoradene, const Cas& od, const Cas& po) {
  auto skor = [](const Hovor& c, const Cas& t) { return c.Start < t; };
  auto zac = std::lower_bound(zoradene.begin(), zoradene.end(), od, skor);
  return {zac, std::lower_bound(zac, zoradene.end(), po, skor)};
}

}  // namespace

std::vector<Call> hovoryVObdobi(const std::vector<Call>& zoradene, const Cas& od, const Cas& po) {
  auto [zac, kon] = rozsah(zoradene, od, po);
  return std::vector<Call>(zac, kon);
}

std::vector<PorovnanieSkupina> zoradSkupiny(const std::map<std::string, PorovnanieSkupina>& skupiny, std::size_t limit,
                                            int miest) {
  std::vector<PorovnanieSkupina> v;
  v.reserve(skupiny.size());
  for (const auto& [meno, s] : skupiny) {
    // A group's amounts are its sums, and whatever its doubles already hold.
    PorovnanieSkupina g = s;
    g.sucetNakladu.Pridaj(g.Naklad);
    g.sucetAlternativ.resize(std::max(g.sucetAlternativ.size(), g.Alternativy.size()));
    for (std::size_t a = 0; a < g.Alternativy.size(); ++a) g.sucetAlternativ[a].Pridaj(g.Alternativy[a]);
    v.push_back(std::move(g));
  }
  // The map gives the names in bytewise order; a stable sort keeps it for equal costs.
  std::stable_sort(v.begin(), v.end(), [](const PorovnanieSkupina& a, const PorovnanieSkupina& b) {
    return a.sucetNakladu.Desatinotisiciny() > b.sucetNakladu.Desatinotisiciny();
  });
  if (v.size() > limit) {
    PorovnanieSkupina zvysok;
    zvysok.Ostatne = true;
    zvysok.sucetAlternativ.assign(v.front().sucetAlternativ.size(), SumaCien());
    for (std::size_t i = limit; i < v.size(); ++i) {
      zvysok.Hovorov += v[i].Hovorov;
      zvysok.sekundy += v[i].sekundy;
      zvysok.sucetNakladu.Pridaj(v[i].sucetNakladu);
      for (std::size_t a = 0; a < zvysok.sucetAlternativ.size() && a < v[i].sucetAlternativ.size(); ++a) {
        zvysok.sucetAlternativ[a].Pridaj(v[i].sucetAlternativ[a]);
      }
    }
    v.resize(limit);
    v.push_back(std::move(zvysok));
  }
  for (PorovnanieSkupina& s : v) {
    s.Minuty = (s.sekundy + 59) / 60;
    s.Naklad = s.sucetNakladu.Zaokruhlena(miest);
    s.Alternativy.clear();
    for (const SumaCien& a : s.sucetAlternativ) s.Alternativy.push_back(a.Zaokruhlena(miest));
  }
  return v;
}

std::optional<std::string> PonukanyCennik(const std::string& cesta) {
  std::string c(Orez(cesta));
  std::replace(c.begin(), c.end(), '\\', '/');
  for (std::string& p : ZoznamCennikov()) {
    if (p == c) return std::move(p);
  }
  return std::nullopt;
}

bool jePonukanyCennik(const std::string& cesta) { return PonukanyCennik(cesta).has_value(); }

std::string MenaPlanu(const CislovaciPlan& plan) {
  const std::string& kod = plan.alebo().Kod;
  if (kod == PlanSK.Kod) return "EUR";
  if (kod == PlanCZ.Kod) return "CZK";
  if (kod == PlanPL.Kod) return "PLN";
  return "";
}

namespace {

// The plan the firm's calls were read in: that of its default list, the
// Slovak one when there is none or it cannot be read (as the rating does).
CislovaciPlan PlanFirmy(const Config& cfg) {
  if (Orez(cfg.Pricelist).empty()) return PlanSK;
  auto r = LoadPricelist(cfg.Pricelist);
  return r ? r->Plan().alebo() : PlanSK;
}

}  // namespace

std::vector<PonukaPorovnania> CennikyNaPorovnanie(const Config& cfg, std::string_view menaFirmy) {
  const CislovaciPlan firmy = PlanFirmy(cfg);
  std::vector<PonukaPorovnania> v;
  for (std::string& cesta : ZoznamCennikov()) {
    PonukaPorovnania& o = v.emplace_back();
    o.Cesta = std::move(cesta);
    auto r = LoadPricelist(o.Cesta);
    if (!r) {
      o.Dovod = "porovnanie.necitatelny";
      continue;
    }
    const CislovaciPlan& plan = r->Plan().alebo();
    o.Plan = plan.Kod;
    o.Mena = MenaPlanu(plan);
    if (plan.Kod != firmy.Kod) {
      o.Dovod = "porovnanie.iny_plan";
    } else if (!o.Mena.empty() && !RovnakeBezVelkosti(o.Mena, Orez(menaFirmy))) {
      o.Dovod = "porovnanie.ina_mena";
    }
  }
  return v;
}

std::string DovodNeporovnatelnosti(const PonukaPorovnania& o, const Config& cfg, std::string_view menaFirmy,
                                   const Prekladac& p) {
  if (o.Dovod == "porovnanie.iny_plan") return p.T(o.Dovod, o.Cesta, o.Plan, PlanFirmy(cfg).Kod);
  if (o.Dovod == "porovnanie.ina_mena") return p.T(o.Dovod, o.Cesta, o.Mena, std::string(Orez(menaFirmy)));
  if (!o.Dovod.empty()) return p.T(o.Dovod, o.Cesta);
  return "";
}

volneMinuty spolocneVolneMinuty(int minut) { return volneMinuty::Spolocne(minut); }

namespace {

struct StavAlternativy {
  Rater cennik;
  std::int64_t neoceneneSekund = 0;
  // The rule of each number met, looked up once: a firm calls the same
  // numbers again and again.
  std::unordered_map<std::string, const Rule*> pravidla;

  const Rule* Pravidlo(const std::string& cislo) {
    auto [it, nove] = pravidla.try_emplace(cislo, nullptr);
    if (nove) it->second = cennik.Pravidlo(cislo);
    return it->second;
  }
};

PorovnanieSkupina& skupina(std::map<std::string, PorovnanieSkupina>& m, const std::string& meno,
                           std::size_t alternativ) {
  auto [it, nova] = m.try_emplace(meno);
  if (nova) {
    it->second.Nazov = meno;
    it->second.sucetAlternativ.assign(alternativ, SumaCien());
  }
  return it->second;
}

// The alternatives' price lists, each read once for the whole comparison.
Vysledok<std::vector<StavAlternativy>> NacitajAlternativy(const std::vector<Alternativa>& alternativy) {
  std::vector<StavAlternativy> alt;
  alt.reserve(alternativy.size());
  for (const Alternativa& a : alternativy) {
    auto r = LoadPricelist(a.Cennik);
    if (!r) return Zlyhanie("porovnanie: {}: {}", a.Nazov, r.error().text());
    alt.push_back({std::move(*r), 0, {}});
  }
  return alt;
}

// The comparison before its calls: the period, and a row for what was paid
// and one for each alternative with its fees over the months.
Porovnanie ZalozPorovnanie(const Cas& od, const Cas& po, const Config& cfg, const std::vector<Alternativa>& alternativy,
                           std::size_t mesiacov, int d, bool pausalyFirmy) {
  Porovnanie p;
  p.Od = FormatujDatumISO(od.Lokalne());
  p.Do = FormatujDatumISO(po.Lokalne().PridajDni(-1));
  p.Mesiacov = static_cast<std::int64_t>(mesiacov);
  p.SadzbaDPH = cfg.VATRate;
  p.Riadky.resize(alternativy.size() + 1);
  p.Riadky[0].Nazov = "Skutočnosť";
  p.Riadky[0].Skutocnost = true;
  p.PausalyFirmy = pausalyFirmy;
  for (std::size_t i = 0; i < alternativy.size(); ++i) {
    p.Riadky[i + 1].Nazov = alternativy[i].Nazov;
    if (!pausalyFirmy) p.Riadky[i + 1].Pausaly = ZaokruhliNa(static_cast<double>(mesiacov) * alternativy[i].Pausal, d);
  }
  return p;
}

// What the months of one comparison add up: the rows, and the paid and
// alternative costs by destination and by trunk.
struct SuctyPorovnania {
  const Config& cfg;
  std::vector<StavAlternativy>& alt;
  const int d;
  Porovnanie& p;
  std::map<std::string, PorovnanieSkupina> destinacie;
  std::map<std::string, PorovnanieSkupina> trunky;
  // The rows' amounts while the calls come in: what was paid, then each
  // alternative's; and what each alternative could not price.
  std::vector<SumaCien> hovorne = std::vector<SumaCien>(p.Riadky.size());
  std::vector<SumaCien> neocenene = std::vector<SumaCien>(p.Riadky.size() - 1);

  // One priced outgoing call that cost `naklad`, priced by every
  // alternative with its shared free minutes of the month. A call the
  // filter leaves out (`zahrnuty` false) only spends the free minutes.
  template <class Hovor> void Pridaj(const Hovor& c, double naklad, std::vector<volneMinuty>& spolocne, bool zahrnuty) {
    if (!zahrnuty) {
      for (std::size_t i = 0; i < alt.size(); ++i) {
        if (const Rule* pravidlo = alt[i].Pravidlo(c.Dst)) {
          (void)spolocne[i].uplatni(c, Rater::RatePodla(*pravidlo, c.BillSec).Cost);
        }
      }
      return;
    }
    p.Hovorov++;
    PorovnanieSkupina& dest = skupina(destinacie, c.DstName, alt.size());
    PorovnanieSkupina& trunk = skupina(trunky, c.Trunk, alt.size());
    for (PorovnanieSkupina* g : {&dest, &trunk}) {
      g->Hovorov++;
      g->sekundy += c.BillSec;
      g->sucetNakladu.Pridaj(naklad);
    }
    for (std::size_t i = 0; i < alt.size(); ++i) {
      PorovnanieRiadok& riadok = p.Riadky[i + 1];
      const Rule* pravidlo = alt[i].Pravidlo(c.Dst);
      if (pravidlo == nullptr) {
        riadok.NeoceneneHovorov++;
        alt[i].neoceneneSekund += c.BillSec;
        neocenene[i].Pridaj(naklad);
        continue;
      }
      double cena = spolocne[i].uplatni(c, Rater::RatePodla(*pravidlo, c.BillSec).Cost);
      if (cfg.RoundEachCall) cena = ZaokruhliNa(cena, d);
      hovorne[i + 1].Pridaj(cena);
      dest.sucetAlternativ[i].Pridaj(cena);
      trunk.sucetAlternativ[i].Pridaj(cena);
    }
  }

  // The rows' sums rounded, with VAT and the differences from what was paid.
  void Uzavri() {
    PorovnanieRiadok& skutocnost = p.Riadky[0];
    skutocnost.Hovorne = hovorne[0].Zaokruhlena(d);
    skutocnost.Pausaly = ZaokruhliNa(skutocnost.Pausaly, d);
    RozpisDPH s = dphZoZakladu(SucetZaokruhleny(skutocnost.Hovorne, skutocnost.Pausaly, d), cfg, d);
    skutocnost.Zaklad = s.bezDPH;
    skutocnost.DPH = s.dph;
    skutocnost.SpoluSDPH = s.sDPH;
    for (std::size_t i = 0; i < alt.size(); ++i) {
      PorovnanieRiadok& r = p.Riadky[i + 1];
      r.Hovorne = hovorne[i + 1].Zaokruhlena(d);
      RozpisDPH a = dphZoZakladu(SucetZaokruhleny(r.Hovorne, r.Pausaly, d), cfg, d);
      r.Zaklad = a.bezDPH;
      r.DPH = a.dph;
      r.SpoluSDPH = a.sDPH;
      r.RozdielAbs = SucetZaokruhleny(r.Zaklad, -p.Riadky[0].Zaklad, d);
      r.RozdielPct = p.Riadky[0].Zaklad > 0 ? ZaokruhliNa(r.RozdielAbs / p.Riadky[0].Zaklad * 100, 1) : 0;
      r.NeoceneneMinut = (alt[i].neoceneneSekund + 59) / 60;
      r.NeoceneneNaklad = neocenene[i].Zaokruhlena(d);
    }
  }
};

// The calls of a comparison in start order: those of one second as the
// allocation takes them.
void Zorad(std::vector<Call>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Call& a, const Call& b) { return a.Start < b.Start; });
}

// The request's bounds, before any call is read.
Hotovo OverPorovnanie(const Cas& od, const Cas& po, const Config& cfg, const std::vector<Alternativa>& alternativy) {
  if (alternativy.empty()) return Zlyhanie("porovnanie: chýba alternatíva");
  if (alternativy.size() > static_cast<std::size_t>(MaxAlternativ)) {
    return Zlyhanie("porovnanie: najviac {} alternatívy", MaxAlternativ);
  }
  if (!(od < po)) return Zlyhanie("porovnanie: obdobie je prázdne");
  if (zuctovacieMesiace(od, po, cfg.BillingStartDay).size() > static_cast<std::size_t>(MaxMesiacovPorovnat)) {
    return Zlyhanie("porovnanie: obdobie najviac {} mesiacov", MaxMesiacovPorovnat);
  }
  return {};
}

// The comparison walked call by call in start order (those of one second as
// the allocation takes them): each billing month's actual allocation and
// free minutes, and every alternative's prices with its own allowance.
template <class Hovor> class Porovnavanie {
public:
  Porovnavanie(const Cas& od, const Cas& po, const Config& cfg, const ExtNameStore& names,
               const std::vector<Alternativa>& alternativy, const std::vector<StavAlternativy>& cenniky,
               const std::optional<CallFilter>& filter)
      : cfg_(cfg),
        names_(names),
        alternativy_(alternativy),
        d_(DesatinneSum(cfg)),
        mesiace_(zuctovacieMesiace(od, po, cfg.BillingStartDay)),
        bezPredaja_(cfg),
        filter_(filter),
        vyber_(filter ? std::optional<VyberRozuctovania>(std::in_place, *filter) : std::nullopt),
        p_(ZalozPorovnanie(od, po, cfg, alternativy, mesiace_.size(), d_,
                           vyber_ && vyber_->Zuzuje() && !vyber_->LenLinka())),
        sucty_{cfg, alt_, d_, p_, {}, {}} {
    // Resale plays no part in what the firm pays.
    bezPredaja_.Predaj.Zapnute = false;
    for (const StavAlternativy& a : cenniky) alt_.push_back({a.cennik, 0, {}});
    ZacniMesiac();
  }

  void Pridaj(const Hovor& c) {
    // Each call belongs to the month it starts in; one before the first
    // month or after the last belongs to none.
    while (mesiac_ < mesiace_.size() && !(c.Start < mesiace_[mesiac_].Do)) UkonciMesiac();
    if (mesiac_ == mesiace_.size() || c.Start < mesiace_[mesiac_].Od) return;
    rozuctovanie_->Pridaj(c);
    double naklad = linky_.uplatni(c, c.Cost);
    if (cfg_.RoundEachCall) naklad = ZaokruhliNa(naklad, d_);
    if (c.Direction != kOdchadzajuci || c.BillSec <= 0) return;
    sucty_.Pridaj(c, naklad, spolocne_, !vyber_ || vyber_->Zahrna(c));
  }

  Porovnanie Vyhodnot() {
    while (mesiac_ < mesiace_.size()) UkonciMesiac();
    sucty_.Uzavri();
    p_.Destinacie = zoradSkupiny(sucty_.destinacie, porovnanieTopDestinacii, d_);
    if (sucty_.trunky.size() > 1) p_.Trunky = zoradSkupiny(sucty_.trunky, sucty_.trunky.size(), d_);
    return std::move(p_);
  }

private:
  void ZacniMesiac() {
    if (mesiac_ >= mesiace_.size()) return;
    if (filter_) {
      rozuctovanie_.emplace(bezPredaja_, names_, *filter_);
    } else {
      rozuctovanie_.emplace(bezPredaja_, names_);
    }
    linky_ = volneMinutyLiniek(cfg_.Trunks);
    spolocne_.clear();
    for (const Alternativa& a : alternativy_) spolocne_.push_back(spolocneVolneMinuty(a.VolneMinuty));
  }
  // A month's fees count whether it had calls or not.
  void UkonciMesiac() {
    const Rozuctovanie r = rozuctovanie_->Vysledok();
    sucty_.hovorne[0].Pridaj(r.Hovorne);
    p_.Riadky[0].Pausaly += r.PausalySpolu;
    ++mesiac_;
    ZacniMesiac();
  }

  const Config& cfg_;
  const ExtNameStore& names_;
  const std::vector<Alternativa>& alternativy_;
  const int d_;
  const std::vector<ZuctovacieObdobie> mesiace_;
  Config bezPredaja_;
  const std::optional<CallFilter> filter_;
  const std::optional<VyberRozuctovania> vyber_;
  std::vector<StavAlternativy> alt_;
  Porovnanie p_;
  SuctyPorovnania sucty_;
  std::size_t mesiac_ = 0;
  std::optional<ZberRozuctovania> rozuctovanie_;
  volneMinuty linky_;
  std::vector<volneMinuty> spolocne_;
};

template <class Hovor>
Vysledok<Porovnanie> PorovnajZoradene(std::vector<Hovor> zoradene, const Cas& od, const Cas& po, const Config& cfg,
                                      const ExtNameStore& names, const std::vector<Alternativa>& alternativy) {
  if (auto r = OverPorovnanie(od, po, cfg, alternativy); !r) return Zlyhanie(r.error());
  auto alt = NacitajAlternativy(alternativy);
  if (!alt) return Zlyhanie(alt.error());
  Zorad(zoradene);
  Porovnavanie<Hovor> p(od, po, cfg, names, alternativy, *alt, std::nullopt);
  for (const Hovor& c : zoradene) p.Pridaj(c);
  return p.Vyhodnot();
}

}  // namespace

Vysledok<Porovnanie> Porovnaj(const std::vector<Call>& hovory, const Cas& od, const Cas& po, const Config& cfg,
                              const ExtNameStore& names, const std::vector<Alternativa>& alternativy) {
  return PorovnajZoradene(hovory, od, po, cfg, names, alternativy);
}

class PriebeznePorovnanie::Stav {
public:
  Stav(const Cas& od, const Cas& po, const Config& cfg, const ExtNameStore& names,
       const std::vector<Alternativa>& alternativy, std::vector<StavAlternativy> cenniky,
       std::optional<CallFilter> filter)
      : od_(od),
        po_(po),
        cfg_(cfg),
        names_(names),
        alternativy_(alternativy),
        cenniky_(std::move(cenniky)),
        filter_(std::move(filter)) {}
  void Zacni() { porovnavanie.emplace(od_, po_, cfg_, names_, alternativy_, cenniky_, filter_); }
  std::optional<Porovnavanie<HovorRozuctovania>> porovnavanie;

private:
  const Cas od_, po_;
  const Config cfg_;
  const ExtNameStore& names_;
  const std::vector<Alternativa> alternativy_;
  const std::vector<StavAlternativy> cenniky_;
  const std::optional<CallFilter> filter_;
};

Vysledok<std::unique_ptr<PriebeznePorovnanie>> PriebeznePorovnanie::Zaloz(const Cas& od, const Cas& po,
                                                                          const Config& cfg, const ExtNameStore& names,
                                                                          const std::vector<Alternativa>& alternativy,
                                                                          const std::optional<CallFilter>& filter) {
  if (auto r = OverPorovnanie(od, po, cfg, alternativy); !r) return Zlyhanie(r.error());
  auto alt = NacitajAlternativy(alternativy);
  if (!alt) return Zlyhanie(alt.error());
  std::unique_ptr<PriebeznePorovnanie> p(new PriebeznePorovnanie());
  p->stav_ = std::make_unique<Stav>(od, po, cfg, names, alternativy, std::move(*alt), filter);
  p->stav_->Zacni();
  return p;
}

PriebeznePorovnanie::~PriebeznePorovnanie() = default;

void PriebeznePorovnanie::Zacni() { stav_->Zacni(); }

void PriebeznePorovnanie::Pridaj(const HovorRozuctovania& c) { stav_->porovnavanie->Pridaj(c); }

Porovnanie PriebeznePorovnanie::Vyhodnot() { return stav_->porovnavanie->Vyhodnot(); }

}  // namespace brevlin
