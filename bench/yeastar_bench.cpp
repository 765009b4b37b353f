// 100,000 call records from the Yeastar API simulator on 127.0.0.1 through
// the collector's Fetch (100 pages of 1000 records over one kept-alive
// connection): the time of a whole fetch, median of 5, and the process's
// peak resident memory.
#include <sys/resource.h>

#include <cstdio>
#include <vector>

#include "bench/meranie.h"
#include "pbx/yeastar.h"
#include "pbx/yeastar_simulator.h"

using namespace brevlin;
using namespace brevlin::bench;

int main() {
  test::SimulatorYeastar sim;
  if (!sim.Bezi()) Zlyhaj("the simulator did not start");
  constexpr int kZaznamov = 100000;
  sim.Nastav({{"generuj", {{"pocet", kZaznamov}, {"od", 1767225600}}}});

  Config cfg = defaultConfig();
  cfg.PBXType = "yeastar";
  cfg.Yeastar.Host = "127.0.0.1";
  cfg.Yeastar.Port = sim.Port();
  cfg.Yeastar.ClientID = "brevlin";
  cfg.Yeastar.ClientSecret = "tajne";
  auto k = NewYeastarCollector(cfg);
  if (!k) Zlyhaj(k.error().text());

  std::vector<double> casy;
  for (int i = 0; i < 5; ++i) {
    auto z = Hodiny::now();
    auto h = (*k)->Fetch(Cas::Lokalny(1767225600));
    double ms = Ms(Hodiny::now() - z);
    if (!h) Zlyhaj(h.error().text());
    if (h->size() != static_cast<std::size_t>(kZaznamov))
      Zlyhaj("a fetch brought " + std::to_string(h->size()) + " calls");
    casy.push_back(ms);
  }
  // The same pages fetched without reading them: what the simulator and the
  // transport take of the fetch.
  auto http = HttpKlient::Novy({});
  if (!http) Zlyhaj(http.error().text());
  std::vector<double> prenos;
  for (int i = 0; i < 5; ++i) {
    auto z = Hodiny::now();
    for (int strana = 1; strana <= 100; ++strana) {
      HttpZiadost q;
      // The simulator's first login hands out "tok1-a/b+c".
      q.url =
          (*k)->zaklad() + "/cdr/search?access_token=tok1-a%2Fb%2Bc&page=" + std::to_string(strana) + "&page_size=1000";
      q.najviacBajtov = 32 * kMiB;
      auto o = (*http)->Posli(q);
      if (!o) Zlyhaj(o.error().text());
      if (o->telo.size() < 100000) Zlyhaj("a page without its records: " + o->telo.substr(0, 200));
    }
    prenos.push_back(Ms(Hodiny::now() - z));
  }
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  double median = Median(casy);
  std::printf("Fetch of %d records: median %.0f ms (%.0f records/s), fastest %.0f ms, slowest %.0f ms\n", kZaznamov,
              median, kZaznamov / (median / 1000), *std::min_element(casy.begin(), casy.end()),
              *std::max_element(casy.begin(), casy.end()));
  std::printf("the same 100 pages without reading them (simulator and transport): median %.0f ms\n", Median(prenos));
  std::printf("peak resident memory of the process: %.0f MB\n", static_cast<double>(r.ru_maxrss) / 1024);
  return 0;
}
