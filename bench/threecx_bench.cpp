// 202,000 call-log rows (the most one download reads: 202 pages of 1000) from
// the 3CX API simulator on 127.0.0.1 over HTTPS through the collector's
// Fetch: the time of a whole download, median of 3, against the 20 s that a
// poll may take, and the process's peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/meranie.h"
#include "pbx/threecx.h"
#include "pbx/threecx_simulator.h"

using namespace brevlin;
using namespace brevlin::bench;

int main() {
  test::CertifikatSimulatora cert;
  if (!cert.Ok()) Zlyhaj("no certificate for the simulator");
  test::Simulator3CX sim(cert);
  if (!sim.Bezi()) Zlyhaj("the simulator did not start");
  constexpr int kRiadkov = 202000;
  constexpr std::int64_t kOd = 1767225600;
  sim.Nastav({{"generuj", {{"pocet", kRiadkov + 5000}, {"od", kOd}}}});

  Config cfg = defaultConfig();
  cfg.PBXType = "3cx";
  cfg.ThreeCX.URL = sim.Url();
  cfg.ThreeCX.ClientID = "brevlin";
  cfg.ThreeCX.ClientSecret = "s+c/r";
  MoznostiThreeCX m;
  m.caSubor = cert.Cert();
  auto k = NewThreeCXCollector(cfg, m);
  if (!k) Zlyhaj(k.error().text());

  std::vector<double> casy;
  for (int i = 0; i < 3; ++i) {
    auto z = Hodiny::now();
    auto h = (*k)->Fetch(Cas::Lokalny(kOd));
    double ms = Ms(Hodiny::now() - z);
    if (!h) Zlyhaj(h.error().text());
    if (h->size() != static_cast<std::size_t>(kRiadkov))
      Zlyhaj("a fetch brought " + std::to_string(h->size()) + " calls");
    if (h->back().BillSec <= 0) Zlyhaj("the ISO durations were not read");
    casy.push_back(ms);
  }
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  double median = Median(casy);
  std::printf("Fetch of %d rows: median %.0f ms (%.0f rows/s), fastest %.0f ms, slowest %.0f ms\n", kRiadkov, median,
              kRiadkov / (median / 1000), *std::min_element(casy.begin(), casy.end()),
              *std::max_element(casy.begin(), casy.end()));
  std::printf("peak resident memory of the process: %.0f MB\n", static_cast<double>(r.ru_maxrss) / 1024);
  if (median > 20000) Zlyhaj("slower than the 20 s a download may take");
  return 0;
}
