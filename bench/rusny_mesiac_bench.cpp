// A busy month in the web interface: the real program over a store with a
// month of 100,000 calls (each its own call, as a PBX that gives every call
// its own linked ID hands them over), every answer the main page asks for
// over HTTP on 127.0.0.1, each beside what the sqlite3 shell takes for the
// plain SQL over the same rows, and the program's memory through the run.
//
//   rusny_mesiac_bench [--calls N] [--year-legs N] [--dir FOLDER] [--runs N] [--sqlite3 PATH]
//
// --year-legs 10000000 measures the same answers again on the generated
// year of that many legs (its October), stored in the folder first (the
// store_bench year; minutes). A --dir that holds the stores of an earlier
// run reuses them.
// The exit code is 1 when a target is missed.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "billing/fakturacia.h"
#include "billing/rating.h"
#include "http_klient.h"
#include "meranie.h"
#include "mesiac_hovorov.h"
#include "program.h"
#include "rok_hovorov.h"
#include "rok_v_store.h"
#include "store/store.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;
using bench::Zlyhaj;

bool vsetkoSplnene = true;

// One figure beside its reference and target: `pomer` is the largest
// ratio (or, without a reference, the largest time in ms) that meets it.
void Riadok(const std::string& co, double ms, double ref, const char* popisRef, double pomer,
            const char* jednotka = "ms") {
  const bool splnene = ref > 0 ? ms <= pomer * ref : ms <= pomer;
  vsetkoSplnene = vsetkoSplnene && splnene;
  if (ref > 0) {
    std::printf("  %-46s %9.1f ms  %-24s %9.1f ms  %5.2fx  (target %.1fx) %s\n", co.c_str(), ms, popisRef, ref,
                ms / ref, pomer, splnene ? "ok" : "MISSED");
  } else {
    std::printf("  %-46s %9.1f %s  %-24s %12s  %6s  (target %.0f %s) %s\n", co.c_str(), ms, jednotka, "", "", "", pomer,
                jednotka, splnene ? "ok" : "MISSED");
  }
}

// The folder of one program: its store, directory, price lists and
// configuration (VAT, fees and free minutes, resale and masking on).
void PripravProgram(const fs::path& inst, const fs::path& db, int port) {
  fs::create_directories(inst / "data");
  fs::create_directories(inst / "pricelists");
  if (db != inst / "data" / "brevlin.db") {
    fs::copy_file(db, inst / "data" / "brevlin.db", fs::copy_options::overwrite_existing);
  }
  bench::ZapisAdresar(inst);
  for (const char* c : {"sk_vzor.csv", "cz_vzor.csv"}) {
    fs::copy_file(fs::path(BREVLIN_BENCH_DIR) / ".." / "pricelists" / c, inst / "pricelists" / c,
                  fs::copy_options::overwrite_existing);
  }
  // An alternative operator: the sample list a tenth dearer.
  {
    std::ifstream z(inst / "pricelists" / "sk_vzor.csv");
    std::ofstream a(inst / "pricelists" / "sk_alternativa.csv");
    std::string r;
    while (std::getline(z, r)) a << r << "\n";
  }
  std::ofstream cfg(inst / "config.json");
  cfg << "{\n  \"pbx_type\": \"freepbx\",\n  \"listen\": \"127.0.0.1:" << port
      << "\",\n  \"pricelist\": \"pricelists/sk_vzor.csv\",\n  \"vat_rate\": 23,\n"
         "  \"sukromie\": {\"maskovat_cislic\": 3},\n"
         "  \"predaj\": {\"zapnute\": true, \"predvolene\": {\"sposob\": \"prirazka\", \"percent\": 15}},\n"
         "  \"trunks\": {\"O2\": {\"operator\": \"O2\", \"monthly_fee\": 15, \"free_minutes\": 100},\n"
         "             \"Telekom\": {\"operator\": \"Telekom\", \"monthly_fee\": 20}},\n"
         "  \"freepbx\": {\"host\": \"127.0.0.1\", \"port\": 1}\n}\n";
}

struct Mesiac {
  std::string od, po;  // the filter's dates, year-month-day
  Cas zaciatok, koniec;
};

