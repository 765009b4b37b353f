#pragma once
// What the collection loop calls of the toll-fraud guard: it hands the guard
// the collector that can block extensions (or none), and lets it evaluate its
// rules once in every cycle, after the import. Start-up reports which
// risky-destination list the guard uses.

#include <memory>
#include <string>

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
  // The number of risky destination prefixes in force, and where they came
  // from (a file's path or the built-in list).
  virtual int PocetRizikovych() const = 0;
  virtual std::string ZdrojRizikovych() const = 0;
};

}  // namespace brevlin
