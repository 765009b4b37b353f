#pragma once
// Price lists and the pricing of calls: one loaded list (Rater), the rating
// per trunk (TrunkRating) and the rounding of money.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"
#include "billing/cisla.h"
#include "core/config.h"
#include "core/tarifikacia.h"

namespace brevlin {

// Rounds to `desatinne` decimals (0 to 15), half away from zero. A value that
// is a half in decimal but lies a hair below it in binary (0.14985 is stored
// as 0.149849999…) still rounds away from zero, as a person reckons it.
double ZaokruhliNa(double x, int desatinne);

// One row of a price list.
struct Rule {
  std::string Prefix;  // in the list's normalised form; empty = every number
  std::string Name;    // destination name, stored as the call's DstName
  std::string Operator;
  double PricePerMin = 0;  // per charged minute
  double SetupFee = 0;     // per priced call
  int FirstInterval = 0;   // seconds of the first charging interval
  int NextInterval = 0;    // seconds of every further interval
};

// The destination name of an answered outgoing call that no rule covers; it
// is stored in Slovak whatever the interface language.
inline constexpr const char* kNeznamaDestinacia = "Neznáma destinácia";

// One loaded price list: never changed after it is built, shared read-only.
// The empty Rater prices nothing and normalises with PlanSK.
class Rater {
public:
  Rater() = default;
  // The rules are ordered by prefix length, longest first; of rules with the
  // same prefix the one given first applies.
  Rater(std::string name, CislovaciPlan plan, std::vector<Rule> rules);

  const std::string& Name() const { return name_; }
  const CislovaciPlan& Plan() const { return plan_; }
  const std::vector<Rule>& Rules() const { return rules_; }

  // The rule for a number (normalised with the list's plan first): the one
  // with the longest prefix of it; null when none applies.
  const Rule* Pravidlo(std::string_view dst) const;
  // The price of one call; ("", "", 0) without billed seconds or rules,
  // (kNeznamaDestinacia, "", 0) when no rule applies.
  Ocenenie Rate(std::string_view dst, std::int64_t billsec) const;
  // The same with a number already in the list's normalised form.
  const Rule* PravidloNormalizovane(std::string_view normalizovane) const;
  // The price of `billsec` billed seconds (above 0) by one rule.
  static Ocenenie RatePodla(const Rule& r, std::int64_t billsec);

private:
  // A prefix tree over the rules' bytes, so that a lookup costs as many steps
  // as the number has digits, whatever the size of the list. Digits have
  // their own slots; other bytes (rare in prefixes) sit in a sorted side list.
  struct Uzol {
    std::int32_t deti[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t pravidlo = -1;
  };
  std::int32_t Dieta(std::int32_t uzol, unsigned char b) const;
  std::int32_t DietaAleboNove(std::int32_t uzol, unsigned char b);

  std::string name_;
  CislovaciPlan plan_;
  std::vector<Rule> rules_;
  std::vector<Uzol> uzly_;
  std::vector<std::pair<std::uint64_t, std::int32_t>> ine_;  // (uzol << 8 | byte) -> dieta, sorted
};

// Reads a price list file: the optional plan line, else the plan by the file
// name, then the rules. Errors: the system's text of an unreadable file, the
// unknown plan code, the CSV reader's error, or the ordinal of a bad record.
[[nodiscard]] Vysledok<Rater> LoadPricelist(const std::string& path);
// The same on the file's bytes; `path` names the list in messages and gives
// the plan by the file name and the list's name.
[[nodiscard]] Vysledok<Rater> CitajCennik(std::string_view obsah, const std::string& path);

// The rating per trunk: the default list, the lists of trunks that have one
// of their own, and the operator configured per trunk.
class TrunkRating : public Tarifikacia {
public:
  TrunkRating() = default;
  using Tarifikacia::Normalizuj;
  using Tarifikacia::Rate;

  // The price of a call on the trunk; a configured operator replaces the
  // rule's one (also for a destination without a rule).
  Ocenenie Rate(std::string_view trunk, std::string_view dst, std::int64_t billsec) const override;
  // The national form of the call's outside number by the trunk's plan.
  void Normalizuj(std::string_view smer, std::string_view trunk, std::string& src, std::string& dst) const override;
  // The plan of the trunk's own list, else of the default list, else PlanSK.
  // May be the zero plan (an empty default list); apply alebo() before use.
  CislovaciPlan PlanPre(std::string_view trunk) const;

  const std::shared_ptr<const Rater>& Predvoleny() const { return def_; }

private:
  friend Vysledok<TrunkRating> NewTrunkRating(const Config& cfg, std::shared_ptr<const Rater> def);
  const Rater* RaterPre(std::string_view trunk) const;

  std::shared_ptr<const Rater> def_;
  std::map<std::string, std::shared_ptr<const Rater>, std::less<>> byTrunk_;
  std::map<std::string, std::string, std::less<>> operators_;
};

// Builds the rating from the "trunks" section; trunks naming the same list
// share one load. A list that fails ends it with "linka %s: cennik %s: …".
[[nodiscard]] Vysledok<TrunkRating> NewTrunkRating(const Config& cfg, std::shared_ptr<const Rater> def);

}  // namespace brevlin
