#pragma once
// The routes that read a whole period (the allocation, the overview, the
// comparison, the export) hold a month's calls while they answer; once the
// answer is written that memory is free, and it goes back to the system, so
// that the service does not keep its busiest answer's memory between
// requests.

#include <utility>

#include "web/server/http.h"
#include "windows/pamat.h"

namespace brevlin {

// The handler, followed by giving the freed memory back.
template <class F> Handler SUvolnenimPamate(F obsluha) {
  return [obsluha = std::move(obsluha)](const Poziadavka& r, Odpoved& w) {
    obsluha(r, w);
    (void)platforma::VratUvolnenuPamat();
  };
}

}  // namespace brevlin
