#pragma once
#include "base/chyba.h"
#include "core/config.h"

#include <string>

namespace brevlin {
// Creates the data folder and copies into the price-list folder every sample
// price list of the program folder's "pricelists" that it lacks; a file the
// user has there is never replaced.
// `vzory` is the folder of the sample price lists, by default "pricelists"
// in the program folder.
[[nodiscard]] Hotovo PripravDatovyPriecinok(const Config& cfg, const std::string& vzory = {});
}  // namespace brevlin
