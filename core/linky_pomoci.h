#pragma once
// The privacy test the import runs on every call: calls to or from a help
// line are never stored. The privacy settings implement it.

#include "core/store.h"

namespace brevlin {

class LinkyPomoci {
public:
  virtual ~LinkyPomoci() = default;
  // True when the call's outside number (the caller's number of an incoming
  // call, else the dialled number) begins with a help-line prefix.
  virtual bool LinkaPomoci(const Call& c) const = 0;
};

}  // namespace brevlin
