#pragma once
// One call as the cost allocation reads it, and the order the allocation
// walks calls in. The store gives its calls in that order; the allocation
// sorts a list it was given by the same rule.

#include <cstdint>
#include <string>
#include <vector>

#include "base/cas.h"

namespace brevlin {

// One call as the cost allocation reads it: only the columns it works with,
// so that a month of a busy exchange is held in a fraction of the memory of
// full `Call` rows. The fields mean what they mean in `Call`, except that
// `Start` is the moment in UTC: the allocation only orders calls by it, and
// a month's legs are read without a look-up of the local offset each.
struct HovorRozuctovania {
  std::string Ext;
  std::string Dst;
  std::string Direction;
  std::string Status;
  std::string Trunk;
  std::string DstName;  // read only when the caller asks for it
  Cas Start;
  std::int64_t BillSec = 0;
  double Cost = 0;
  std::int64_t Zaznamov = 0;
  bool Sukromny = false;
  // A grouped read gives each call its group's key, which the allocation
  // walks calls of the same start second in (the order of the key texts
  // "h:" and the linked ID, or "z:" and the row id): `kBezKluca` in a plain
  // read, else the kind and `Kluc`, for a linked call its place in the
  // read's order (which ranks it among the calls of its second), for a
  // call of its own its row id.
  enum : std::uint8_t { kBezKluca, kKlucPrepojeny, kKlucVlastny } DruhKluca = kBezKluca;
  std::int64_t Kluc = 0;
};

// Whether the allocation takes call `a` before call `b`: the earlier start
// first, calls of the same start second in the order of their group keys;
// calls of a plain read (no key) that start together are equal here, and
// keep the order they were read in under a stable sort. Inline, as a month's
// sort asks it a million times.
bool PredVlastnymKlucom(std::int64_t a, std::int64_t b);  // "z:" keys, by their texts
inline bool PredVRozuctovani(const HovorRozuctovania& a, const HovorRozuctovania& b) {
  if (a.Start < b.Start) return true;
  if (b.Start < a.Start) return false;
  if (a.DruhKluca != b.DruhKluca) return a.DruhKluca < b.DruhKluca;
  switch (a.DruhKluca) {
    case HovorRozuctovania::kKlucPrepojeny: return a.Kluc < b.Kluc;
    case HovorRozuctovania::kKlucVlastny: return PredVlastnymKlucom(a.Kluc, b.Kluc);
    default: return false;
  }
}

// The order the allocation walks a list of calls in: by start, calls that
// start together in the order of their group keys (PredVRozuctovani), else
// in the order given.
std::vector<const HovorRozuctovania*> PoradieRozuctovania(const std::vector<HovorRozuctovania>& hovory);

}  // namespace brevlin
