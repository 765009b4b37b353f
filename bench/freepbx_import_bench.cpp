// The first import of a FreePBX history by the real program, from process
// start to every leg in brevlin.db, against a plain streaming Python
// importer of the same rows (PyMySQL's unbuffered cursor, a
// direction/extension/trunk classification, sqlite3 executemany fed row by
// row in one transaction), all in one run on a private MariaDB, the two
// taken in turn --runs times. It exits non-zero when the median ratio of
// the program's time to the script's misses the target (at most 0.7). It
// also prints the program's memory: idle after start with an empty store,
// and after the import (now and at its peak).
//
//   freepbx_import_bench [--legs N] [--poll SECONDS] [--runs N] [--beside N]
//
// The generated legs have the current FreePBX schema: 200 extensions, four
// trunks, calls in, out and internal, queue calls that ring three
// extensions under one linked ID, answered and not. Without --poll the
// program runs with its default poll interval, so a history larger than one
// fetch shows whether the import waits for the poll between fetches.
// --beside N keeps N processes spinning on the processor while the
// importers run (under taskset, on the same cores), so that a busy machine
// is part of the run.

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "holy_insert.h"
#include "hovory_v_subore.h"
#include "meranie.h"
#include "pbx/mariadb_pomocky.h"
#include "program.h"

namespace fs = std::filesystem;
using namespace brevlin;
using bench::Hodiny;
using bench::Ms;
using bench::Zlyhaj;

