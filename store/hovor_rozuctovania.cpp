#include "store/hovor_rozuctovania.h"

#include <algorithm>
#include <charconv>

namespace brevlin {

namespace {

// A number in the bytewise order of the decimal text of `id` ("10" before
// "9", "1" before "10"): the digits read as base-11 places, each one above
// its value and the places past the end 0, over the 19 places of the
// longest id; negative ids ('-' sorts before every digit) below the rest.
unsigned __int128 PoradieTextu(std::int64_t id) {
  char t[24];
  const char* koniec = std::to_chars(t, t + sizeof t, id).ptr;
  const char* z = id < 0 ? t + 1 : t;
  unsigned __int128 k = 0;
  int miest = 0;
  for (; z < koniec; ++z, ++miest) k = k * 11 + static_cast<unsigned>(*z - '0' + 1);
  for (; miest < 19; ++miest) k *= 11;
  return id < 0 ? k : k + (static_cast<unsigned __int128>(1) << 70);
}

}  // namespace

bool PredVlastnymKlucom(std::int64_t a, std::int64_t b) { return a != b && PoradieTextu(a) < PoradieTextu(b); }

std::vector<const HovorRozuctovania*> PoradieRozuctovania(const std::vector<HovorRozuctovania>& hovory) {
  // A month's sort compares the start seconds laid out side by side rather
  // than following a pointer into each call for every comparison; the calls
  // are looked at only when their seconds are equal. The place in the list
  // settles what the order leaves equal, which makes the plain sort as
  // stable as a stable one.
  struct Kluc {
    std::int64_t sekundy;
    std::uint32_t miesto;
    bool cas;  // a time at all: a call without one comes first
  };
  std::vector<Kluc> kluce;
  kluce.reserve(hovory.size());
  for (std::size_t i = 0; i < hovory.size(); ++i) {
    const Cas& t = hovory[i].Start;
    kluce.push_back({t.JeNula() ? 0 : t.Unix(), static_cast<std::uint32_t>(i), !t.JeNula()});
  }
  auto pred = [&](const Kluc& a, const Kluc& b) {
    if (a.cas != b.cas) return b.cas;
    if (a.sekundy != b.sekundy) return a.sekundy < b.sekundy;
    const HovorRozuctovania& x = hovory[a.miesto];
    const HovorRozuctovania& y = hovory[b.miesto];
    if (PredVRozuctovani(x, y)) return true;
    if (PredVRozuctovani(y, x)) return false;
    return a.miesto < b.miesto;
  };
  // The store's read gives its calls in this order already; one look
  // spares the sort.
  if (!std::is_sorted(kluce.begin(), kluce.end(), pred)) std::sort(kluce.begin(), kluce.end(), pred);
  std::vector<const HovorRozuctovania*> poradie;
  poradie.reserve(hovory.size());
  for (const Kluc& k : kluce) poradie.push_back(&hovory[k.miesto]);
  return poradie;
}

}  // namespace brevlin
