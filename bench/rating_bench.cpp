// Rating speed: 1,000,000 calls priced against price lists of 200 and of
// 20,000 prefixes, beside the normalisation of the same numbers alone (which
// every rating does first). The prefix tree makes a lookup cost as many steps
// as the number has digits, so the two list sizes should price alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "billing/rating.h"
#include "core/cesty.h"

using namespace brevlin;

namespace {

constexpr int kHovorov = 1'000'000;
constexpr int kOpakovani = 3;

// `s` followed by n random digits.
std::string Cislice(std::mt19937& g, int n, std::string s = {}) {
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + g() % 10);
  return s;
}

// A price list like an operator's: national prefixes of 2 to 6 digits behind
// the 0, international ones of 00 + 1 to 7 digits, and a catch-all row.
std::vector<Rule> Pravidla(int pocet, std::mt19937& g) {
  std::vector<Rule> r;
  r.push_back(Rule{"", "Ostatne", "", 0.10, 0, 60, 60});
  while (static_cast<int>(r.size()) < pocet) {
    std::string p = (g() % 3 == 0) ? Cislice(g, 1 + g() % 5, "0") : Cislice(g, 1 + g() % 7, "00");
    r.push_back(Rule{p, std::string("Zona ") + p, "", 0.01 * (g() % 100), 0, 60, 1});
  }
  return r;
}

std::vector<std::string> Cisla(std::mt19937& g) {
  std::vector<std::string> c;
  c.reserve(kHovorov);
  for (int i = 0; i < kHovorov; ++i) {
    switch (g() % 5) {
      case 0: c.push_back(Cislice(g, 8, "+4219")); break;
      case 1: c.push_back(Cislice(g, 8, "09")); break;
      case 2: c.push_back(Cislice(g, 9, "0")); break;
      case 3: c.push_back(Cislice(g, 9 + g() % 5, "00")); break;
      default: c.push_back(Cislice(g, 10 + g() % 3, "+")); break;
    }
  }
  return c;
}

template <class F> double NajlepsiCas(F f) {
  double najlepsi = 1e30;
  for (int k = 0; k < kOpakovani; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    najlepsi = std::min(najlepsi, d.count());
  }
  return najlepsi;
}

}  // namespace

int main() {
  std::mt19937 g(20240501);
  std::vector<std::string> cisla = Cisla(g);
  std::vector<std::int64_t> sekundy(kHovorov);
  for (auto& s : sekundy) s = 1 + g() % 600;

  fmt::print("{} hovorov, najlepsi z {} behov, jedno jadro\n", kHovorov, kOpakovani);
  for (int velkost : {200, 20000}) {
    auto def = std::make_shared<const Rater>("bench", PlanSK, Pravidla(velkost, g));
    Config cfg;
    cfg.Trunks["Linka1"] = TrunkConfig{"Operator", "", 0, 0};
    auto tr = NewTrunkRating(cfg, def);
    if (!tr) {
      fmt::print(stderr, "{}\n", tr.error().text());
      return 1;
    }

    std::size_t dlzky = 0;
    double tNorm = NajlepsiCas([&] {
      for (const std::string& c : cisla) dlzky += PlanSK.Normalizuj(c).size();
    });
    double suma = 0;
    double tRate = NajlepsiCas([&] {
      for (int i = 0; i < kHovorov; ++i) suma += tr->Rate("Linka1", cisla[i], sekundy[i]).Cost;
    });
    fmt::print(
        "cennik {:>6} predvolieb: normalizacia {:6.2f} mil./s, ocenenie {:6.2f} mil. hovorov/s ({:5.0f} ns/hovor), "
        "ocenenie/normalizacia {:4.2f}x cas (kontrola {} {:.0f})\n",
        velkost, kHovorov / tNorm / 1e6, kHovorov / tRate / 1e6, tRate / kHovorov * 1e9, tRate / tNorm, dlzky % 10,
        suma);
  }

  // Loading a 20,000-row file through the CSV reader.
  std::string subor = "/tmp/brevlin-bench-cennik.csv";
  {
    std::string obsah = "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n";
    std::set<std::string> videne;
    for (const Rule& r : Pravidla(20000, g)) {
      if (!videne.insert(r.Prefix).second) continue;
      obsah += fmt::format("{};{};;{:.2f};0;{};{}\n", r.Prefix, r.Name, r.PricePerMin, r.FirstInterval, r.NextInterval);
    }
    if (!zapisAtomicky(subor, "brevlin-bench-*.tmp", obsah)) return 1;
  }
  double tLoad = NajlepsiCas([&] {
    auto r = LoadPricelist(subor);
    if (!r) std::abort();
  });
  std::remove(subor.c_str());
  fmt::print("nacitanie cennika s 20000 riadkami: {:.1f} ms\n", tLoad * 1e3);
  return 0;
}
