#pragma once
// Destinations where toll fraud sends its traffic (satellite networks,
// premium lines, countries an ordinary firm does not call), for the rule on
// risky destinations. The user's own `rizikove.csv` beside the price list
// replaces the list built into the program; only the rows that fit the
// installation's numbering plan are kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/cisla.h"
#include "core/config.h"

namespace brevlin {

struct RizikovyPrefix {
  std::string Prefix;     // the stored, normalised beginning of the number
  std::string Nazov;      // shown in alerts and as the incident's description
  std::string Kategoria;  // lower case; no effect on matching
  std::string Plan;       // lower case plan code the row is tied to, or empty for every plan
};

// The source named when the built-in list is in force.
inline constexpr const char* kVlozenyZoznam = "vlozeny zoznam";

class RizikoveCisla {
public:
  RizikoveCisla() = default;
  // Orders the entries by prefix length, longest first, keeping their order
  // among equal lengths: the order in which they are looked up.
  RizikoveCisla(std::vector<RizikovyPrefix> prefixy, std::string zdroj);

  // The entry for a dialled number: the longest prefix it begins with, the
  // earlier in the file among equal lengths. The number is trimmed; one that
  // is then empty or holds anything but the digits 0-9 finds nothing.
  std::optional<RizikovyPrefix> Najdi(std::string_view cislo) const;
  int Pocet() const { return static_cast<int>(prefixy_.size()); }
  const std::vector<RizikovyPrefix>& Prefixy() const { return prefixy_; }
  // The file's path, or kVlozenyZoznam.
  std::string Zdroj;

private:
  std::vector<RizikovyPrefix> prefixy_;  // longest first, file order among equals
};

// The user's file: in the folder of the configured price list, or in
// "pricelists" when that path names no folder.
std::string cestaRizikovych(const Config& cfg);

// The list for the plan. A file that cannot be read or is blank gives the
// built-in list; a file that is not valid CSV gives an empty list. Never fails.
RizikoveCisla NacitajRizikove(const std::string& cesta, const CislovaciPlan& plan);

// A file's text as entries, in file order; empty when it is not valid CSV.
std::vector<RizikovyPrefix> rozoberRizikove(std::string_view obsah);

// The text of the built-in list.
std::string_view rizikoveVlozene();

}  // namespace brevlin