// Times one request `behy` times (after one not counted); the median.
double Zmeraj(int behy, const std::function<bench::OdpovedHTTP()>& ziadaj, std::size_t* bajtov = nullptr) {
  std::vector<double> casy;
  for (int i = 0; i <= behy; ++i) {
    auto zac = Hodiny::now();
    bench::OdpovedHTTP o = ziadaj();
    const double ms = Ms(Hodiny::now() - zac);
    if (!o.Uspech()) Zlyhaj(o.Popis("request") + " " + o.telo.substr(0, 200));
    if (i > 0) casy.push_back(ms);
    if (bajtov) *bajtov = o.telo.size();
  }
  return Median(casy);
}

// The total of the grouped list of a filter, as the route counts it.
std::int64_t Spolu(bench::KlientHTTP& k, const std::string& url) {
  auto j = nlohmann::json::parse(k.Ziskaj(url + "&limit=1").telo, nullptr, false);
  return j.is_object() && j["total"].is_number() ? j["total"].get<std::int64_t>() : 0;
}

// The filters of the page's filter bar, alone and together, each at the
// top of its list, deep in it and at its end; the longest page.
double ZmerajFiltre(bench::KlientHTTP& k, const std::string& zaklad, const std::string& filter, int behy) {
  static const char* const kFiltre[] = {"dir=out",
                                        "dir=in",
                                        "dir=internal",
                                        "trunk=O2",
                                        "sukromne=1",
                                        "sukromne=0",
                                        "zmazane=1",
                                        "skupina=Oddelenie%203",
                                        "ext=123",
                                        "dir=out&trunk=Telekom&sukromne=0",
                                        "skupina=Oddelenie%205&dir=in",
                                        "skupina=Oddelenie%207&trunk=Orange&dir=out&sukromne=0"};
  double najdlhsia = 0;
  for (const char* druh : kFiltre) {
    const std::string url = zaklad + "/api/calls?" + filter + "&" + druh;
    const std::int64_t n = Spolu(k, url);
    std::string casy;
    double tento = 0;
    for (std::int64_t posun : {std::int64_t{0}, std::int64_t{1000}, n / 2, n - 100}) {
      if (posun < 0 || (posun > 0 && posun >= n)) continue;
      const std::string u = url + "&limit=100&offset=" + std::to_string(posun);
      const double ms = Zmeraj(behy, [&k, &u] { return k.Ziskaj(u); });
      tento = std::max(tento, ms);
      casy += fmt::format("{}{:.1f}", casy.empty() ? "" : " / ", ms);
    }
    najdlhsia = std::max(najdlhsia, tento);
    std::printf("    %-52s %8lld calls, pages at 0 / 1000 / half / last: %s ms\n", druh, static_cast<long long>(n),
                casy.c_str());
    Riadok(std::string("/api/calls, filter ") + druh + ", the longest page", tento, 0, "", 50);
  }
  return najdlhsia;
}

