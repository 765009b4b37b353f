#pragma once
// The overview's monthly costs, kept between answers: a month's cost is
// worked out from its calls once and given again for as long as the
// store's mark of that month's calls stays the same. Past months seldom
// change, and without this every overview would read a year of calls for
// eleven figures it already had.
//
// The costs depend on the calls and on the start-up settings alone (the
// overview never reloads them), so the month's range and the mark are the
// whole key. At most the overview's twelve months and the twelve before
// them are kept; the oldest entry makes room.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/cas.h"

namespace brevlin {

class CenyMesiacov {
public:
  // The kept cost of [od, po) if it was worked out under this mark.
  std::optional<double> Najdi(const Cas& od, const Cas& po, std::uint64_t znacka) const;
  // The cost of [od, po) worked out from the calls read after the mark was
  // taken.
  void Uloz(const Cas& od, const Cas& po, std::uint64_t znacka, double cena);

private:
  struct Zaznam {
    Cas od, po;
    std::uint64_t znacka = 0;
    double cena = 0;
  };
  mutable std::mutex mu_;
  std::vector<Zaznam> zaznamy_;  // the oldest first
};

}  // namespace brevlin
