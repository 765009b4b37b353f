#include "billing/fakturacia.h"

#include <algorithm>
#include <unordered_map>

#include "billing/predaj.h"
#include "billing/rating.h"
#include "billing/suma_cien.h"
#include "billing/vyber_rozuctovania.h"
#include "core/extnames.h"

namespace brevlin {

ZuctovacieObdobie ZuctovacieObdobiePre(const Cas& t, int zaciatocnyDen) {
  const int den = (zaciatocnyDen >= 1 && zaciatocnyDen <= 28) ? zaciatocnyDen : 1;
  const Cas lokalne = Cas::Lokalny(t.Unix());
  const Datum d = lokalne.Rozloz();
  int rok = d.rok;
  int mesiac = d.mesiac;
  Cas od = Cas::ZLokalnehoDatumu(Datum{rok, mesiac, den, 0, 0, 0});
  if (lokalne < od) {
    if (--mesiac < 1) {
      mesiac = 12;
      --rok;
    }
    od = Cas::ZLokalnehoDatumu(Datum{rok, mesiac, den, 0, 0, 0});
  }
  // Built from the calendar date, not by adding seconds, so that a month
  // with a daylight-saving change still ends at local midnight.
  int rokDo = rok;
  int mesiacDo = mesiac + 1;
  if (mesiacDo > 12) {
    mesiacDo = 1;
    ++rokDo;
  }
  return {od, Cas::ZLokalnehoDatumu(Datum{rokDo, mesiacDo, den, 0, 0, 0})};
}

int DesatinneSum(const Config& cfg) { return cfg.RoundDecimals > 0 ? cfg.RoundDecimals : 2; }

RozpisDPH dphZoZakladu(double zaklad, const Config& cfg, int miest) {
  const double r = cfg.VATRate;
  if (r <= 0) return {zaklad, 0, zaklad};
  if (cfg.PricesWithVAT) {
    const double zakl = zaklad / (1 + r / 100);
    // The VAT comes from the unrounded net, so net + VAT may differ from the
    // gross by a cent, but each figure is the one a tax office computes.
    return {ZaokruhliNa(zakl, miest), ZaokruhliNa(zaklad - zakl, miest), zaklad};
  }
  const double dph = ZaokruhliNa(zaklad * r / 100, miest);
  return {zaklad, dph, ZaokruhliNa(zaklad + dph, miest)};
}

// ---- free minutes ----

volneMinuty volneMinuty::Spolocne(int minut) {
  volneMinuty v;
  v.spolocny = true;
  if (minut > 0) {
    v.zostatok[""] = static_cast<std::int64_t>(minut) * 60;
    v.celkom[""] = static_cast<std::int64_t>(minut) * 60;
  }
  return v;
}

volneMinuty volneMinutyLiniek(const std::map<std::string, TrunkConfig>& trunks) {
  volneMinuty v;
  for (const auto& [meno, t] : trunks) {
    if (t.FreeMinutes > 0) {
      v.zostatok[meno] = static_cast<std::int64_t>(t.FreeMinutes) * 60;
      v.celkom[meno] = static_cast<std::int64_t>(t.FreeMinutes) * 60;
    }
  }
  return v;
}

template <class Hovor> double volneMinuty::uplatni(const Hovor& c, double cena) {
  if (!(cena > 0) || c.BillSec <= 0) return cena;
  auto it = zostatok.find(spolocny ? std::string_view() : std::string_view(c.Trunk));
  if (it == zostatok.end() || it->second <= 0) return cena;
  const std::int64_t pokryte = std::min(it->second, c.BillSec);
  it->second -= pokryte;
  return static_cast<double>(c.BillSec - pokryte) * cena / static_cast<double>(c.BillSec);
}
template double volneMinuty::uplatni(const Call&, double);
template double volneMinuty::uplatni(const HovorRozuctovania&, double);

bool volneMinuty::zostava() const {
  return std::any_of(zostatok.begin(), zostatok.end(), [](const auto& z) { return z.second > 0; });
}

std::int64_t volneMinuty::minute(const std::string& trunk) const {
  auto c = celkom.find(trunk);
  if (c == celkom.end()) return 0;
  auto z = zostatok.find(trunk);
  const std::int64_t zostava = z == zostatok.end() ? 0 : z->second;
  return (c->second - zostava) / 60;
}

// ---- JSON ----

namespace {

template <class T> nlohmann::ordered_json ZoznamAleboNull(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const T& x : v) j.push_back(x);
  return j;
}

void AkNenulove(nlohmann::ordered_json& j, const char* kluc, double v) {
  if (v != 0) j[kluc] = v;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ExtSummary& s) {
  j = nlohmann::ordered_json{{"ext", s.Ext},     {"name", s.Name},         {"skupina", s.Skupina},
                             {"calls", s.Calls}, {"answered", s.Answered}, {"billsec", s.BillSec},
                             {"cost", s.Cost},   {"sukromne", s.Sukromne}, {"sukromnych_hovorov", s.SukromnychHovor},
                             {"limit", s.Limit}, {"cerpanie", s.Cerpanie}};
  AkNenulove(j, "predaj", s.Predaj);
  AkNenulove(j, "predaj_sukromne", s.PredajSukromne);
}

void to_json(nlohmann::ordered_json& j, const SkupinaSuhrn& s) {
  j = nlohmann::ordered_json{{"skupina", s.Skupina}, {"klapiek", s.Klapiek}, {"calls", s.Calls},
                             {"billsec", s.BillSec}, {"cost", s.Cost},       {"sukromne", s.Sukromne}};
  AkNenulove(j, "predaj", s.Predaj);
  AkNenulove(j, "predaj_sukromne", s.PredajSukromne);
}

void to_json(nlohmann::ordered_json& j, const PausalRiadok& p) {
  j = nlohmann::ordered_json{{"trunk", p.Trunk}, {"operator", p.Operator}, {"suma", p.Suma}};
}

void to_json(nlohmann::ordered_json& j, const VolneMinutyRiadok& v) {
  j = nlohmann::ordered_json{
      {"trunk", v.Trunk}, {"operator", v.Operator}, {"k_dispozicii", v.KDispozicii}, {"minute", v.Minute}};
}

void to_json(nlohmann::ordered_json& j, const Rozuctovanie& r) {
  j = nlohmann::ordered_json::object();
  j["klapky"] = ZoznamAleboNull(r.Klapky);
  j["skupiny"] = ZoznamAleboNull(r.Skupiny);
  j["pausaly"] = ZoznamAleboNull(r.Pausaly);
  j["volne_minuty"] = ZoznamAleboNull(r.VolneMinuty);
  if (r.PausalyFirmy) j["pausaly_firmy"] = true;
  j["hovorne"] = r.Hovorne;
  j["pausaly_spolu"] = r.PausalySpolu;
  j["zaklad"] = r.Zaklad;
  j["dph"] = r.DPH;
  j["spolu_s_dph"] = r.SpoluSDPH;
  j["sadzba_dph"] = r.SadzbaDPH;
  j["hovorov"] = r.Hovorov;
  j["billsec"] = r.BillSec;
  j["sukromne"] = r.Sukromne;
  j["prekrocene_limity"] = ZoznamAleboNull(r.PrekroceneLimity);
  j["predaj_zapnuty"] = r.PredajZapnuty;
  AkNenulove(j, "predaj_hovorne", r.PredajHovorne);
  AkNenulove(j, "predaj_zaklad", r.PredajZaklad);
  AkNenulove(j, "predaj_dph", r.PredajDPH);
  AkNenulove(j, "predaj_spolu_s_dph", r.PredajSpoluSDPH);
  AkNenulove(j, "predaj_sukromne", r.PredajSukromne);
}

// ---- the allocation ----

namespace {

// Free minutes go to the earliest calls, so the walk is in start order;
// calls that start together keep the order they were given in.
std::vector<const Call*> VPoradiZaciatku(const std::vector<Call>& hovory) {
  std::vector<const Call*> poradie;
  poradie.reserve(hovory.size());
  for (const Call& c : hovory) poradie.push_back(&c);
  std::stable_sort(poradie.begin(), poradie.end(), [](const Call* a, const Call* b) { return a->Start < b->Start; });
  return poradie;
}

// The allocation's own read, in the order the store defines for it.
std::vector<const HovorRozuctovania*> VPoradiZaciatku(const std::vector<HovorRozuctovania>& hovory) {
  return PoradieRozuctovania(hovory);
}

// The sums of one extension's row while its calls come in.
struct SumyRiadku {
  SumaCien cost, sukromne, predaj, predajSukromne;
};

// One call into its extension's row and the totals; the rows come in the
// order of their first call. With a selection every call of the whole
// period spends its free minutes, but only the selected ones make rows.
class Zapocitanie {
public:
  Zapocitanie(const Config& cfg, const ExtNameStore& names, int miest, Rozuctovanie& r, const VyberRozuctovania* vyber)
      : cfg_(cfg), names_(names), miest_(miest), r_(r), volne_(volneMinutyLiniek(cfg.Trunks)), vyber_(vyber) {
    if (cfg.Predaj.Zapnute) {
      predaj_ = novyOcenovacPredaja(cfg, miest);
      r.PredajZapnuty = true;
    }
  }

