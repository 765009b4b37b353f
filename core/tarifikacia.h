#pragma once
// What the import and the renormalisation of stored numbers need from the
// rating, which lives in a later subsystem: the national form of a call's
// outside number and the price of an outgoing call, both by the call's trunk.
// The per-trunk rating implements it; core sees only this interface.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/hovor.h"

namespace brevlin {

// The price of one call: destination name, operator and cost (rounded to 4
// decimals). A call without billed seconds gets empty texts and 0.
struct Ocenenie {
  std::string Name;
  std::string Operator;
  double Cost = 0;
};

class Tarifikacia {
public:
  virtual ~Tarifikacia() = default;

  // Rewrites the outside number into the national form of the trunk's
  // numbering plan: `src` of a call whose direction is "in", `dst` of one
  // whose direction is "out"; other directions stay as they are.
  virtual void Normalizuj(std::string_view smer, std::string_view trunk, std::string& src, std::string& dst) const = 0;

  // The price of a call on `trunk` to `dst` with `billsec` billed seconds.
  virtual Ocenenie Rate(std::string_view trunk, std::string_view dst, std::int64_t billsec) const = 0;

  // The same on a call: its outside number rewritten in place, and the price
  // of its (Trunk, Dst, BillSec).
  void Normalizuj(Call& c) const { Normalizuj(c.Direction, c.Trunk, c.Src, c.Dst); }
  Ocenenie Rate(const Call& c) const { return Rate(c.Trunk, c.Dst, c.BillSec); }
};

}  // namespace brevlin
