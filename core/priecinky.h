#pragma once
#include "core/chyba.h"
#include "core/config.h"

namespace brevlin {
// Creates the data folder and copies into the price-list folder every sample
// price list of the program folder's "pricelists" that it lacks; a file the
// user has there is never replaced.
Hotovo PripravDatovyPriecinok(const Config& cfg);
}  // namespace brevlin
