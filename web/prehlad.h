#pragma once
// The allocation routes of the main page: "/api/summary" (the allocation of
// the filtered calls with the live resale settings) and "/api/prehlad" (the
// twelve-month overview with the dearest extensions and destinations).

#include "web/web.h"

namespace brevlin {

void RegistrujPrehlad(Smerovac& m, const KontextWebu& k);

}  // namespace brevlin
