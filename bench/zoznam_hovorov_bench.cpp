// A page of /api/calls on the million-leg year: the real server on
// 127.0.0.1 with the extension directory, masking and resale prices, asked
// over one kept-alive connection. Prints the median of each list.
//
//   zoznam_hovorov_bench [--legs N] [--dir FOLDER] [--runs N]
//
// A --dir that already holds "rok.db" (from an earlier run, or from
// store_bench --dir) is reused as it is.

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "billing/predaj.h"
#include "core/extnames.h"
#include "core/store.h"
#include "meranie.h"
#include "program.h"
#include "rok_hovorov.h"
#include "security/sukromie.h"
#include "web/web.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;

using bench::Zlyhaj;

std::size_t Zber(char* d, std::size_t v, std::size_t n, void* u) {
  static_cast<std::string*>(u)->append(d, v * n);
  return v * n;
}

// The directory of the generated extensions 100-299: names, ten
// departments, every tenth extension discreet and every fiftieth hidden.
void ZapisAdresar(const fs::path& dir) {
  std::ofstream k(dir / "klapky.csv"), s(dir / "skupiny.csv");
  k << "klapka;meno;limit;sukromie\n";
  s << "klapka;skupina\n";
  for (int e = 100; e < 300; ++e) {
    const char* uroven = e % 50 == 0 ? "skryta" : (e % 10 == 0 ? "diskretna" : "");
    k << e << ";Zamestnanec " << e << ";20;" << uroven << "\n";
    s << e << ";Oddelenie " << (e % 10) << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t nohy = 1000000;
  std::string priecinok;
  int behy = 31;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--legs") {
      nohy = std::atoll(argv[i + 1]);
    } else if (a == "--dir") {
      priecinok = argv[i + 1];
    } else if (a == "--runs") {
      behy = std::atoi(argv[i + 1]);
    } else {
      Zlyhaj("neznamy prepinac " + a);
    }
  }
  if (priecinok.empty()) {
    char sablona[] = "/tmp/brevlin-bench-XXXXXX";
    if (mkdtemp(sablona) == nullptr) Zlyhaj("docasny priecinok");
    priecinok = sablona;
  }
  fs::path dir(priecinok);
  fs::path db = dir / "rok.db";
  if (!fs::exists(db)) {
    bench::Generator g;
    std::vector<Call> rok = g.Obdobie({2025, 3, 1}, {2026, 3, 1}, nohy);
    auto s = OpenStore(db.string());
    if (!s) Zlyhaj(s.error().text());
    for (std::size_t i = 0; i < rok.size(); i += 10000) {
      auto v = (*s)->InsertCalls(std::span<const Call>(rok).subspan(i, std::min<std::size_t>(10000, rok.size() - i)));
      if (v.chyba) Zlyhaj(v.chyba->text());
    }
    std::printf("generated and stored %zu legs\n", rok.size());
  }
  ZapisAdresar(dir);

  auto s = OpenStore(db.string());
  if (!s) Zlyhaj(s.error().text());
  auto adresar = NovyKlapkyStore((dir / "klapky.csv").string(), (dir / "skupiny.csv").string());
  if (adresar.chyba) Zlyhaj(adresar.chyba->text());

  WebObjekty o;
  o.cfgPath = (dir / "config.json").string();
  o.cfg.Listen = "127.0.0.1:0";
  o.cfg.DataDir = (dir / "data").string();
  o.cfg.Sukromie.MaskovatCislic = 3;
  o.cfg.Predaj.Zapnute = true;
  o.cfg.Predaj.Predvolene.Sposob = "prirazka";
  o.cfg.Predaj.Predvolene.Percent = 15;
  o.store = s->get();
  o.klapky = adresar.store;
  o.sukromie = NoveSukromie(o.cfg.Sukromie, adresar.store);
  o.predaj = NovePredajNastavenie(o.cfg.Predaj);
  auto w = WebRozhranie::Otvor(o);
  if (!w) Zlyhaj(w.error().text());
  std::thread server([&] { (void)(*w)->Obsluhuj(); });
  const std::string zaklad = "http://127.0.0.1:" + std::to_string((*w)->Port());

  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Zber);

  struct Zoznam {
    const char* popis;
    std::string dotaz;
  };
  const std::string oktober = "/api/calls?from=2025-10-01&to=2025-10-31";
  const std::vector<Zoznam> zoznamy = {
      {"a month, grouped (the page's default), 200 rows", oktober},
      {"a month, not grouped, 200 rows", oktober + "&zoskupit=0"},
      {"a month, grouped, page 10 (offset 1800)", oktober + "&offset=1800"},
      {"a month, one extension, grouped", oktober + "&ext=157"},
      {"a month, one department, grouped", oktober + "&skupina=Oddelenie%203"},
      {"a month, outgoing only, not grouped", oktober + "&dir=out&zoskupit=0"},
  };
  std::printf("\n/api/calls, median of %d requests (first request of each list not counted)\n", behy);
  for (const auto& z : zoznamy) {
    std::string url = zaklad + z.dotaz;
    std::vector<double> casy;
    std::size_t bajtov = 0;
    for (int i = 0; i <= behy; ++i) {
      std::string telo;
      curl_easy_setopt(c, CURLOPT_URL, url.c_str());
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &telo);
      auto zac = Hodiny::now();
      CURLcode kod = curl_easy_perform(c);
      double ms = Ms(Hodiny::now() - zac);
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      if (kod != CURLE_OK || status != 200) Zlyhaj(url + ": " + curl_easy_strerror(kod) + " " + std::to_string(status));
      if (i > 0) casy.push_back(ms);
      bajtov = telo.size();
    }
    std::printf("  %-48s %7.1f ms  (%zu bytes)\n", z.popis, Median(casy), bajtov);
  }
  (*w)->Zastav();
  server.join();
  s->reset();

  // The real program over the same store: its memory once the store is open
  // and one page (the default list of the month) has been served.
  fs::path inst = dir / "program";
  fs::create_directories(inst / "data");
  fs::copy_file(db, inst / "data" / "brevlin.db", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "klapky.csv", inst / "klapky.csv", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "skupiny.csv", inst / "skupiny.csv", fs::copy_options::overwrite_existing);
  const int port = bench::VolnyPort();
  {
    std::ofstream cfg(inst / "config.json");
    cfg << "{\n  \"pbx_type\": \"freepbx\",\n  \"listen\": \"127.0.0.1:" << port
        << "\",\n  \"freepbx\": {\"host\": \"127.0.0.1\", \"port\": 1}\n}\n";
  }
  bench::Program p(inst);
  p.CakajNa("Web rozhranie bezi");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double pred = p.Pamat().first;
  std::string telo;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + oktober;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &telo);
  long status = 0;
  for (int pokus = 0; pokus < 100 && status != 200; ++pokus) {
    telo.clear();
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (status != 200) Zlyhaj("the program did not serve " + url);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto [po, spicka] = p.Pamat();
  std::printf("\nthe program over this store: %.1f MB after start, %.1f MB after one page (peak %.1f MB)\n", pred, po,
              spicka);
  curl_easy_cleanup(c);
  return 0;
}
