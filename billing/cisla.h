#pragma once
// Numbering plans: how one country writes its national numbers, and the
// normalisation that brings every form a PBX reports (+421…, 00421…, 421…,
// 0…) into that one national form, so that price lists, fraud rules and the
// call list all see the same number.

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace brevlin {

struct CislovaciPlan {
  std::string Kod;           // "sk", "cz", "pl" or "-"; empty = the zero plan, treated as PlanSK
  std::string Predvolba;     // country calling code without "00" or "+"
  bool NarodnaNula = false;  // national numbers are written with a leading 0
  int NarodnaDlzka = 0;      // digits of a national number without that 0; 0 = not set

  // The plan itself, or PlanSK for the zero plan.
  const CislovaciPlan& alebo() const;
  // "0" + zvysok when national numbers carry the 0, else zvysok.
  std::string narodny(std::string_view zvysok) const;
  // The number in the plan's national form; foreign numbers in the form
  // 00 + country code; anything that is not a plain number stays as written
  // (trimmed).
  std::string Normalizuj(std::string_view cislo) const;

  bool operator==(const CislovaciPlan&) const = default;
};

inline const CislovaciPlan PlanSK{"sk", "421", true, 9};
inline const CislovaciPlan PlanCZ{"cz", "420", false, 9};
inline const CislovaciPlan PlanPL{"pl", "48", false, 9};
inline const CislovaciPlan PlanZiadny{"-", "", false, 0};

// The plan of a code ("sk", "cz", "pl"; "-", "none" or "ziadny"), trimmed and
// in any letter case; an unknown code gives (PlanSK, false).
std::pair<CislovaciPlan, bool> PlanPodlaKodu(std::string_view kod);

void to_json(nlohmann::json& j, const CislovaciPlan& p);

}  // namespace brevlin
