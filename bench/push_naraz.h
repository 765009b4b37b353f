#pragma once
// A burst of distinct lines at full speed over loopback into a push
// collector, measured twice in one run: into the transport alone (a tight
// Fetch loop, nothing stored), and through what the program runs (the
// objects it makes at start: the store in a fresh folder, the rating over
// the sample price list, privacy and the fraud guard; the collection loop
// with the real collector factory), until every line is a stored call.

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "app/start.h"
#include "bench/meranie.h"
#include "core/config.h"
#include "core/log.h"
#include "core/zber.h"
#include "pbx/collector.h"
#include "security/sukromie.h"
#include "tests/pbx/smdr_ustredna.h"

namespace brevlin::bench {

// Swallows the log: the collectors' and the loop's lines are no part of the figures.
class TichyLog : public ZapisovacLogu {
public:
  Hotovo Zapis(std::string_view) override { return {}; }
};

// How a burst went: lines sent, calls handed over or stored, seconds from
// the first byte to the last call.
struct Naraz {
  std::size_t odoslanych = 0, prijatych = 0;
  double sekund = 0;
};

inline void VypisNaraz(const char* cesta, const Naraz& n) {
  std::printf("| %s | %zu | %zu | %.2f | %.0f |\n", cesta, n.odoslanych, n.prijatych, n.sekund,
              n.sekund > 0 ? static_cast<double>(n.prijatych) / n.sekund : 0.0);
}

inline constexpr auto kLimitNarazu = std::chrono::minutes(5);

// The text of lines 0..n-1, each ended by CR LF.
inline std::string TextNarazu(const std::function<std::string(int)>& riadok, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += riadok(i) + "\r\n";
  return t;
}

// Server mode: one PBX connection sends the whole text as fast as the
// collector takes it; `prijate` says how many calls have come so far.
inline double PosliAKym(int port, const std::string& text, std::size_t n, const std::function<std::size_t()>& prijate) {
  auto spojenie = test::SpojenieUstredne::Pripoj(port);
  if (!spojenie) Zlyhaj("the stand-in could not connect");
  auto t0 = Hodiny::now();
  std::thread pbx([&] {
    if (!spojenie->Posli(text)) Zlyhaj("the collector closed the connection");
  });
  auto limit = Hodiny::now() + kLimitNarazu;
  while (prijate() < n && Hodiny::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double s = Ms(Hodiny::now() - t0) / 1000;
  pbx.join();
  return s;
}

// The transport alone: the collector of `cfg` (server mode) fetched every
// millisecond, every call handed over once.
inline Naraz NarazDoPrenosu(const Config& cfg, int port, const std::string& text, std::size_t n) {
  auto k = NewCollector(cfg, {});
  if (!k) Zlyhaj(k.error().text());
  std::shared_ptr<Collector> kolektor = std::move(*k);
  std::unordered_set<std::string> uid;
  Naraz v{n, 0, 0};
  v.sekund = PosliAKym(port, text, n, [&] {
    auto f = kolektor->Fetch(Cas());
    if (!f) Zlyhaj(f.error().text());
    for (const auto& c : *f) {
      if (!uid.insert(c.UniqueID).second) Zlyhaj("a call was handed over twice: " + c.UniqueID);
    }
    return uid.size();
  });
  v.prijatych = uid.size();
  ZatvorKolektor(kolektor.get());
  return v;
}

inline std::size_t PocetUlozenych(const std::string& db) {
  sqlite3* h = nullptr;
  std::size_t n = 0;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "select count(*) from calls", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return n;
}

// The program's collection of `cfg` over a fresh data folder: `posli` starts
// the PBX's side and returns once `ulozene` reached n (or the limit passed);
// the seconds are its.
inline Naraz NarazDoUlozenia(Config cfg, std::size_t n,
                             const std::function<double(std::function<std::size_t()>)>& posli) {
  char sablona[] = "/tmp/brevlin-bench-push-XXXXXX";
  const char* priecinok = mkdtemp(sablona);
  if (priecinok == nullptr) Zlyhaj("no temporary folder");
  cfg.DataDir = std::string(priecinok) + "/data";
  std::filesystem::create_directories(cfg.DataDir);
  cfg.Pricelist = std::string(BREVLIN_BENCH_DIR) + "/../pricelists/sk_vzor.csv";
  cfg.ExtNames = std::string(priecinok) + "/klapky.csv";
  cfg.Groups = std::string(priecinok) + "/skupiny.csv";
  Naraz v{n, 0, 0};
  {
    auto o = VytvorObjektyBehu(cfg);
    if (!o) Zlyhaj(o.error().text());
    ZdrojeZberu z;
    z.cfg = cfg;
    z.store = o->store.get();
    z.names = o->names;
    z.stav = std::make_shared<StavPripojenia>();
    z.sukromie = o->sukromie;
    z.prenastavenie = NovePrenastavenie();
    z.drzitel = std::make_shared<DrzitelZberu>(o->rating, o->strazca);
    z.NewCollector = NewCollector;
    ZberHovorov zber(std::move(z));
    std::jthread slucka([&](std::stop_token stop) { zber.Bez(stop); });
    const std::string db = cfg.DataDir + "/brevlin.db";
    v.sekund = posli([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return v.prijatych = PocetUlozenych(db);
    });
    slucka.request_stop();
    slucka.join();
    v.prijatych = PocetUlozenych(db);
  }
  std::filesystem::remove_all(priecinok);
  return v;
}

// The three bursts of one text of n distinct lines, printed as a table: into
// the transport alone, and through the program's collection with the PBX
// connecting (server mode) and with the collector dialling the PBX (client
// mode). `nastavenie` gives the settings of a port in either mode. Every
// line must come out as a call, or the benchmark fails.
inline void TriNarazy(const char* coho, const std::function<Config(int port, bool server)>& nastavenie,
                      const std::string& text, std::size_t n) {
  std::printf("| burst of distinct %s | sent | handed over or stored | s | per s |\n|---|---|---|---|---|\n", coho);
  int port = test::VolnyPort();
  Naraz prenos = NarazDoPrenosu(nastavenie(port, true), port, text, n);
  VypisNaraz("transport alone, server mode (Fetch every 1 ms)", prenos);
  port = test::VolnyPort();
  Naraz s = NarazDoUlozenia(nastavenie(port, true), n, [&](auto ulozene) { return PosliAKym(port, text, n, ulozene); });
  VypisNaraz("collection loop and store, server mode", s);
  test::UstrednaNaPorte pbx(text);
  Naraz k = NarazDoUlozenia(nastavenie(pbx.Port(), false), n, [&](auto ulozene) {
    auto t0 = Hodiny::now();
    auto limit = t0 + kLimitNarazu;
    while (ulozene() < n && Hodiny::now() < limit) {}
    return Ms(Hodiny::now() - t0) / 1000;
  });
  VypisNaraz("collection loop and store, client mode", k);
  std::printf("\n");
  for (const auto* b : {&prenos, &s, &k}) {
    if (b->prijatych != n) Zlyhaj(fmt::format("{} of {} {} stored", b->prijatych, n, coho));
  }
}

}  // namespace brevlin::bench
