#pragma once
// What the collection loop calls of the toll-fraud guard: it hands the guard
// the collector that can block extensions (or none), and lets it evaluate its
// rules once in every cycle, after the import.

#include <memory>

#include "base/cas.h"
#include "base/chyba.h"
#include "core/collector.h"

namespace brevlin {

class Strazca {
public:
  virtual ~Strazca() = default;
  // The blocker the guard uses from now on; null clears it.
  virtual void NastavBlokovac(std::shared_ptr<BlokovacKlapiek> blokovac) = 0;
  // One evaluation pass of the rules over the recent outgoing calls.
  [[nodiscard]] virtual Hotovo Vyhodnot(const Cas& teraz) = 0;
};

}  // namespace brevlin