namespace {

std::string Lokalne(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

// The SQL that creates database `db` with the FreePBX `cdr` table and
// `legs` generated records over the last 50 days.
void NapisZaznamy(const fs::path& subor, const std::string& db, int legs) {
  std::ofstream o(subor);
  std::ifstream schema(std::string(BREVLIN_TEST_DIR) + "/pbx/cdr_schema.sql");
  o << "DROP DATABASE IF EXISTS " << db << "; CREATE DATABASE " << db << "; USE " << db << ";\n"
    << schema.rdbuf() << "\n"
    << "ALTER TABLE cdr ADD linkedid varchar(32) NOT NULL DEFAULT '', ADD peeraccount varchar(80) NOT NULL "
       "DEFAULT '', ADD sequence int(11) NOT NULL DEFAULT '0';\n"
    << "GRANT SELECT ON " << db << ".* TO 'cdruser'@'%';\n";
  const char* trunky[] = {"o2", "telekom", "orange", "gsm1"};
  const std::time_t koniec = std::time(nullptr) - 3600;
  const std::time_t zaciatok = koniec - 50 * 86400;
  const double krok = legs > 0 ? 50.0 * 86400 / legs : 0;
  int leg = 0, hovor = 0;
  bool prvy = true;
  auto riadok = [&](std::time_t t, const std::string& src, const std::string& dst, const std::string& ch,
                    const std::string& dch, int dur, int bill, const char* disp, const std::string& uid,
                    const std::string& linked) {
    if (leg % 1000 == 0) {
      if (!prvy) o << ";\n";
      o << "INSERT INTO cdr (calldate, src, dst, channel, dstchannel, duration, billsec, disposition, uniqueid, "
           "linkedid, sequence) VALUES\n";
      prvy = false;
    } else {
      o << ",\n";
    }
    o << fmt::format("('{}','{}','{}','{}','{}',{},{},'{}','{}','{}',{})", Lokalne(t), src, dst, ch, dch, dur, bill,
                     disp, uid, linked, leg);
    ++leg;
  };
  while (leg < legs) {
    std::time_t t = zaciatok + static_cast<std::time_t>(leg * krok);
    std::string ext = std::to_string(201 + hovor % 200);
    std::string ext2 = std::to_string(201 + (hovor * 7 + 3) % 200);
    std::string vonku = fmt::format("09{:08d}", (hovor * 7919) % 100000000);
    std::string tr = trunky[hovor % 4];
    std::string uid = fmt::format("{}.{}", t, hovor);
    bool prijaty = hovor % 5 != 0;
    int bill = prijaty ? 5 + hovor % 600 : 0;
    const char* stav = prijaty ? "ANSWERED" : (hovor % 10 == 0 ? "NO ANSWER" : "BUSY");
    std::string hex = fmt::format("{:08x}", hovor);
    switch (hovor % 10) {
      case 0:
      case 1:
      case 2:
      case 3:  // out through a trunk
        riadok(t, ext, vonku, "SIP/" + ext + "-" + hex, "SIP/" + tr + "-" + hex, bill + 8, bill, stav, uid, uid);
        break;
      case 4:
      case 5:
      case 6:  // in to an extension
        riadok(t, vonku, ext, "SIP/" + tr + "-" + hex, "SIP/" + ext + "-" + hex, bill + 12, bill, stav, uid, uid);
        break;
      case 7:  // internal
        riadok(t, ext, ext2, "SIP/" + ext + "-" + hex, "SIP/" + ext2 + "-" + hex, bill + 4, bill, stav, uid, uid);
        break;
      default:  // a queue rings three extensions, one answers
        for (int k = 0; k < 3 && leg < legs; ++k) {
          std::string e = std::to_string(201 + (hovor + k * 13) % 200);
          bool tento = k == 1 && prijaty;
          riadok(t, vonku, "600", "SIP/" + tr + "-" + hex, "SIP/" + e + "-" + hex, bill + 20, tento ? bill : 0,
                 tento ? "ANSWERED" : "NO ANSWER", fmt::format("{}.{}", t, hovor * 10 + k), uid);
        }
        break;
    }
    ++hovor;
  }
  if (!prvy) o << ";\n";
}

std::int64_t PocetHovorov(const fs::path& db) { return test::HovorovVSubore(db.string()); }

void NapisConfig(const fs::path& inst, const test::TestovaciaDatabaza& m, const std::string& db, int poll) {
  fs::create_directories(inst);
  std::ofstream o(inst / "config.json");
  o << "{\n  \"pbx_type\": \"freepbx\",\n  \"listen\": \"127.0.0.1:0\",\n";
  if (poll > 0) o << "  \"poll_sec\": " << poll << ",\n";
  o << fmt::format(
      "  \"freepbx\": {{\"host\": \"127.0.0.1\", \"port\": {}, \"user\": \"cdruser\", \"password\": \"{}\", "
      "\"database\": \"{}\"}}\n}}\n",
      m.Port(), m.Heslo(), db);
}

std::vector<Call> PrecitajHovory(const fs::path& db) {
  auto s = OpenStore(db.string());
  if (!s) Zlyhaj(s.error().text());
  CallFilter f;
  f.From = Cas::ZUnix(0, 0);
  f.To = Cas::ZUnix(4102444800, 0);
  f.Limit = 10000000;
  f.Zoskupit = false;
  return (*s)->QueryCalls(f).hodnota.hovory;
}

// The legs the program's log says it stored, summed over its imports.
std::int64_t ZLogu(const std::string& log) {
  static const std::string kZnacka = "Importovanych ";
  std::int64_t n = 0;
  for (auto i = log.find(kZnacka); i != std::string::npos; i = log.find(kZnacka, i + 1)) {
    n += std::atoll(log.c_str() + i + kZnacka.size());
  }
  return n;
}

// The processor time of the finished children so far (user and system), in ms.
double CpuDeti() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
  return ms(r.ru_utime) + ms(r.ru_stime);
}

struct Beh {
  double ms = 0, cpuMs = 0;
};

// The plain importer into an empty store file of the program's schema,
// without the triggers that list other writers' changes (the program's own
// writes skip them too): its time and its processor time (the
// server's not counted) in ms.
Beh Plain(const fs::path& subor, const test::TestovaciaDatabaza& m, int legs) {
  {
    auto s = OpenStore(subor.string());
    if (!s) Zlyhaj(s.error().text());
  }
  bench::BezSpustacov(subor);
  const double cpu = CpuDeti();
  auto zac = Hodiny::now();
  std::string prikaz =
      fmt::format("/usr/bin/python3 '{}/freepbx_import_plain.py' 127.0.0.1 {} cdruser '{}' bench_cdr '{}' >/dev/null",
                  BREVLIN_BENCH_DIR, m.Port(), m.Heslo(), subor.string());
  if (std::system(prikaz.c_str()) != 0) Zlyhaj("plain importer failed");
  Beh v{Ms(Hodiny::now() - zac), CpuDeti() - cpu};
  if (PocetHovorov(subor) != legs) Zlyhaj(fmt::format("plain importer stored {}", PocetHovorov(subor)));
  return v;
}

// The program's memory in MB, idle after its start over an empty PBX
// table and an empty store.
double Necinny(const fs::path& inst, const test::TestovaciaDatabaza& m, int poll) {
  NapisConfig(inst, m, "bench_prazdna", poll);
  bench::Program p(inst);
  p.CakajNa("- pripojene");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return p.Pamat().first;
}

struct Import {
  double ms = 0, cpuMs = 0, startMs = 0, rssPo = 0, rssSpicka = 0, rssNeskor = 0;
};

// The real program's first import into a new installation in `inst`.
Import Brevlin(const fs::path& inst, const test::TestovaciaDatabaza& m, int poll, int legs) {
  NapisConfig(inst, m, "bench_cdr", poll);
  fs::path db = inst / "data" / "brevlin.db";
  Import v;
  auto zac = Hodiny::now();
  bench::Program p(inst);
  // The store is not looked at before the program has opened it.
  p.CakajNa("- pripojene");
  v.startMs = Ms(Hodiny::now() - zac);
  // The log says when an import has committed; the file is counted once at
  // the end, so that no reader competes with the import meanwhile.
  auto koniec = Hodiny::now() + std::chrono::minutes(30);
  while (ZLogu(p.Log()) < legs) {
    if (!p.Bezi()) Zlyhaj("the program ended:\n" + p.Log());
    if (Hodiny::now() > koniec) Zlyhaj("the import did not end in 30 minutes:\n" + p.Log());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  v.ms = Ms(Hodiny::now() - zac);
  v.cpuMs = p.Cpu();
  if (std::int64_t n = PocetHovorov(db); n != legs) Zlyhaj(fmt::format("brevlin stored {} of {}", n, legs));
  std::tie(v.rssPo, v.rssSpicka) = p.Pamat();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  v.rssNeskor = p.Pamat().first;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  int legs = 50000, poll = 0, behy = 3, vedla = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    int* kam = a == "--legs"     ? &legs
               : a == "--poll"   ? &poll
               : a == "--runs"   ? &behy
               : a == "--beside" ? &vedla
                                 : nullptr;
    if (kam == nullptr) Zlyhaj("neznamy parameter " + a);
    *kam = std::atoi(argv[i + 1]);
  }
  behy = std::max(1, behy);
  constexpr double kCiel = 0.7;
  const auto& m = test::TestovaciaDatabaza::Ja();
  if (!m.Bezi()) Zlyhaj("MariaDB sa nespustila");
  char sablona[] = "/tmp/brevlin-import-bench-XXXXXX";
  if (mkdtemp(sablona) == nullptr) Zlyhaj("mkdtemp");
  fs::path tmp(sablona);

  std::printf("FreePBX first import, %d legs%s, %d runs of each in turn, %d spinning processes beside\n", legs,
              poll > 0 ? fmt::format(", poll_sec {}", poll).c_str() : ", default poll_sec", behy, vedla);
  auto zac = Hodiny::now();
  NapisZaznamy(tmp / "zaznamy.sql", "bench_cdr", legs);
  NapisZaznamy(tmp / "prazdna.sql", "bench_prazdna", 0);
  if (!m.AkoSpravcaZoSuboru((tmp / "zaznamy.sql").string()) || !m.AkoSpravcaZoSuboru((tmp / "prazdna.sql").string())) {
    Zlyhaj("zaznamy sa nenahrali");
  }
  std::printf("  seeded in %.1f s\n", Ms(Hodiny::now() - zac) / 1000);

  const double idle = Necinny(tmp / "idle", m, poll);

  bench::Zataz zataz(vedla);
  std::vector<double> plain, brevlin, pomery, plainCpu, brevlinCpu;
  Import posledny;
  for (int i = 0; i < behy; ++i) {
    Beh pl = Plain(tmp / fmt::format("plain{}.db", i), m, legs);
    plain.push_back(pl.ms);
    plainCpu.push_back(pl.cpuMs);
    fs::remove(tmp / fmt::format("plain{}.db", i));
    fs::path inst = tmp / fmt::format("brevlin{}", i);
    posledny = Brevlin(inst, m, poll, legs);
    brevlin.push_back(posledny.ms);
    brevlinCpu.push_back(posledny.cpuMs);
    pomery.push_back(brevlin.back() / plain.back());
    std::printf(
        "  run %d: plain %.0f ms (%.0f ms of processor), brevlin %.0f ms (%.0f ms of processor, start-up %.0f ms): "
        "%.2f\n",
        i + 1, plain.back(), pl.cpuMs, brevlin.back(), posledny.cpuMs, posledny.startMs, pomery.back());
    std::fflush(stdout);
    if (i + 1 < behy) fs::remove_all(inst);
  }
  zataz.Skonci();

  // The bare INSERT of the same rows into a fresh store.
  std::vector<Call> hovory = PrecitajHovory(tmp / fmt::format("brevlin{}", behy - 1) / "data" / "brevlin.db");
  fs::path holy = tmp / "holy.db";
  {
    auto s = OpenStore(holy.string());
    if (!s) Zlyhaj(s.error().text());
  }
  double holyMs = bench::HolyInsert(holy, hovory);

  const double pomer = bench::Median(pomery), b = bench::Median(brevlin), pl = bench::Median(plain);
  std::printf("  streaming Python importer: %8.0f ms  %9.0f legs/s (median), %.0f ms of processor\n", pl,
              legs / pl * 1000, bench::Median(plainCpu));
  std::printf("  brevlin (process start to all stored): %8.0f ms  %9.0f legs/s (median), %.0f ms of processor\n", b,
              legs / b * 1000, bench::Median(brevlinCpu));
  std::printf("  ratio brevlin/plain time: %6.2f median, %.2f to %.2f  (target <= %.1f)\n", pomer,
              *std::min_element(pomery.begin(), pomery.end()), *std::max_element(pomery.begin(), pomery.end()), kCiel);
  std::printf("  bare prepared INSERT of the same rows: %6.0f ms  %9.0f legs/s (brevlin at %.2f of it)\n", holyMs,
              legs / holyMs * 1000, holyMs / b);
  std::printf("  memory: idle %.1f MB; after the import %.1f MB, 2 s later %.1f MB, peak %.1f MB\n", idle,
              posledny.rssPo, posledny.rssNeskor, posledny.rssSpicka);
  std::error_code ec;
  fs::remove_all(tmp, ec);
  if (pomer > kCiel) {
    std::printf("  MISSED: brevlin took %.2f of the streaming importer's time, target <= %.1f\n", pomer, kCiel);
    return 1;
  }
  return 0;
}