  template <class Hovor> void Pridaj(const Hovor& c) {
    double naklad = volne_.uplatni(c, c.Cost);
    if (cfg_.RoundEachCall) naklad = ZaokruhliNa(naklad, miest_);
    if (vyber_ != nullptr && vyber_->Zuzuje()) {
      // The limit is the extension's for the month, whatever the view.
      celaKlapka_[c.Ext].Pridaj(naklad);
      if (!vyber_->Zahrna(c)) return;
    }
    const std::size_t i = Riadok(c.Ext);
    ExtSummary& s = r_.Klapky[i];
    SumyRiadku& sumy = sumy_[i];
    s.Calls++;
    if (c.Status == kPrijaty) s.Answered++;
    s.BillSec += c.BillSec;
    r_.Hovorov++;
    r_.BillSec += c.BillSec;

    sumy.cost.Pridaj(naklad);
    spolu_.cost.Pridaj(naklad);
    if (c.Sukromny) {
      sumy.sukromne.Pridaj(naklad);
      s.SukromnychHovor++;
      spolu_.sukromne.Pridaj(naklad);
    }

    if (predaj_) {
      const double cena = predaj_->Ocen(c, s.Skupina, c.Cost, naklad);
      sumy.predaj.Pridaj(cena);
      spolu_.predaj.Pridaj(cena);
      if (c.Sukromny) {
        sumy.predajSukromne.Pridaj(cena);
        spolu_.predajSukromne.Pridaj(cena);
      }
    }
  }

