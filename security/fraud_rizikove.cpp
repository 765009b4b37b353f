/*
 * Holds the risky prefixes and parses their CSV. The constructor orders entries so that Najdi's
 * first match is also the longest. cestaRizikovych places the user's file beside the price list,
 * and rozoberRizikove turns rows into entries.
 */
#include "security/fraud_rizikove.h"

#include <algorithm>
#include <optional>

#include "base/retazce.h"
#include "core/csv.h"

namespace brevlin {

RizikoveCisla::RizikoveCisla(std::vector<RizikovyPrefix> prefixy, std::string zdroj)
    : Zdroj(std::move(zdroj)), prefixy_(std::move(prefixy)) {
  // The stable sort keeps file order among prefixes of equal length.
  std::stable_sort(prefixy_.begin(), prefixy_.end(),
                   [](const RizikovyPrefix& a, const RizikovyPrefix& b) { return a.Prefix.size() > b.Prefix.size(); });
}

std::optional<RizikovyPrefix> RizikoveCisla::Najdi(std::string_view cislo) const {
  std::string_view c = Orez(cislo);
  // A number with anything other than digits after trimming finds nothing.
  if (!SamCislice(c)) return std::nullopt;
  for (const RizikovyPrefix& p : prefixy_) {
    if (ZacinaNa(c, p.Prefix)) return p;
  }
  return std::nullopt;
}

std::string cestaRizikovych(const Config& cfg) {
  const std::string& c = cfg.Pricelist;
  auto k = c.find_last_of("/\\");
  // A separator at position 0 is treated as naming no folder.
  std::string priecinok = (k == std::string::npos || k == 0) ? std::string("pricelists") : c.substr(0, k);
  return priecinok + "/rizikove.csv";
}

std::vector<RizikovyPrefix> rozoberRizikove(std::string_view obsah) {
  auto zaznamy = CitajCSV(obsah);
  if (!zaznamy) return {};
  std::vector<RizikovyPrefix> v;
  for (const ZaznamCSV& z : *zaznamy) {
    // Rows with fewer than three fields are skipped, and so is a header whose first field is
    // "prefix" in any case.
    if (z.size() < 3) continue;
    std::string prefix(Orez(z[0]));
    if (prefix.empty() || RovnakeBezVelkosti(prefix, "prefix")) continue;
    v.push_back({prefix, std::string(Orez(z[1])), MaleAscii(Orez(z[2])), z.size() > 3 ? MaleAscii(Orez(z[3])) : ""});
  }
  return v;
}

}  // namespace brevlin
