#pragma once
// A busy site's month as a PBX that gives every call its own linked ID
// hands it over: one leg per call, every call its own, over the directory's
// extensions 100-299 and four trunks, outgoing calls to numbers that recur
// (a firm calls the same customers again) rated with the sample price list.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/cas.h"
#include "billing/rating.h"
#include "hovor.h"
#include "meranie.h"
#include "store/store.h"

namespace brevlin::bench {

// `pocet` calls between `od` and `po`, in time order, rated with `cennik`.
inline std::vector<Call> MesiacHovorov(std::int64_t pocet, const Cas& od, const Cas& po, const Rater& cennik) {
  std::mt19937_64 rng(20261201);
  auto medzi = [&](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  static const std::array<const char*, 8> predvolby = {"0903", "0905", "0911", "0948", "02", "032", "0043", "0048"};
  // A pool of customers' numbers: each outgoing call picks one of them.
  std::vector<std::string> cisla;
  for (int i = 0; i < 20000; ++i) {
    cisla.push_back(predvolby[static_cast<std::size_t>(medzi(0, predvolby.size() - 1))] +
                    std::to_string(medzi(1000000, 9999999)));
  }
  static const std::array<const char*, 4> trunky = {"O2", "Telekom", "Orange", "4ka"};
  const std::int64_t sekund = po.Unix() - od.Unix();
  std::vector<std::int64_t> starty;
  starty.reserve(static_cast<std::size_t>(pocet));
  for (std::int64_t i = 0; i < pocet; ++i) starty.push_back(od.Unix() + medzi(0, sekund - 1));
  std::sort(starty.begin(), starty.end());
  std::vector<Call> v;
  v.reserve(starty.size());
  for (std::size_t i = 0; i < starty.size(); ++i) {
    const double r = std::uniform_real_distribution<double>(0, 1)(rng);
    const std::string ext = std::to_string(100 + medzi(0, 199));
    const std::string trunk = trunky[static_cast<std::size_t>(medzi(0, trunky.size() - 1))];
    const bool prijaty = medzi(0, 99) < 75;
    const std::int64_t billsec = prijaty ? std::min<std::int64_t>(3600, 5 + medzi(0, 280)) : 0;
    const std::string id = fmt::format("yeastar-{}", 1000000 + i);
    test::NovyHovor n{.uid = id,
                      .ext = ext,
                      .start = Cas::ZUnix(starty[i], 0),
                      .billsec = billsec,
                      .duration = billsec + medzi(2, 25),
                      .trunk = trunk,
                      .status = prijaty ? "ANSWERED" : "NO ANSWER",
                      .sukromny = medzi(0, 99) < 4,
                      .linked_id = id};
    if (r < 0.45) {
      n.direction = "in";
      n.src = cisla[static_cast<std::size_t>(medzi(0, cisla.size() - 1))];
      n.dst = ext;
    } else if (r < 0.85) {
      n.direction = "out";
      n.src = ext;
      n.dst = cisla[static_cast<std::size_t>(medzi(0, cisla.size() - 1))];
      if (prijaty) {
        const Ocenenie o = cennik.Rate(n.dst, billsec);
        n.cost = o.Cost;
        n.dst_name = o.Name;
        n.op = trunk;
      }
    } else {
      n.direction = "internal";
      n.src = ext;
      n.dst = std::to_string(100 + medzi(0, 199));
    }
    v.push_back(test::Hovor(n));
  }
  return v;
}

}  // namespace brevlin::bench
