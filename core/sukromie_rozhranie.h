#pragma once
// What the import needs from the privacy settings, which live in a later
// subsystem: the help-line test. Calls to or from a help line are never
// stored.

#include "core/tarifikacia.h"
#include "store/store.h"

namespace brevlin {

class TestLinkyPomoci {
public:
  virtual ~TestLinkyPomoci() = default;

  // True when the call's outside number (the caller's number of an incoming
  // call, else the dialled number), already normalised by `rating`, begins
  // with a help-line prefix. Each prefix counts as written and brought into
  // the national form of the numbering plan of the call's trunk, so that a
  // prefix written with "+" or the country code finds the normalised number.
  // Without a rating the prefixes count as written only.
  virtual bool LinkaPomoci(const Call& c, const Tarifikacia* rating) const = 0;
};

}  // namespace brevlin
