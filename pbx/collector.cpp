#include "pbx/collector.h"

#include <array>
#include <string_view>

#include "core/retazce.h"

namespace brevlin {

namespace {
// Every PBX kind with the names it goes by. A kind whose collector is not
// part of this build answers that it is not supported yet.
constexpr std::array<std::string_view, 12> kZnameTypy = {
    "freepbx", "yeastar", "3cx",   "threecx", "3cx-cdr", "threecx-cdr",
    "grandstream", "ucm", "smdr", "avaya",   "alcatel", "panasonic",
};
}  // namespace

Vysledok<std::shared_ptr<Collector>> NewCollector(const Config& cfg) {
  for (auto t : kZnameTypy) {
    if (cfg.PBXType == t) return Zlyhanie("typ ustredne {} este nie je podporovany", Citat(cfg.PBXType));
  }
  return Zlyhanie("neznamy typ ustredne: {} (podporovane: freepbx, yeastar, 3cx, 3cx-cdr, grandstream, smdr)",
                  Citat(cfg.PBXType));
}

}  // namespace brevlin
