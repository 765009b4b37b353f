// The Grandstream collector's full fetch on loopback: 202,000 records (202
// pages of 1000, the most one fetch reads) from the CDR interface simulator
// over HTTPS, every page challenged and answered with Digest. It reports the
// time of the fetch and how many TLS connections its 404 requests used.
//
//   grandstream_bench [--runs N] [--csv 1]

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <fmt/format.h>

#include "meranie.h"
#include "pbx/grandstream.h"
#include "pbx/simulator_pbx.h"

using namespace brevlin;
using bench::Hodiny;

namespace {
// This process's own processor time (the simulator's is not in it).
double CpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(r.ru_utime) + ms(r.ru_stime);
}
}  // namespace

int main(int argc, char** argv) {
  int behy = 3;
  bool csv = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) behy = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--csv") == 0) csv = std::atoi(argv[i + 1]) != 0;
  }
  char sablona[] = "/tmp/brevlin-gs-bench-XXXXXX";
  const char* tmp = mkdtemp(sablona);
  if (tmp == nullptr) bench::Zlyhaj("no temporary folder");
  const std::string cert = std::string(tmp) + "/cert.pem", kluc = std::string(tmp) + "/kluc.pem";
  if (!test::CertifikatPreLoopback(cert, kluc)) bench::Zlyhaj("no certificate (openssl)");
  constexpr int kZaznamov = 202000;
  const std::int64_t od = Cas::Teraz().Unix() - 7 * 86400;
  std::vector<double> casy, cpu;
  std::size_t spojeni = 0, ziadosti = 0;
  {
    test::SimulatorPBX sim("grandstream_simulator.py", {"--cert", cert, "--key", kluc});
    if (!sim.Bezi()) bench::Zlyhaj("the simulator did not start");
    sim.Nastav({{"generuj", {{"pocet", kZaznamov + 5000}, {"od", od}}}, {"forma", csv ? "csv" : "json"}});
    Config c = defaultConfig();
    c.Grandstream.Host = "127.0.0.1";
    c.Grandstream.Port = sim.Port();
    c.Grandstream.Password = "tajne";
    MoznostiGrandstream m;
    m.caSubor = cert;
    for (int b = 0; b < behy; ++b) {
      sim.Zabudni();
      auto k = NewGrandstreamCollector(c, m);
      if (!k) bench::Zlyhaj(k.error().text());
      auto t0 = Hodiny::now();
      double c0 = CpuMs();
      auto h = (*k)->Fetch(Cas::Lokalny(od - 60));
      double ms = bench::Ms(Hodiny::now() - t0);
      cpu.push_back(CpuMs() - c0);
      if (!h) bench::Zlyhaj(h.error().text());
      if (h->size() != static_cast<std::size_t>(kZaznamov)) {
        bench::Zlyhaj(fmt::format("{} calls instead of {}", h->size(), kZaznamov));
      }
      casy.push_back(ms);
      auto z = sim.Ziadosti();
      std::set<int> porty;
      for (const auto& r : z) porty.insert(r["port"].get<int>());
      spojeni = porty.size();
      ziadosti = z.size();
    }
  }
  std::system((std::string("rm -rf '") + tmp + "'").c_str());
  double med = bench::Median(casy);
  std::printf("Grandstream fetch (%s): %d records, %zu requests over %zu connection(s)\n", csv ? "CSV" : "JSON",
              kZaznamov, ziadosti, spojeni);
  std::printf("  median of %d runs: %.2f s, %.0f records/s (under 20 s: %s)\n", behy, med / 1000,
              kZaznamov / (med / 1000), med < 20000 ? "yes" : "NO");
  std::printf("  processor time of the collector itself: %.2f s\n", bench::Median(cpu) / 1000);
  return med < 20000 ? 0 : 1;
}
