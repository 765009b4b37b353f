// SMDR collection speed and memory: each line reader over 200,000 lines of
// its layout; then 4 PBX connections × 50,000 lines over loopback into one
// collector in server mode, fetched while they arrive, every call handed
// over exactly once; before them, a queue filled past its bound without a fetch.
// Peak memory stays under 100 MB and every reader reads at least 100,000
// lines a second, or the benchmark fails.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "bench/meranie.h"
#include "core/log.h"
#include "pbx/smdr.h"
#include "tests/pbx/smdr_ustredna.h"

using namespace brevlin;
using namespace brevlin::bench;

namespace {

constexpr int kRiadkov = 200'000;
constexpr int kSpojeni = 4;
constexpr int kNaSpojenie = 50'000;
constexpr double kNajmenejZaSekundu = 100'000;
constexpr long kNajviacMB = 100;

// Counts the collector's "connection closed" lines, so the benchmark knows
// when a connection's lines have all been read.
class PocitadloZatvoreni : public ZapisovacLogu {
public:
  Hotovo Zapis(std::string_view r) override {
    if (r.find("spojenie zavrela") != std::string_view::npos) ++zatvorene;
    return {};
  }
  std::atomic<int> zatvorene{0};
};

Config Nastavenie(const std::string& profil, int port) {
  Config c;
  c.ExtMaxLen = 4;
  c.SMDR.Profile = profil;
  c.SMDR.Mode = "listen";
  c.SMDR.Host = "127.0.0.1";
  c.SMDR.Port = port;
  return c;
}

std::string Cislo(int i) { return fmt::format("0903{:07}", i); }

std::string Riadok(const std::string& profil, int i) {
  int s = i % 60, m = (i / 60) % 60;
  if (profil == "panasonic-ns") return fmt::format("01/05/26 09:{:02}:{:02} 201 01 {} 00:02:15", m, s, Cislo(i));
  if (profil == "alcatel-oxo") return fmt::format("01/05/2026 09:{:02}:{:02} 201 {} 00:01:05 L01", m, s, Cislo(i));
  if (profil == "openscape") {
    return fmt::format("01.05.26|09:{:02}:{:02}|1|201|00:00:05|00:02:00|{}||{}|", m, s, Cislo(i), i % 4 ? 2 : 32);
  }
  return fmt::format("2026/05/01 09:{:02}:{:02},00:01:05,7,201,O,{},{},,0,{},0,E201,Jana,T9001,Line 2.1", m, s,
                     Cislo(i), Cislo(i), i);
}

long SpickaMB() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_maxrss / 1024;
}

void Citace() {
  std::printf("| reader | lines | lines/s |\n|---|---|---|\n");
  for (const std::string profil : {"panasonic-ns", "alcatel-oxo", "openscape", "avaya-ipoffice"}) {
    Config c = Nastavenie(profil, 1);
    auto p = PripravSMDR(c);
    if (!p) Zlyhaj(p.error().text());
    std::vector<std::string> riadky;
    riadky.reserve(kRiadkov);
    for (int i = 0; i < kRiadkov; ++i) riadky.push_back(Riadok(profil, i));
    int hovorov = 0;
    auto t0 = Hodiny::now();
    for (const auto& r : riadky) hovorov += p->citac.rozober(r).hovor ? 1 : 0;
    double s = Ms(Hodiny::now() - t0) / 1000;
    if (hovorov != kRiadkov) Zlyhaj(fmt::format("{}: {} of {} lines read", profil, hovorov, kRiadkov));
    double rychlost = kRiadkov / s;
    std::printf("| %s | %d | %.0f |\n", profil.c_str(), kRiadkov, rychlost);
    if (rychlost < kNajmenejZaSekundu) Zlyhaj(fmt::format("{} reads only {:.0f} lines/s", profil, rychlost));
  }
}

void Prenos(PocitadloZatvoreni& log) {
  int port = test::VolnyPort();
  auto k = NewSMDRCollector(Nastavenie("alcatel-oxo", port));
  if (!k) Zlyhaj(k.error().text());
  std::vector<std::thread> ustredne;
  auto t0 = Hodiny::now();
  for (int s = 0; s < kSpojeni; ++s) {
    ustredne.emplace_back([s, port] {
      auto spojenie = test::SpojenieUstredne::Pripoj(port);
      if (!spojenie) Zlyhaj("the stand-in could not connect");
      std::string text;
      for (int i = 0; i < kNaSpojenie; ++i) text += Riadok("alcatel-oxo", s * kNaSpojenie + i) + "\r\n";
      if (!spojenie->Posli(text)) Zlyhaj("the collector closed a connection");
    });
  }
  std::unordered_set<std::string> uid;
  std::size_t hovorov = 0;
  auto limit = Hodiny::now() + std::chrono::minutes(2);
  while (hovorov < static_cast<std::size_t>(kSpojeni) * kNaSpojenie && Hodiny::now() < limit) {
    auto f = (*k)->Fetch(Cas());
    if (!f) Zlyhaj(f.error().text());
    for (const auto& c : *f) {
      if (!uid.insert(c.UniqueID).second) Zlyhaj("a call was handed over twice: " + c.UniqueID);
    }
    hovorov += f->size();
    if (f->empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double s = Ms(Hodiny::now() - t0) / 1000;
  for (auto& u : ustredne) u.join();
  if (hovorov != static_cast<std::size_t>(kSpojeni) * kNaSpojenie) {
    Zlyhaj(fmt::format("{} of {} calls handed over", hovorov, kSpojeni * kNaSpojenie));
  }
  (*k)->Close();
  (void)log;
  std::printf("\n%d connections × %d lines over loopback: %.2f s, %.0f calls/s, each handed over once\n", kSpojeni,
              kNaSpojenie, s, hovorov / s);
}

void PlnaFronta(PocitadloZatvoreni& log) {
  int port = test::VolnyPort();
  auto k = NewSMDRCollector(Nastavenie("alcatel-oxo", port));
  if (!k) Zlyhaj(k.error().text());
  int pred = log.zatvorene;
  {
    auto spojenie = test::SpojenieUstredne::Pripoj(port);
    if (!spojenie) Zlyhaj("the stand-in could not connect");
    std::string text;
    int n = static_cast<int>(SMDRCollector::maxFrontaSMDR) + 10'000;
    for (int i = 0; i < n; ++i) text += Riadok("alcatel-oxo", i) + "\n";
    spojenie->Posli(text);
  }
  auto limit = Hodiny::now() + std::chrono::minutes(1);
  while (log.zatvorene == pred && Hodiny::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto f = (*k)->Fetch(Cas());
  if (!f || f->size() != SMDRCollector::maxFrontaSMDR) Zlyhaj("the queue did not hold its bound");
  long mb = SpickaMB();
  std::printf("peak memory with a full queue of %zu calls: %ld MB\n\n", SMDRCollector::maxFrontaSMDR, mb);
  if (mb >= kNajviacMB) Zlyhaj(fmt::format("peak memory {} MB", mb));
}

}  // namespace

int main() {
  auto log = std::make_shared<PocitadloZatvoreni>();
  logovanie::NastavZapisovac(log);
  // The full queue first, so that the peak it reports is the collector's own.
  PlnaFronta(*log);
  Citace();
  Prenos(*log);
  logovanie::NastavZapisovac(nullptr);
  return 0;
}
