#include "web/sukromie.h"

#include <set>

#include "base/retazce.h"
#include "core/log.h"
#include "core/store.h"
#include "security/sukromie.h"

namespace brevlin {

std::string popisZmienKlapiek(const std::map<std::string, ExtNameRow, PoradieKlapiek>& stare,
                              const std::vector<ExtNameRow>& nove) {
  std::vector<std::string> casti;
  std::set<std::string> noveKlapky;
  for (const auto& r : nove) {
    noveKlapky.insert(r.Ext);
    std::string novy = PlatnyStupenSukromia(r.Sukromie);
    auto it = stare.find(r.Ext);
    std::string stary = it == stare.end() ? std::string() : it->second.Sukromie;
    if (stary != novy) casti.push_back("klapka " + r.Ext + ": sukromie " + Citat(stary) + " -> " + Citat(novy));
  }
  for (const auto& [ext, r] : stare) {
    if (!r.Sukromie.empty() && !noveKlapky.contains(ext)) {
      casti.push_back("klapka " + ext + ": sukromie " + Citat(r.Sukromie) + " -> zrusena");
    }
  }
  return Spoj(casti, "; ");
}

}  // namespace brevlin