  // The trunks' fees and allowances are the firm's: the firm's allocation
  // counts every configured trunk's once, whatever range the calls come
  // from; a view narrowed by a trunk alone carries that trunk's; any other
  // view lists them as the firm's, outside its own total. The allowance's
  // use is known once every call is in.
  void PridajLinky() {
    const bool filtrovane = vyber_ != nullptr && vyber_->Zuzuje();
    r_.PausalyFirmy = filtrovane && !vyber_->LenLinka();
    SumaCien pausaly;
    for (const auto& [meno, t] : cfg_.Trunks) {
      if (filtrovane && !vyber_->Linka().empty() && meno != vyber_->Linka()) continue;
      if (t.MonthlyFee > 0) {
        r_.Pausaly.push_back({meno, t.Operator, t.MonthlyFee});
        pausaly.Pridaj(t.MonthlyFee);
      }
      if (t.FreeMinutes > 0) r_.VolneMinuty.push_back({meno, t.Operator, t.FreeMinutes, volne_.minute(meno)});
    }
    r_.PausalySpolu = r_.PausalyFirmy ? 0 : pausaly.Zaokruhlena(miest_);
  }

  // The rows' and the totals' money rounded once every call is in, and the
  // limits' use from the extension's whole month.
  void ZaokruhliSumy() {
    for (std::size_t i = 0; i < r_.Klapky.size(); ++i) {
      ExtSummary& s = r_.Klapky[i];
      s.Cost = sumy_[i].cost.Zaokruhlena(miest_);
      s.Sukromne = sumy_[i].sukromne.Zaokruhlena(miest_);
      s.Predaj = sumy_[i].predaj.Zaokruhlena(miest_);
      s.PredajSukromne = sumy_[i].predajSukromne.Zaokruhlena(miest_);
      double naklad = s.Cost;
      if (auto it = celaKlapka_.find(s.Ext); it != celaKlapka_.end()) naklad = it->second.Zaokruhlena(miest_);
      if (s.Limit > 0) s.Cerpanie = ZaokruhliNa(naklad / s.Limit * 100, 0);
    }
    r_.Hovorne = spolu_.cost.Zaokruhlena(miest_);
    r_.Sukromne = spolu_.sukromne.Zaokruhlena(miest_);
    r_.PredajHovorne = spolu_.predaj.Zaokruhlena(miest_);
    r_.PredajSukromne = spolu_.predajSukromne.Zaokruhlena(miest_);
  }

