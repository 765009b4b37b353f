#pragma once
// The accounting rules: which days make up a billing period, how VAT is split
// off or added, how free-minute allowances are spent, and the allocation of a
// list of calls to extensions and departments with the trunks' monthly fees.
//
// The allocation is a pure computation over calls the caller has already
// read; it serves the web summary, the twelve-month overview, the mailed
// reports and limit checks, and the tariff comparison.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "core/config.h"
#include "store/store.h"

namespace brevlin {

class ExtNameStore;
class VyberRozuctovania;

// A half-open range of local time [Od, Do).
struct ZuctovacieObdobie {
  Cas Od;
  Cas Do;
};

// The billing period that contains `t`: from local midnight of the start day
// (1 to 28; any other value counts as 1) to the same day a month later.
ZuctovacieObdobie ZuctovacieObdobiePre(const Cas& t, int zaciatocnyDen);

// The decimals of money sums: "round_decimals", or 2 when it is 0 or less.
int DesatinneSum(const Config& cfg);

struct RozpisDPH {
  double bezDPH = 0;
  double dph = 0;
  double sDPH = 0;
};

// Splits an amount by "vat_rate" and "prices_with_vat": with prices that
// include VAT the amount is the gross and the net is worked back from it;
// otherwise the amount is the net and VAT is added. Rounded to `miest`
// decimals; without a rate the amount comes back as it is, with no VAT.
RozpisDPH dphZoZakladu(double zaklad, const Config& cfg, int miest);

// The free-minute pools of one computation: one per trunk, or one shared by
// every trunk (the tariff comparison prices alternatives with one allowance).
class volneMinuty {
public:
  volneMinuty() = default;
  // One pool under the empty key for every call, holding `minut` minutes.
  static volneMinuty Spolocne(int minut);

