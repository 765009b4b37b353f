#include "core/zostavenie.h"

#include "datum_zostavenia.h"  // BREVLIN_BUILD_DATE, written at every build

namespace brevlin {

const char* BuildDate() { return BREVLIN_BUILD_DATE; }

}  // namespace brevlin
