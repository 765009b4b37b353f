// SMDR collection speed and memory: each line reader over 200,000 lines of
// its layout; 4 PBX connections × 50,000 lines over loopback into one
// collector in server mode, fetched while they arrive, every call handed
// over exactly once; a burst of 100,000 distinct lines at full speed, into
// the transport alone and through the program's collection loop and store
// (server and client mode), every line a stored call; before them, a flood
// past the queue's bound without a fetch, held back rather than dropped.
// Peak memory stays under 100 MB, every reader reads at least 100,000 lines
// a second and the burst is stored whole, or the benchmark fails.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "bench/meranie.h"
#include "bench/push_naraz.h"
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
constexpr int kNarazRiadkov = 100'000;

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

// A flood past the bound that nobody fetches: reading pauses at the bound
// (the PBX's sending waits at its TCP window), nothing is dropped, and the
// fetches afterwards hand over every line once.
void PlnaFronta() {
  int port = test::VolnyPort();
  auto k = NewSMDRCollector(Nastavenie("alcatel-oxo", port));
  if (!k) Zlyhaj(k.error().text());
  const int n = static_cast<int>(SMDRCollector::maxFrontaSMDR) + 10'000;
  std::string text;
  for (int i = 0; i < n; ++i) text += Riadok("alcatel-oxo", i) + "\n";
  auto spojenie = test::SpojenieUstredne::Pripoj(port);
  if (!spojenie) Zlyhaj("the stand-in could not connect");
  std::thread ustredna([&] { spojenie->Posli(text); });
  auto limit = Hodiny::now() + std::chrono::minutes(1);
  while ((*k)->VoFronte() < SMDRCollector::maxFrontaSMDR && Hodiny::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A read in progress when the bound is reached still delivers its lines.
  std::size_t drzanych = (*k)->VoFronte();
  if (drzanych < SMDRCollector::maxFrontaSMDR || drzanych >= static_cast<std::size_t>(n))
    Zlyhaj("the queue did not stop at its bound");
  long mb = SpickaMB();
  std::unordered_set<std::string> uid;
  while (uid.size() < static_cast<std::size_t>(n) && Hodiny::now() < limit) {
    auto f = (*k)->Fetch(Cas());
    if (!f) Zlyhaj(f.error().text());
    for (const auto& c : *f) {
      if (!uid.insert(c.UniqueID).second) Zlyhaj("a call was handed over twice: " + c.UniqueID);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ustredna.join();
  if (uid.size() != static_cast<std::size_t>(n)) Zlyhaj(fmt::format("{} of {} lines handed over", uid.size(), n));
  std::printf(
      "a flood of %d lines with no fetch: held at %zu queued (the bound is 50,000), peak memory %ld MB; then all %d "
      "handed over once\n\n",
      n, drzanych, mb, n);
  if (mb >= kNajviacMB) Zlyhaj(fmt::format("peak memory {} MB", mb));
}

// 100,000 distinct lines sent at full speed: into the transport alone, and
// through the program's collection into the store, the PBX connecting
// (server mode) and the collector dialling the PBX (client mode).
void Narazy() {
  auto riadok = [](int i) { return Riadok("alcatel-oxo", i); };
  auto nastavenie = [](int port, bool server) {
    Config c = Nastavenie("alcatel-oxo", port);
    c.PBXType = "alcatel";
    if (!server) c.SMDR.Mode = "connect";
    return c;
  };
  TriNarazy("lines", nastavenie, TextNarazu(riadok, kNarazRiadkov), kNarazRiadkov);
}

}  // namespace

int main() {
  auto log = std::make_shared<PocitadloZatvoreni>();
  logovanie::NastavZapisovac(log);
  // The full queue first, so that the peak it reports is the collector's own.
  PlnaFronta();
  Prenos(*log);
  Narazy();
  // The readers last: a reader below its floor fails the run after every figure is out.
  Citace();
  logovanie::NastavZapisovac(nullptr);
  return 0;
}