  // The call's cost after the free seconds it consumes: a priced call with
  // billed time takes as many seconds as the pool still has, up to its own
  // billed time, and pays its average price per second for the rest.
  // For a `Call` or a `HovorRozuctovania`.
  template <class Hovor> double uplatni(const Hovor& c, double cena);
  // Whole minutes used from the pool of a trunk (the shared pool under "").
  std::int64_t minute(const std::string& trunk) const;
  // Whether any pool still has seconds: until none has, a call may cost
  // less than its price.
  bool zostava() const;

private:
  friend volneMinuty volneMinutyLiniek(const std::map<std::string, TrunkConfig>& trunks);
  std::map<std::string, std::int64_t, std::less<>> zostatok;  // seconds left
  std::map<std::string, std::int64_t, std::less<>> celkom;    // seconds at the start
  bool spolocny = false;
};

// One pool per trunk whose "free_minutes" is above 0.
volneMinuty volneMinutyLiniek(const std::map<std::string, TrunkConfig>& trunks);

// One extension of an allocation.
struct ExtSummary {
  std::string Ext;  // calls without an extension form the row of ""
  std::string Name;
  std::string Skupina;
  std::int64_t Calls = 0;
  std::int64_t Answered = 0;
  std::int64_t BillSec = 0;
  double Cost = 0;
  double Sukromne = 0;
  std::int64_t SukromnychHovor = 0;
  double Limit = 0;     // monthly limit, 0 = none
  double Cerpanie = 0;  // whole percent of the limit used; 0 without a limit
  double Predaj = 0;
  double PredajSukromne = 0;
};

// One department.
struct SkupinaSuhrn {
  std::string Skupina;
  std::int64_t Klapiek = 0;  // extensions with calls
  std::int64_t Calls = 0;
  std::int64_t BillSec = 0;
  double Cost = 0;
  double Sukromne = 0;
  double Predaj = 0;
  double PredajSukromne = 0;
};

struct PausalRiadok {
  std::string Trunk;
  std::string Operator;
  double Suma = 0;
};

struct VolneMinutyRiadok {
  std::string Trunk;
  std::string Operator;
  std::int64_t KDispozicii = 0;  // minutes of the allowance
  std::int64_t Minute = 0;       // whole minutes used
};

// The allocation of one list of calls.
struct Rozuctovanie {
  std::vector<ExtSummary> Klapky;     // highest cost first
  std::vector<SkupinaSuhrn> Skupiny;  // by name
  std::vector<PausalRiadok> Pausaly;  // by trunk name
  std::vector<VolneMinutyRiadok> VolneMinuty;
  // A filtered view: the fee and allowance rows are the firm's, shown beside
  // the view and not part of its total (PausalySpolu is then 0).
  bool PausalyFirmy = false;
  double Hovorne = 0;       // call charges after free minutes
  double PausalySpolu = 0;  // monthly fees inside the total
  double Zaklad = 0;        // without VAT
  double DPH = 0;
  double SpoluSDPH = 0;
  double SadzbaDPH = 0;  // as configured
  std::int64_t Hovorov = 0;
  std::int64_t BillSec = 0;
  double Sukromne = 0;                       // private calls, already inside Hovorne
  std::vector<ExtSummary> PrekroceneLimity;  // 80 % or more of the limit, highest use first
  bool PredajZapnuty = false;
  double PredajHovorne = 0;
  double PredajZaklad = 0;
  double PredajDPH = 0;
  double PredajSpoluSDPH = 0;
  double PredajSukromne = 0;
};

// The JSON of the web summary: lists without rows are null, the resale
// amounts are left out when 0, and so is "pausaly_firmy" when false.
void to_json(nlohmann::ordered_json& j, const ExtSummary& s);
void to_json(nlohmann::ordered_json& j, const SkupinaSuhrn& s);
void to_json(nlohmann::ordered_json& j, const PausalRiadok& p);
void to_json(nlohmann::ordered_json& j, const VolneMinutyRiadok& v);
void to_json(nlohmann::ordered_json& j, const Rozuctovanie& r);

// Allocates the calls (in start order, so that free minutes go to the
// earliest calls) to extensions and departments, adds every configured
// trunk's fee and allowance once, and works out the totals with VAT; with
// resale on (the caller passes the live resale settings in `cfg`) also the
// resale prices. `hovory` is not changed. The program allocates with
// ZberRozuctovania during the store's read; this form over calls held in a
// list is the reference the tests and the allocation benchmark compare it
// with (both count each call in the same code).
Rozuctovanie ZostavRozuctovanie(const std::vector<Call>& hovory, const Config& cfg, const ExtNameStore& names);
// The same over the store's allocation read.
Rozuctovanie ZostavRozuctovanie(const std::vector<HovorRozuctovania>& hovory, const Config& cfg,
                                const ExtNameStore& names);
// The view of `filter` over the whole period's calls `hovory` (read with
// CeleObdobie of it): every call spends its free minutes, the rows are
// those of the calls the filter selects, each equal to the same row of the
// whole period's allocation (billing/vyber_rozuctovania.h).
Rozuctovanie ZostavRozuctovanie(const std::vector<Call>& hovory, const Config& cfg, const ExtNameStore& names,
                                const CallFilter& filter);

// Billing's side of the store's read (Store::Rozuctuj): collects the
// allocation from the calls it is handed, one by one in the allocation's
// order, and keeps none of them. The result is that of ZostavRozuctovanie
// over the same calls.
class ZberRozuctovania : public OdberRozuctovania {
public:
  ZberRozuctovania(const Config& cfg, const ExtNameStore& names);
  // The view of `filter`: the store reads the whole period (CeleObdobie of
  // the filter), the rows are those of the calls the filter selects.
  ZberRozuctovania(const Config& cfg, const ExtNameStore& names, const CallFilter& filter);
  ~ZberRozuctovania() override;
  ZberRozuctovania(const ZberRozuctovania&) = delete;
  ZberRozuctovania& operator=(const ZberRozuctovania&) = delete;

  void Zacni() override;
  void Pridaj(const HovorRozuctovania& c) override;
  void Pridaj(const Call& c);
  // Whether a free-minute pool still has seconds after the calls so far.
  bool ZostavajuVolneMinuty() const;
  // Calls known only by the sum of their prices (the store's money totals,
  // for calls that come after every pool is spent and so cost their price):
  // the sum enters the call charges and what follows from them (the net,
  // VAT, gross), not the resale nor any extension's row.
  void PridajSucetZvysku(std::int64_t desatinotisiciny);
  // The allocation, once every call is in; the next call begins another.
  Rozuctovanie Vysledok();

private:
  class Stav;
  const Config& cfg_;
  const ExtNameStore& names_;
  std::unique_ptr<VyberRozuctovania> vyber_;
  std::unique_ptr<Stav> stav_;
};

}  // namespace brevlin