// Every answer over one month of one program's store.
void ZmerajMesiac(const char* nazov, const fs::path& inst, const fs::path& db, const Mesiac& m, int behy,
                  const std::string& shell) {
  const int port = bench::VolnyPort();
  PripravProgram(inst, db, port);
  // The comparison offers the lists in the working folder's "pricelists".
  if (::chdir(inst.c_str()) != 0) Zlyhaj("chdir " + inst.string());
  bench::Program p(inst);
  p.CakajNa("Web rozhranie bezi");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double poStarte = p.Pamat().first;
  const std::string zaklad = "http://127.0.0.1:" + std::to_string(port);
  const std::string filter = "from=" + m.od + "&to=" + m.po;
  bench::KlientHTTP k(600000L);
  auto ziskaj = [&](const std::string& cesta) { return [&k, url = zaklad + cesta] { return k.Ziskaj(url); }; };

  auto sp = OpenStore((inst / "data" / "brevlin.db").string());
  if (!sp) Zlyhaj(sp.error().text());
  CallFilter mesiac;
  mesiac.From = m.zaciatok;
  mesiac.To = m.koniec;
  mesiac.Zoskupit = mesiac.ZoskupitPrepojene = true;
  (void)(*sp)->Close();
  // The calls the list shows (the hidden extensions' left out), as the route counts them.
  std::int64_t hovorov = 0;
  if (auto j = nlohmann::json::parse(k.Ziskaj(zaklad + "/api/calls?" + filter + "&limit=1").telo, nullptr, false);
      j.is_object() && j["total"].is_number()) {
    hovorov = j["total"].get<std::int64_t>();
  }
  std::printf("\n%s: %lld calls from %s to %s, median of %d requests\n", nazov, static_cast<long long>(hovorov),
              m.od.c_str(), m.po.c_str(), behy);

  const Podmienka pod = podmienka(mesiac);
  double najdlhsiaStrana = 0;
  std::vector<std::int64_t> posuny = {0, 100, 1000, 10000, hovorov / 2, hovorov - 100};
  for (std::int64_t posun : posuny) {
    if (posun < 0 || (posun > 0 && posun >= hovorov)) continue;
    const double ms = Zmeraj(behy, ziskaj("/api/calls?" + filter + "&limit=100&offset=" + std::to_string(posun)));
    najdlhsiaStrana = std::max(najdlhsiaStrana, ms);
    Riadok("/api/calls, page at offset " + std::to_string(posun), ms, 0, "", 50);
  }
  Riadok("/api/calls, not grouped, offset " + std::to_string(hovorov / 2),
         Zmeraj(behy, ziskaj("/api/calls?" + filter + "&zoskupit=0&limit=100&offset=" + std::to_string(hovorov / 2))),
         0, "", 50);
  najdlhsiaStrana = std::max(najdlhsiaStrana, ZmerajFiltre(k, zaklad, filter, behy));

  const bench::Prikazy groupBy = {
      {"SELECT ext, COUNT(*), SUM(billsec), SUM(cost), SUM(CASE WHEN private=1 THEN cost ELSE 0 END) FROM calls " +
           pod.text + " GROUP BY ext",
       pod.argumenty}};
  const double cliSuhrn = bench::VShelli(shell, inst / "data" / "brevlin.db", inst / "ref.sql", groupBy, behy);
  const double suhrn = Zmeraj(behy, ziskaj("/api/summary?" + filter));
  Riadok("/api/summary", suhrn, cliSuhrn, "sqlite3 GROUP BY ext", 1.5);
  Riadok("/api/summary, the whole time", suhrn, 0, "", 1000);
  // The first overview works out every month (from the store's money
  // totals and the calls that spend the free minutes); later ones again
  // only the months whose calls changed (none here).
  const auto zacPrehladu = Hodiny::now();
  if (auto o = k.Ziskaj(zaklad + "/api/prehlad?" + filter); !o.Uspech()) Zlyhaj(o.Popis("request"));
  const double prvyPrehlad = Ms(Hodiny::now() - zacPrehladu);
  Riadok("/api/prehlad (twelve months)", Zmeraj(behy, ziskaj("/api/prehlad?" + filter)), suhrn, "/api/summary", 2);
  Riadok("/api/prehlad, the first after the start", prvyPrehlad, suhrn, "/api/summary", 2);

  const bench::Prikazy riadky = {{"SELECT * FROM calls " + pod.text + " ORDER BY start_time DESC", pod.argumenty}};
  const double cliRiadky = bench::VShelli(shell, inst / "data" / "brevlin.db", inst / "ref.sql", riadky, behy);
  std::size_t bajtov = 0;
  // The peak of the whole run so far is kept aside while the export's own
  // is read.
  const double spickaPredExportom = p.Pamat().second;
  p.NovaSpicka();
  const double export_ = Zmeraj(behy, ziskaj("/api/export.csv?" + filter), &bajtov);
  const double spickaExportu = p.Pamat().second;
  Riadok("/api/export.csv (" + std::to_string(bajtov / 1000) + " kB)", export_, cliRiadky, "sqlite3 every row", 2);

  const std::string telo = "{\"od\":\"" + m.od + "\",\"do\":\"" + m.po +
                           "\",\"alternativy\":[{\"nazov\":\"B\",\"cennik\":\"pricelists/sk_alternativa.csv\","
                           "\"pausal\":10,\"volne_minuty\":100}]}";
  const double porovnanie =
      Zmeraj(behy, [&k, url = zaklad + "/api/porovnanie", &telo] { return k.PosliJSON(url, telo); });
  Riadok("/api/porovnanie, one alternative", porovnanie, suhrn, "/api/summary", 2);

  std::this_thread::sleep_for(std::chrono::seconds(2));
  auto [po, spicka] = p.Pamat();
  Riadok("peak resident memory during the export", spickaExportu, 0, "", 100, "MB");
  Riadok("peak resident memory", std::max({spicka, spickaPredExportom, spickaExportu}), 0, "", 100, "MB");
  Riadok("resident memory after the run", po, 0, "", 40, "MB");
  const auto [vlastna, subory] = p.PamatPodlaDruhu();
  std::printf(
      "  (%.1f MB after start; after the run %.1f MB the program's own, %.1f MB its files' pages; the longest page "
      "%.1f ms)\n",
      poStarte, vlastna, subory, najdlhsiaStrana);
}

}  // namespace

