#pragma once
// The factory that builds the collector named by "pbx_type".

#include <memory>

#include "core/collector.h"
#include "core/config.h"

namespace brevlin {

// The collector for cfg.PBXType (compared exactly: no trimming, no change of
// case), built from the whole configuration; a constructor's error passes
// through unchanged.
Vysledok<std::shared_ptr<Collector>> NewCollector(const Config& cfg);

}  // namespace brevlin