  bool Predaj() const { return predaj_.has_value(); }
  bool ZostavajuVolne() const { return volne_.zostava(); }
  void PridajZvysok(std::int64_t desatinotisiciny) { spolu_.cost.Pridaj(SumaCien::ZDesatinotisicin(desatinotisiciny)); }

private:
  std::size_t Riadok(const std::string& ext) {
    auto [it, nova] = index_.try_emplace(ext, r_.Klapky.size());
    if (nova) {
      ExtSummary s;
      s.Ext = ext;
      s.Name = names_.Name(ext);
      s.Skupina = names_.Skupina(ext);
      s.Limit = names_.Limit(ext);
      r_.Klapky.push_back(std::move(s));
      sumy_.emplace_back();
    }
    return it->second;
  }

  const Config& cfg_;
  const ExtNameStore& names_;
  const int miest_;
  Rozuctovanie& r_;
  volneMinuty volne_;
  const VyberRozuctovania* vyber_;
  std::optional<ocenovacPredaja> predaj_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<SumyRiadku> sumy_;
  SumyRiadku spolu_;
  std::unordered_map<std::string, SumaCien> celaKlapka_;
};

// Orders the extensions' rows by cost; equal costs are ordered by extension
// so that the lists and files come out the same every time.
void DokonciKlapky(std::vector<ExtSummary>& klapky) {
  std::sort(klapky.begin(), klapky.end(), [](const ExtSummary& a, const ExtSummary& b) {
    if (a.Cost != b.Cost) return a.Cost > b.Cost;
    return extLess(a.Ext, b.Ext);
  });
}

// The sums of one department while its extensions' rounded rows come in.
struct SumySkupiny {
  SkupinaSuhrn g;
  SumyRiadku sumy;
};

// The departments, by name, summed from the rounded extension rows.
std::vector<SkupinaSuhrn> Skupiny(const std::vector<ExtSummary>& klapky, int miest) {
  std::map<std::string, SumySkupiny> skupiny;
  for (const ExtSummary& s : klapky) {
    if (s.Skupina.empty()) continue;
    SumySkupiny& x = skupiny[s.Skupina];
    x.g.Skupina = s.Skupina;
    x.g.Klapiek++;
    x.g.Calls += s.Calls;
    x.g.BillSec += s.BillSec;
    x.sumy.cost.Pridaj(s.Cost);
    x.sumy.sukromne.Pridaj(s.Sukromne);
    x.sumy.predaj.Pridaj(s.Predaj);
    x.sumy.predajSukromne.Pridaj(s.PredajSukromne);
  }
  std::vector<SkupinaSuhrn> v;
  v.reserve(skupiny.size());
  for (auto& [meno, x] : skupiny) {
    x.g.Cost = x.sumy.cost.Zaokruhlena(miest);
    x.g.Sukromne = x.sumy.sukromne.Zaokruhlena(miest);
    x.g.Predaj = x.sumy.predaj.Zaokruhlena(miest);
    x.g.PredajSukromne = x.sumy.predajSukromne.Zaokruhlena(miest);
    v.push_back(std::move(x.g));
  }
  return v;
}

// The extensions at 80 % of their limit or more, highest use first.
std::vector<ExtSummary> PrekroceneLimity(const std::vector<ExtSummary>& klapky) {
  std::vector<ExtSummary> v;
  for (const ExtSummary& s : klapky) {
    if (s.Limit > 0 && s.Cerpanie >= 80) v.push_back(s);
  }
  std::stable_sort(v.begin(), v.end(),
                   [](const ExtSummary& a, const ExtSummary& b) { return a.Cerpanie > b.Cerpanie; });
  return v;
}

// The totals with their VAT, and the resale's when it is on.
void DokonciSpolu(Rozuctovanie& r, const Config& cfg, int miest, bool predaj) {
  const RozpisDPH spolu = dphZoZakladu(SucetZaokruhleny(r.PausalySpolu, r.Hovorne, miest), cfg, miest);
  r.Zaklad = spolu.bezDPH;
  r.DPH = spolu.dph;
  r.SpoluSDPH = spolu.sDPH;
  if (!predaj) return;
  // The operators' monthly fees are the firm's own cost and are not resold.
  const RozpisDPH p = dphZoZakladu(r.PredajHovorne, cfg, miest);
  r.PredajZaklad = p.bezDPH;
  r.PredajDPH = p.dph;
  r.PredajSpoluSDPH = p.sDPH;
}

// The fees, the rows' order and the totals, once every call is in.
void Dokonci(Rozuctovanie& r, Zapocitanie& z, const Config& cfg, int d) {
  z.PridajLinky();
  z.ZaokruhliSumy();
  DokonciKlapky(r.Klapky);
  r.Skupiny = Skupiny(r.Klapky, d);
  r.PrekroceneLimity = PrekroceneLimity(r.Klapky);
  DokonciSpolu(r, cfg, d, z.Predaj());
}

template <class Hovor>
Rozuctovanie Zostav(const std::vector<Hovor>& hovory, const Config& cfg, const ExtNameStore& names,
                    const VyberRozuctovania* vyber) {
  const int d = DesatinneSum(cfg);
  Rozuctovanie r;
  r.SadzbaDPH = cfg.VATRate;
  Zapocitanie z(cfg, names, d, r, vyber);
  for (const Hovor* c : VPoradiZaciatku(hovory)) z.Pridaj(*c);
  Dokonci(r, z, cfg, d);
  return r;
}

}  // namespace

class ZberRozuctovania::Stav {
public:
  Stav(const Config& cfg, const ExtNameStore& names, const VyberRozuctovania* vyber)
      : d(DesatinneSum(cfg)), z(cfg, names, d, r, vyber) {
    r.SadzbaDPH = cfg.VATRate;
  }
  Rozuctovanie r;
  const int d;
  Zapocitanie z;
};

ZberRozuctovania::ZberRozuctovania(const Config& cfg, const ExtNameStore& names)
    : cfg_(cfg), names_(names), stav_(std::make_unique<Stav>(cfg, names, nullptr)) {}

ZberRozuctovania::ZberRozuctovania(const Config& cfg, const ExtNameStore& names, const CallFilter& filter)
    : cfg_(cfg),
      names_(names),
      vyber_(std::make_unique<VyberRozuctovania>(filter)),
      stav_(std::make_unique<Stav>(cfg, names, vyber_.get())) {}

ZberRozuctovania::~ZberRozuctovania() = default;

void ZberRozuctovania::Zacni() { stav_ = std::make_unique<Stav>(cfg_, names_, vyber_.get()); }

void ZberRozuctovania::Pridaj(const HovorRozuctovania& c) { stav_->z.Pridaj(c); }

void ZberRozuctovania::Pridaj(const Call& c) { stav_->z.Pridaj(c); }

bool ZberRozuctovania::ZostavajuVolneMinuty() const { return stav_->z.ZostavajuVolne(); }

void ZberRozuctovania::PridajSucetZvysku(std::int64_t desatinotisiciny) { stav_->z.PridajZvysok(desatinotisiciny); }

Rozuctovanie ZberRozuctovania::Vysledok() {
  Dokonci(stav_->r, stav_->z, cfg_, stav_->d);
  Rozuctovanie r = std::move(stav_->r);
  stav_ = std::make_unique<Stav>(cfg_, names_, vyber_.get());
  return r;
}

Rozuctovanie ZostavRozuctovanie(const std::vector<Call>& hovory, const Config& cfg, const ExtNameStore& names) {
  return Zostav(hovory, cfg, names, nullptr);
}

Rozuctovanie ZostavRozuctovanie(const std::vector<HovorRozuctovania>& hovory, const Config& cfg,
                                const ExtNameStore& names) {
  return Zostav(hovory, cfg, names, nullptr);
}

Rozuctovanie ZostavRozuctovanie(const std::vector<Call>& hovory, const Config& cfg, const ExtNameStore& names,
                                const CallFilter& filter) {
  const VyberRozuctovania vyber(filter);
  return Zostav(hovory, cfg, names, &vyber);
}

}  // namespace brevlin
