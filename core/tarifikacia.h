#pragma once
// What the import asks of the per-trunk rating: the national form of the
// outside number in the numbering plan of the call's trunk, and the price of
// an answered outgoing call. The rating subsystem implements it.

#include <string>

#include "core/store.h"

namespace brevlin {

struct Ocenenie {
  std::string DstName;
  std::string Operator;
  double Cost = 0;
};

class Tarifikacia {
public:
  virtual ~Tarifikacia() = default;
  // Rewrites Src of an incoming call or Dst of an outgoing call into the
  // national form of the plan of the call's trunk; other calls stay as they are.
  virtual void Normalizuj(Call& c) const = 0;
  // Destination name, operator and price of the call.
  virtual Ocenenie Rate(const Call& c) const = 0;
};

}  // namespace brevlin
