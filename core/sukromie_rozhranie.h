#pragma once
// What the import needs from the privacy settings, which live in a later
// subsystem: the help-line test. Calls to or from a help line are never
// stored.

#include <functional>
#include <string>
#include <string_view>

#include "core/store.h"

namespace brevlin {

// Brings a number into the form the import gave the call's outside number
// (the national form of the numbering plan of the call's trunk).
using NormalizaciaCisla = std::function<std::string(std::string_view cislo)>;

class TestLinkyPomoci {
public:
  virtual ~TestLinkyPomoci() = default;

  // True when the call's outside number (the caller's number of an incoming
  // call, else the dialled number), already normalised, begins with a
  // help-line prefix, the prefix taken both as written and as `normalizuj`
  // turns it. An empty `normalizuj` compares the prefixes as written only.
  virtual bool LinkaPomoci(const Call& c, const NormalizaciaCisla& normalizuj) const = 0;
};

}  // namespace brevlin
