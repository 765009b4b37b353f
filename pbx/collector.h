#pragma once
// The factory that builds the collector named by "pbx_type".

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/collector.h"
#include "core/config.h"
#include "core/i18n.h"

namespace brevlin {

// The collector for cfg.PBXType (compared exactly: no trimming, no change of
// case), built from the whole configuration; a constructor's error passes
// through unchanged. A stop requested on `stop` ends the waits on the
// network of a collector that connects while it is made.
[[nodiscard]] Vysledok<std::shared_ptr<Collector>> NewCollector(const Config& cfg, std::stop_token stop = {});

// One PBX kind offered by the setup wizard.
struct TypUstredne {
  std::string Kod;
  std::string Nazov;
  std::string Popis;      // in the wizard's language
  bool Historia = false;  // can deliver past calls
  bool Skryty = false;    // not listed among the choices
};
// "kod", "nazov", "popis", "historia", and "skryty" only when true.
void to_json(nlohmann::ordered_json& j, const TypUstredne& t);
void to_json(nlohmann::json& j, const TypUstredne& t);

// The PBX kinds in the wizard's order, described in p's language.
std::vector<TypUstredne> PodporovaneUstredneV(const Prekladac& p);
// The display name of a configured "pbx_type" (its other spellings too) as
// the wizard lists it; a kind the list lacks as it is written.
std::string NazovUstredne(std::string_view typ);

}  // namespace brevlin
