// 3CX CDR socket speed: 100,000 records through the record reader (at least
// 100,000 records a second, or the benchmark fails); one PBX connection
// over loopback that keeps sending while nobody fetches, held back at the
// queue's bound and then handed over whole; and a burst of 100,000 distinct
// records at full speed, into the transport alone and through the program's
// collection loop and store (server and client mode), every record a stored
// call, or the benchmark fails.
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
#include "pbx/threecx_cdr.h"
#include "tests/pbx/smdr_ustredna.h"

using namespace brevlin;
using namespace brevlin::bench;

namespace {

constexpr int kZaznamov = 100'000;
constexpr int kNavyse = 200'000;  // sent after the queue is full
constexpr double kNajmenejZaSekundu = 100'000;

std::string Zaznam(int i) {
  int s = i % 60, m = (i / 60) % 60, h = 8 + (i / 3600) % 10;
  if (i % 3 == 0) {
    return fmt::format(
        "Call {},00000172FF{:08X}_{},00:01:00,2020/06/29 {:02}:{:02}:{:02},{:02}:{:02}:{:02},{:02}:{:02}:{:02},"
        "TerminatedBySrc,0466{:06},Ext.611,10000,611,611,ReplacedDst,Ext.194,194,,,,,Chain: 0466{:06};Ext.611;Ext.194;",
        i, i, i, h, m, s, h, m, s, h, m, s, i % 1000000, i % 1000000);
  }
  return fmt::format(
      "Call {},00000172FF{:08X}_{},00:00:56,2020/06/29 {:02}:{:02}:{:02},2020/06/29 {:02}:{:02}:{:02},"
      "2020/06/29 {:02}:{:02}:{:02},TerminatedByDst,Ext.114,0232{:06},114,10001,0232{:06},,,,,1,0.95,default,"
      "Chain: Ext.114;0232{:06};",
      i, i, i, h, m, s, h, m, s, h, (m + 1) % 60, s, i % 1000000, i % 1000000, i % 1000000);
}

Config Nastavenie(int port) {
  Config c;
  c.ExtMaxLen = 3;
  c.ThreeCXCDR.Rezim = "server";
  c.ThreeCXCDR.Host = "127.0.0.1";
  c.ThreeCXCDR.Port = port;
  c.ThreeCXCDR.Zona = "+02:00";
  c.ThreeCXCDR.TrunkNames = {{"10001", "Linka"}};
  return c;
}

void Citac() {
  NastavenieCitacaCDR n;
  n.zona = *ZonaCDR("+02:00");
  n.extMaxLen = 3;
  n.trunkNames = {{"10001", "Linka"}};
  n.teraz = [] { return Cas::ZUnix(1593410400, 7200); };
  auto c = CitacCDR3CX::Novy(std::move(n));
  if (!c) Zlyhaj(c.error().text());
  std::vector<std::string> zaznamy;
  zaznamy.reserve(kZaznamov);
  for (int i = 0; i < kZaznamov; ++i) zaznamy.push_back(Zaznam(i));
  std::vector<double> behy;
  for (int beh = 0; beh < 5; ++beh) {
    int hovorov = 0;
    auto t0 = Hodiny::now();
    for (const auto& z : zaznamy) hovorov += (*c)->Rozober(z) ? 1 : 0;
    behy.push_back(Ms(Hodiny::now() - t0));
    if (hovorov != kZaznamov) Zlyhaj(fmt::format("{} of {} records read", hovorov, kZaznamov));
  }
  double rychlost = kZaznamov / (Median(behy) / 1000);
  std::printf("record reader: %d records in %.1f ms (median of 5), %.0f records/s\n", kZaznamov, Median(behy),
              rychlost);
  if (rychlost < kNajmenejZaSekundu) Zlyhaj(fmt::format("only {:.0f} records/s", rychlost));
}

// A connection that keeps sending while nobody fetches: reading pauses at
// the queue's bound, nothing is dropped, and the fetches afterwards hand
// over every record once.
void PlnaFronta() {
  int port = test::VolnyPort();
  CasovanieCDR t;
  t.teraz = [] { return Cas::ZUnix(1593410400, 7200); };
  auto k = NewThreeCXCDRCollector(Nastavenie(port), t);
  if (!k) Zlyhaj(k.error().text());
  const int spolu = static_cast<int>(ThreeCXCDRCollector::maxFrontaCDR) + kNavyse;
  const std::string text = TextNarazu(Zaznam, spolu);
  auto spojenie = test::SpojenieUstredne::Pripoj(port);
  if (!spojenie) Zlyhaj("the stand-in could not connect");
  auto t0 = Hodiny::now();
  std::thread ustredna([&] {
    if (!spojenie->Posli(text)) Zlyhaj("the collector closed the connection");
  });
  auto limit = Hodiny::now() + std::chrono::minutes(2);
  while ((*k)->VoFronte() < ThreeCXCDRCollector::maxFrontaCDR && Hodiny::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A read in progress when the bound is reached still delivers its lines.
  std::size_t drzanych = (*k)->VoFronte();
  if (drzanych < ThreeCXCDRCollector::maxFrontaCDR || drzanych >= static_cast<std::size_t>(spolu))
    Zlyhaj("the queue did not stop at its bound");
  auto tPlna = Hodiny::now();
  std::unordered_set<std::string> uid;
  std::size_t fetchov = 0;
  while (uid.size() < static_cast<std::size_t>(spolu) && Hodiny::now() < limit) {
    auto f = (*k)->Fetch(Cas());
    if (!f) Zlyhaj(f.error().text());
    ++fetchov;
    for (const auto& c : *f) {
      if (!uid.insert(c.UniqueID).second) Zlyhaj("a call was handed over twice: " + c.UniqueID);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  double s = Ms(Hodiny::now() - t0) / 1000, sPlna = Ms(Hodiny::now() - tPlna) / 1000;
  ustredna.join();
  if (uid.size() != static_cast<std::size_t>(spolu))
    Zlyhaj(fmt::format("{} of {} calls handed over", uid.size(), spolu));
  std::printf(
      "a connection sending on while nobody fetched: held at %zu queued (the bound is 50,000); then drained by Fetch "
      "every 10 ms: %d "
      "records in %.2f s (%.0f records/s; %.2f s after the queue filled, %zu fetches), each handed over once, none "
      "dropped\n\n",
      drzanych, spolu, s, spolu / s, sPlna, fetchov);
  (*k)->Close();
}

// 100,000 distinct records sent at full speed: into the transport alone,
// and through the program's collection into the store, the PBX connecting
// (server mode) and the collector dialling the PBX (client mode).
void Narazy() {
  auto nastavenie = [](int port, bool server) {
    Config c = Nastavenie(port);
    c.PBXType = "3cx-cdr";
    if (!server) c.ThreeCXCDR.Rezim = "client";
    return c;
  };
  TriNarazy("records", nastavenie, TextNarazu(Zaznam, kZaznamov), kZaznamov);
}

}  // namespace

int main() {
  // The collectors' and the loop's log lines are no part of the figures.
  logovanie::NastavZapisovac(std::make_shared<TichyLog>());
  Citac();
  PlnaFronta();
  Narazy();
  logovanie::NastavZapisovac(nullptr);
  return 0;
}
