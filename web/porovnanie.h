#pragma once
// The tariff comparison route "/api/porovnanie": POST a period, an optional
// trunk or department and one to three alternative price lists; the answer
// sets their costs beside the actual ones.

#include "web/web.h"

namespace brevlin {

void RegistrujPorovnanie(Smerovac& m, const KontextWebu& k);

}  // namespace brevlin
