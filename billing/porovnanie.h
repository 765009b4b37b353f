#pragma once
// The tariff comparison: the calls of a period priced again with up to three
// alternative price lists, each with its monthly fee and one allowance of
// free minutes per billing month, beside the actual costs. Nothing is stored.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"
#include "billing/cisla.h"
#include "billing/fakturacia.h"
#include "billing/suma_cien.h"
#include "core/config.h"
#include "core/i18n.h"
#include "store/store.h"

namespace brevlin {

class ExtNameStore;

inline constexpr int MaxAlternativ = 3;
inline constexpr int MaxMesiacovPorovnat = 12;
inline constexpr int porovnanieTopDestinacii = 15;

struct Alternativa {
  std::string Nazov;
  std::string Cennik;   // one of the offered price lists
  double Pausal = 0;    // fee per billing month
  int VolneMinuty = 0;  // free minutes per billing month, shared by all calls
};

struct PorovnanieRiadok {
  std::string Nazov;
  bool Skutocnost = false;
  double Hovorne = 0;
  double Pausaly = 0;
  double Zaklad = 0;
  double DPH = 0;
  double SpoluSDPH = 0;
  double RozdielAbs = 0;
  double RozdielPct = 0;
  std::int64_t NeoceneneHovorov = 0;
  std::int64_t NeoceneneMinut = 0;
  double NeoceneneNaklad = 0;
};

struct PorovnanieSkupina {
  std::string Nazov;  // empty for the rest
  bool Ostatne = false;
  std::int64_t Hovorov = 0;
  std::int64_t Minuty = 0;   // billed minutes, rounded up
  std::int64_t sekundy = 0;  // billed seconds while the groups are summed
  double Naklad = 0;
  std::vector<double> Alternativy;  // the price under each alternative
  // The amounts while the groups are summed; zoradSkupiny adds them to
  // Naklad and Alternativy and rounds.
  SumaCien sucetNakladu;
  std::vector<SumaCien> sucetAlternativ;
};

struct Porovnanie {
  std::string Od;  // first day, year-month-day
  std::string Do;  // last day
  std::int64_t Mesiacov = 0;
  std::int64_t Hovorov = 0;
  double SadzbaDPH = 0;
  std::vector<PorovnanieRiadok> Riadky;  // the actual costs, then one per alternative
  std::vector<PorovnanieSkupina> Destinacie;
  std::vector<PorovnanieSkupina> Trunky;  // empty unless more than one trunk carried calls
  // Compared for a filter other than a trunk alone: the monthly fees are the
  // firm's and no row counts them ("pausaly_firmy", left out when false).
  bool PausalyFirmy = false;
};

// "destinacie" and "trunky" are null when empty; "ostatne" is left out when false.
void to_json(nlohmann::ordered_json& j, const PorovnanieRiadok& r);
void to_json(nlohmann::ordered_json& j, const PorovnanieSkupina& s);
void to_json(nlohmann::ordered_json& j, const Porovnanie& p);

// The billing period that contains `od` and each following one while it
// starts before `po`.
std::vector<ZuctovacieObdobie> zuctovacieMesiace(const Cas& od, const Cas& po, int zaciatocnyDen);

// The calls with od <= Start < po of calls sorted by start, in their order.
std::vector<Call> hovoryVObdobi(const std::vector<Call>& zoradene, const Cas& od, const Cas& po);

// The groups by actual cost, highest first (equal costs by name); the first
// `limit` as they are, the others summed into one group of the rest; minutes
// and amounts (from the sums) rounded (amounts to `miest` decimals).
std::vector<PorovnanieSkupina> zoradSkupiny(const std::map<std::string, PorovnanieSkupina>& skupiny, std::size_t limit,
                                            int miest);

// The offered price list that the path names once trimmed and with every
// "\" turned into "/"; none when it names no offered list.
std::optional<std::string> PonukanyCennik(const std::string& cesta);
bool jePonukanyCennik(const std::string& cesta);

// An offered price list as the comparison sees it. Its prices are in the
// currency of its numbering plan's country, so a list of another plan would
// read the firm's numbers with foreign prefixes and give sums in a currency
// they were not computed in: only a list of the firm's plan and currency
// compares.
struct PonukaPorovnania {
  std::string Cesta;
  std::string Plan;   // the list's plan code; empty when the list cannot be read
  std::string Mena;   // its currency by the plan; empty when the plan names none
  std::string Dovod;  // empty when it compares, else the text key of why not
};
// The currency of a plan's prices ("EUR", "CZK", "PLN"); empty for a plan of
// no country.
std::string MenaPlanu(const CislovaciPlan& plan);
// Every offered list, judged against the plan of the firm's default list and
// the currency the firm's costs are shown in.
std::vector<PonukaPorovnania> CennikyNaPorovnanie(const Config& cfg, std::string_view menaFirmy);
// The text of why a list does not compare (translated), empty when it does.
std::string DovodNeporovnatelnosti(const PonukaPorovnania& ponuka, const Config& cfg, std::string_view menaFirmy,
                                   const Prekladac& p);

// One free-minute pool of `minut` minutes shared by every call.
volneMinuty spolocneVolneMinuty(int minut);

// Compares the calls of [od, po) (the caller has selected them) with the
// alternatives; the lists are loaded from the alternatives' paths.
[[nodiscard]] Vysledok<Porovnanie> Porovnaj(const std::vector<Call>& hovory, const Cas& od, const Cas& po,
                                            const Config& cfg, const ExtNameStore& names,
                                            const std::vector<Alternativa>& alternativy);
// The same while the store reads the calls (Store::Rozuctuj, with the
// destination names, the filter's grouping, over [od, po)). Zaloz checks the
// request and reads the alternatives' lists; its error comes before any call.
// With a filter the store reads the whole period (CeleObdobie of it) and the
// comparison is that of the calls the filter selects, each priced as in the
// whole period's (free minutes spent in the order of all its calls).
class PriebeznePorovnanie : public OdberRozuctovania {
public:
  [[nodiscard]] static Vysledok<std::unique_ptr<PriebeznePorovnanie>> Zaloz(
      const Cas& od, const Cas& po, const Config& cfg, const ExtNameStore& names,
      const std::vector<Alternativa>& alternativy, const std::optional<CallFilter>& filter = std::nullopt);
  ~PriebeznePorovnanie() override;
  PriebeznePorovnanie(const PriebeznePorovnanie&) = delete;
  PriebeznePorovnanie& operator=(const PriebeznePorovnanie&) = delete;

  void Zacni() override;
  void Pridaj(const HovorRozuctovania& c) override;
  // The comparison, once every call is in.
  Porovnanie Vyhodnot();

private:
  PriebeznePorovnanie() = default;
  class Stav;
  std::unique_ptr<Stav> stav_;
};

}  // namespace brevlin
