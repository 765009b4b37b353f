#pragma once
// The language switch "/api/lang" (also "/api/jazyk"): every method answers
// a language's text bundle; a POST from a page of this server switches the
// one interface language and saves it in config.json first.

#include "web/web.h"

namespace brevlin {

void RegistrujJazyk(Smerovac& m, const KontextWebu& k);

}  // namespace brevlin
