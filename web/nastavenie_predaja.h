#pragma once
// The resale settings route "/api/predaj": GET shows the live settings with
// the departments and the offered price lists, POST cleans, checks and saves
// a change into config.json, applies it at once and records it in the audit.

#include "web/web.h"

namespace brevlin {

void RegistrujPredaj(Smerovac& m, const KontextWebu& k);

}  // namespace brevlin
