#pragma once
// The generated year of the benchmarks: about a million call legs over
// twelve months, 200 extensions (100-299), ring groups and transfers with
// linked legs, four trunks, weighted to working days and office hours.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/cas.h"
#include "hovor.h"
#include "store/store.h"

namespace brevlin::bench {

struct Generator {
  std::mt19937_64 rng{20260301};
  std::int64_t cislo = 0;

  std::int64_t Od(std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); }
  bool Sanca(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  std::string Klapka() { return std::to_string(100 + Od(0, 199)); }
  std::string Vonkajsie() {
    static const std::array<const char*, 5> predvolby = {"0903", "0905", "0911", "02", "0048"};
    return predvolby[static_cast<std::size_t>(Od(0, predvolby.size() - 1))] + std::to_string(Od(1000000, 9999999));
  }
  std::string Trunk() {
    static const std::array<const char*, 4> t = {"O2", "Telekom", "Orange", "4ka"};
    return t[static_cast<std::size_t>(Od(0, t.size() - 1))];
  }
  // Talk time: mostly short, a few long calls.
  std::int64_t Hovor() {
    return std::min<std::int64_t>(3600,
                                  5 + static_cast<std::int64_t>(std::exponential_distribution<double>(1.0 / 140)(rng)));
  }

  // One call of one to four legs starting at `start`.
  void Pridaj(const Cas& start, std::vector<Call>& von) {
    ++cislo;
    double r = std::uniform_real_distribution<double>(0, 1)(rng);
    // Identifiers as a FreePBX source gives them: "<unix time>.<sequence>"
    // behind the kind's prefix; the linked ID is the first leg's.
    auto id = [&](int noha) { return fmt::format("freepbx-{}.{}", start.Unix(), cislo * 8 + noha); };
    std::string linked = id(0);
    std::string trunk = Trunk();
    if (r < 0.45) {
      // An incoming call rung at a group of extensions, one of which
      // answers (or none), sometimes forwarded out.
      int nohy = static_cast<int>(Od(1, 4));
      int zdvihne = Sanca(0.8) ? static_cast<int>(Od(0, nohy - 1)) : -1;
      std::string volajuci = Vonkajsie();
      // Each leg draws its numbers in a fixed order, so that one seed always
      // gives the same year.
      for (int i = 0; i < nohy; ++i) {
        std::string ext = Klapka();
        std::int64_t billsec = i == zdvihne ? Hovor() : 0;
        std::int64_t duration = billsec + Od(3, 25);
        bool spojene = nohy > 1 || Sanca(0.6);
        von.push_back(test::Hovor({.uid = id(i),
                                   .ext = ext,
                                   .start = start.PridajSekundy(i),
                                   .billsec = billsec,
                                   .duration = duration,
                                   .trunk = trunk,
                                   .direction = "in",
                                   .status = i == zdvihne ? "ANSWERED" : "NO ANSWER",
                                   .src = volajuci,
                                   .dst = ext,
                                   .linked_id = spojene ? linked : ""}));
      }
      if (nohy > 1 && zdvihne >= 0 && Sanca(0.05)) {
        // Forwarded out by the last extension rung.
        std::string ext = von.back().Ext;
        std::string dst = Vonkajsie();
        std::int64_t billsec = Hovor();
        von.push_back(test::Hovor({.uid = id(5),
                                   .ext = ext,
                                   .start = start.PridajSekundy(30),
                                   .billsec = billsec,
                                   .duration = billsec + 5,
                                   .cost = static_cast<double>(billsec) * 0.0012,
                                   .dst_name = "Mobil",
                                   .op = trunk,
                                   .trunk = trunk,
                                   .direction = "out",
                                   .status = "ANSWERED",
                                   .src = ext,
                                   .dst = dst,
                                   .linked_id = linked}));
      }
    } else if (r < 0.85) {
      std::string ext = Klapka();
      std::string dst = Vonkajsie();
      std::string status = Sanca(0.75) ? "ANSWERED" : (Sanca(0.5) ? "NO ANSWER" : "BUSY");
      bool prijaty = status == "ANSWERED";
      std::int64_t billsec = prijaty ? Hovor() : 0;
      std::int64_t duration = billsec + Od(2, 20);
      bool spojene = Sanca(0.6);
      test::NovyHovor n{.uid = id(0),
                        .ext = ext,
                        .start = start,
                        .billsec = billsec,
                        .duration = duration,
                        .cost = prijaty ? static_cast<double>(billsec) * 0.0012 : 0,
                        .dst_name = prijaty ? (dst.rfind("02", 0) == 0 ? "Pevná sieť" : "Mobil") : "",
                        .op = trunk,
                        .trunk = trunk,
                        .direction = "out",
                        .status = status,
                        .src = ext,
                        .dst = dst,
                        .linked_id = spojene ? linked : ""};
      von.push_back(test::Hovor(n));
      if (prijaty && Sanca(0.05)) {  // transferred on
        n.uid = id(1);
        n.ext = Klapka();
        n.start = start.PridajSekundy(billsec / 2);
        n.linked_id = linked;
        von.push_back(test::Hovor(n));
      }
    } else {
      std::string ext = Klapka();
      std::string dst = Klapka();
      bool prijaty = Sanca(0.8);
      std::int64_t billsec = prijaty ? Hovor() : 0;
      std::int64_t duration = billsec + Od(2, 15);
      bool spojene = Sanca(0.6);
      von.push_back(test::Hovor({.uid = id(0),
                                 .ext = ext,
                                 .start = start,
                                 .billsec = billsec,
                                 .duration = duration,
                                 .direction = "internal",
                                 .status = prijaty ? "ANSWERED" : "NO ANSWER",
                                 .src = ext,
                                 .dst = dst,
                                 .linked_id = spojene ? linked : ""}));
    }
  }

  // About `nohy` legs between two local dates, weighted to working days and
  // office hours, in time order.
  std::vector<Call> Obdobie(const Datum& od, const Datum& po, std::int64_t nohy) {
    static const std::array<double, 24> hodiny = {0.01, 0.01, 0.01, 0.01, 0.01, 0.02, 0.1,  0.5,
                                                  1.0,  1.0,  1.0,  0.9,  0.7,  0.9,  1.0,  0.9,
                                                  0.6,  0.3,  0.1,  0.05, 0.03, 0.02, 0.01, 0.01};
    std::vector<Cas> dni;
    std::vector<double> vahy;
    for (Cas d = Cas::ZLokalnehoDatumu(od); d < Cas::ZLokalnehoDatumu(po); d = d.PridajDni(1)) {
      std::int64_t dniOdEpochy = DniOdEpochy(d.Rozloz().rok, d.Rozloz().mesiac, d.Rozloz().den);
      int denTyzdna = static_cast<int>(((dniOdEpochy % 7) + 7 + 3) % 7);  // 0 = Monday
      dni.push_back(d);
      vahy.push_back(denTyzdna < 5 ? 1.0 : (denTyzdna == 5 ? 0.12 : 0.04));
    }
    double spolu = 0;
    for (double v : vahy) spolu += v;
    std::discrete_distribution<int> hodina(hodiny.begin(), hodiny.end());
    std::vector<Call> von;
    von.reserve(static_cast<std::size_t>(nohy) + 16);
    double ciel = 0;
    for (std::size_t i = 0; i < dni.size(); ++i) {
      ciel += static_cast<double>(nohy) * vahy[i] / spolu;
      while (static_cast<double>(von.size()) < ciel) {
        Cas start = dni[i].PridajSekundy(hodina(rng) * 3600 + Od(0, 3599));
        Pridaj(start, von);
      }
    }
    std::stable_sort(von.begin(), von.end(), [](const Call& a, const Call& b) { return a.Start < b.Start; });
    return von;
  }
};

}  // namespace brevlin::bench