int main(int argc, char** argv) {
  bench::Argumenty arg(argc, argv, 3, {{"sqlite3", "/usr/bin/sqlite3"}, {"calls", "100000"}, {"year-legs", "0"}});
  bench::Priecinok priecinok(arg.priecinok);
  const fs::path dir = fs::absolute(priecinok.Cesta());

  // The current month up to today, as the main page opens it.
  const Cas teraz = Cas::Teraz();
  const ZuctovacieObdobie o = ZuctovacieObdobiePre(teraz, 1);
  const Datum dnes = teraz.Lokalne().Rozloz();
  Mesiac m{FormatujDatumISO(o.Od), FormatujDatumISO(teraz.Lokalne()), o.Od,
           Cas::ZLokalnehoDatumu({dnes.rok, dnes.mesiac, dnes.den}).PridajDni(1)};
  const fs::path mesiacDir = dir / "mesiac";
  const fs::path mesiacDb = mesiacDir / "data" / "brevlin.db";
  if (!fs::exists(mesiacDb)) {
    fs::create_directories(mesiacDb.parent_path());
    auto cennik = LoadPricelist((fs::path(BREVLIN_BENCH_DIR) / ".." / "pricelists" / "sk_vzor.csv").string());
    if (!cennik) Zlyhaj(cennik.error().text());
    auto zac = Hodiny::now();
    std::vector<Call> hovory = bench::MesiacHovorov(std::atoll(arg["calls"].c_str()), o.Od, teraz, *cennik);
    auto s = OpenStore(mesiacDb.string());
    if (!s) Zlyhaj(s.error().text());
    if (auto r = (*s)->NastavTriedyKlapiek(bench::TriedyRoka()); !r) Zlyhaj(r.error().text());
    std::span<const Call> vsetky(hovory);
    for (std::size_t i = 0; i < vsetky.size(); i += 10000) {
      auto v = (*s)->InsertCalls(vsetky.subspan(i, std::min<std::size_t>(10000, vsetky.size() - i)));
      if (v.chyba) Zlyhaj(v.chyba->text());
    }
    (void)(*s)->Close();
    std::printf("stored %zu calls of the month in %.1f s\n", hovory.size(), Ms(Hodiny::now() - zac) / 1000);
  }
  ZmerajMesiac("The busy month", mesiacDir, mesiacDb, m, arg.behy, arg["sqlite3"]);

  const std::int64_t nohyRoka = std::atoll(arg["year-legs"].c_str());
  if (nohyRoka > 0) {
    const fs::path rok = dir / "rok" / "data" / "brevlin.db";
    if (!fs::exists(rok)) {
      fs::create_directories(rok.parent_path());
      bench::Generator g;
      bench::UlozRok(rok, nohyRoka, g);
    }
    Mesiac okt{"2025-10-01", "2025-10-31", Cas::ZLokalnehoDatumu({2025, 10, 1}), Cas::ZLokalnehoDatumu({2025, 11, 1})};
    ZmerajMesiac("October of the generated year", dir / "rok", rok, okt, arg.behy, arg["sqlite3"]);
  }
  std::printf("\n%s\n", vsetkoSplnene ? "every target met" : "some targets missed");
  return vsetkoSplnene ? 0 : 1;
}
