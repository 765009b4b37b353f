// The grouped call-list pages of one month straight from the store, without
// HTTP: every page offset of a sweep over the month (and the offsets the
// busy-month benchmark asks for) timed beside the ungrouped page at the same
// offset, and each grouped page checked against the same slice of the whole
// list that the one grouping statement reads.
//
//   strany_skupin_bench --dir FOLDER [--from 2025-10-01] [--to 2025-10-31] [--pages N] [--offsets A,B,...]
//                       [--runs N] [--q 0905] [--sqlite3 PATH]
//
// Then the pages of a text search (--q; "" leaves them out): its first page,
// which counts the total, and the pages at offsets 0, 2,000, half and last
// with the total kept, beside the sqlite3 shell's plain LIKE statements of
// the same page (the count and the page), each checked against the page of
// that one statement.
// FOLDER holds "rok/data/brevlin.db" (the rusny_mesiac_bench year; a copy,
// the store may write its kept totals). The filter is the route's: linked
// legs grouped, the directory's hidden extensions left out.
// The exit code is 1 when a page misses 50 ms or differs from the slice.
// The first open of a file without the search index makes it: the time of
// the open is printed.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "meranie.h"
#include "rok_v_store.h"
#include "store/dotazy.h"
#include "store/store.h"
#include "web/filter.h"

namespace fs = std::filesystem;
using namespace brevlin;

namespace {

using bench::Hodiny;
using bench::Median;
using bench::Ms;
using bench::Zlyhaj;

// The columns a page's answer is compared by.
std::string Odtlacok(const Call& c) {
  return fmt::format("{} {} {} {} {:.9f} {}", c.ID, c.Zaznamov, c.Duration, c.BillSec, c.Cost, c.Start.Unix());
}

// The median time of one page and the page itself.
double Strana(Store& s, CallFilter f, std::int64_t offset, int behy, std::vector<Call>* hovory) {
  f.Offset = offset;
  std::vector<double> casy;
  for (int i = 0; i <= behy; ++i) {
    auto zac = Hodiny::now();
    StranaHovorov r = s.QueryCalls(f);
    const double ms = Ms(Hodiny::now() - zac);
    if (r.chyba) Zlyhaj(r.chyba->text());
    if (i > 0) casy.push_back(ms);
    if (hovory) *hovory = std::move(r.hodnota.hovory);
  }
  return Median(casy);
}

// The page of the plain one statement (the LIKE over the range, grouped in
// one statement) on the store's connection, and its count.
std::vector<Call> ObycajnaStrana(Store& s, const CallFilter& f, std::int64_t* pocet) {
  return s.Pouzi([&](Spojenie& db) {
    std::vector<Call> v;
    const Podmienka pod = podmienka(f);
    auto n = db.Cislo(dotazy::SqlPoctuSkupin(f, pod), pod.argumenty);
    if (!n) Zlyhaj(n.error().text());
    *pocet = *n;
    auto p = db.Priprav(dotazy::SqlStranySkupin(f, pod));
    if (!p) Zlyhaj(p.error().text());
    auto h = pod.argumenty;
    h.push_back(f.Limit);
    h.push_back(f.Offset);
    if (auto r = p->NaviazVsetky(h); !r) Zlyhaj(r.error().text());
    for (auto k = p->Krok(); k && *k; k = p->Krok()) v.push_back(dotazy::CitajHovor(*p));
    return v;
  });
}

// The search's pages beside the shell's plain statements; false on a miss.
bool Hladanie(Store& s, CallFilter f, const bench::Argumenty& arg, const fs::path& db) {
  // The first page of the search counts its total; the store keeps it for
  // the later pages while the range's calls stay as they are.
  f.Limit = 100;
  f.Offset = 0;
  const auto zac = Hodiny::now();
  const StranaHovorov prva = s.QueryCalls(f);
  const double prvaMs = Ms(Hodiny::now() - zac);
  if (prva.chyba) Zlyhaj(prva.chyba->text());
  const std::int64_t n = prva.hodnota.spolu;
  std::printf("\nsearch q=%s: %lld calls, pages of 100 with their totals, median of %d runs\n", f.Search.c_str(),
              static_cast<long long>(n), arg.behy);
  std::printf("  the first page of the search (its total counted) %.1f ms (target under 50 ms) %s\n", prvaMs,
              prvaMs < 50 ? "ok" : "MISSED");
  bool splnene = prvaMs < 50;
  for (std::int64_t posun : {std::int64_t{0}, std::int64_t{2000}, n / 2, n - 100}) {
    if (posun < 0 || posun >= n) continue;
    f.Offset = posun;
    std::vector<Call> strana;
    const double ms = Strana(s, f, posun, arg.behy, &strana);
    std::int64_t pocet = 0;
    const std::vector<Call> ocakavana = ObycajnaStrana(s, f, &pocet);
    bool rovnaka = strana.size() == ocakavana.size() && pocet == n;
    for (std::size_t i = 0; rovnaka && i < strana.size(); ++i) rovnaka = Odtlacok(strana[i]) == Odtlacok(ocakavana[i]);
    const double shell =
        bench::VShelli(arg["sqlite3"], db, db.parent_path() / "hladanie.sql", bench::ObycajnaStrana(f), arg.behy);
    const bool ok = rovnaka && ms < 50;
    splnene = splnene && ok;
    std::printf("  search page at offset %-8lld %8.1f ms   sqlite3 shell, count and page %8.1f ms  %5.3fx  %s%s\n",
                static_cast<long long>(posun), ms, shell, shell > 0 ? ms / shell : 0.0, rovnaka ? "" : "DIFFERS ",
                ok ? "ok" : "MISSED");
  }
  return splnene;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Argumenty arg(argc, argv, 3,
                       {{"from", "2025-10-01"},
                        {"to", "2025-10-31"},
                        {"pages", "40"},
                        {"offsets", ""},
                        {"q", "0905"},
                        {"sqlite3", "/usr/bin/sqlite3"}});
  if (arg.priecinok.empty()) Zlyhaj("--dir je povinny");
  const fs::path db = fs::path(arg.priecinok) / "rok" / "data" / "brevlin.db";
  if (!fs::exists(db)) Zlyhaj("chyba " + db.string());
  const auto otvorenie = Hodiny::now();
  auto s = OpenStore(db.string());
  if (!s) Zlyhaj(s.error().text());
  std::printf("the store opened in %.1f s\n", Ms(Hodiny::now() - otvorenie) / 1000);
  if (auto r = (*s)->NastavTriedyKlapiek(bench::TriedyRoka()); !r) Zlyhaj(r.error().text());

  // The route's filter of those days, the last one whole.
  auto den = [](const std::string& t, int dalsi) {
    std::optional<Datum> d = CitajDen(t);
    if (!d) Zlyhaj("datum " + t);
    d->den += dalsi;
    return Cas::ZLokalnehoDatumu(Normalizuj(*d));
  };
  CallFilter f;
  f.From = den(arg["from"], 0);
  f.To = den(arg["to"], 1);
  f.Zoskupit = f.ZoskupitPrepojene = true;
  for (const auto& k : bench::AdresarRoka()) {
    if (k.uroven == "skryta") f.BezKlapiek.push_back(k.ext);
  }

  // The whole list as the one statement groups it.
  CallFilter cely = f;
  cely.Limit = 100000000;
  auto zac = Hodiny::now();
  StranaHovorov vsetky = (*s)->QueryCalls(cely);
  if (vsetky.chyba) Zlyhaj(vsetky.chyba->text());
  const auto n = static_cast<std::int64_t>(vsetky.hodnota.hovory.size());
  std::printf("%lld calls from %s to %s, the whole list in one statement %.0f ms; median of %d runs\n",
              static_cast<long long>(n), arg["from"].c_str(), arg["to"].c_str(), Ms(Hodiny::now() - zac), arg.behy);

  std::vector<std::int64_t> posuny;
  if (arg["offsets"].empty()) {
    posuny = {0, 100, 1000, 10000, n / 2, n - 100};
    const std::int64_t stran = std::atoll(arg["pages"].c_str());
    for (std::int64_t i = 1; i < stran; ++i) posuny.push_back(n * i / stran);
  } else {
    // Only the pages asked for, by their offsets.
    for (std::size_t od = 0; od < arg["offsets"].size();) {
      const std::size_t ciarka = std::min(arg["offsets"].find(',', od), arg["offsets"].size());
      posuny.push_back(std::atoll(arg["offsets"].substr(od, ciarka - od).c_str()));
      od = ciarka + 1;
    }
  }
  std::sort(posuny.begin(), posuny.end());
  posuny.erase(std::unique(posuny.begin(), posuny.end()), posuny.end());

  f.Limit = 100;
  CallFilter nohy = f;
  nohy.Zoskupit = nohy.ZoskupitPrepojene = false;
  bool splnene = true;
  double najdlhsia = 0;
  std::vector<double> vsetkyCasy;
  for (std::int64_t posun : posuny) {
    if (posun < 0 || posun >= n) continue;
    std::vector<Call> strana;
    const double ms = Strana(**s, f, posun, arg.behy, &strana);
    const double kotva = Strana(**s, nohy, posun, arg.behy, nullptr);
    bool rovnaka = static_cast<std::int64_t>(strana.size()) == std::min<std::int64_t>(100, n - posun);
    for (std::size_t i = 0; rovnaka && i < strana.size(); ++i) {
      rovnaka = Odtlacok(strana[i]) == Odtlacok(vsetky.hodnota.hovory[static_cast<std::size_t>(posun) + i]);
    }
    const bool ok = rovnaka && ms < 50;
    splnene = splnene && ok;
    najdlhsia = std::max(najdlhsia, ms);
    vsetkyCasy.push_back(ms);
    std::printf("  grouped page at offset %-8lld %8.1f ms   legs page %8.1f ms  %5.2fx  %s%s\n",
                static_cast<long long>(posun), ms, kotva, kotva > 0 ? ms / kotva : 0.0, rovnaka ? "" : "DIFFERS ",
                ok ? "ok" : "MISSED");
  }
  std::printf("the longest grouped page %.1f ms, the median %.1f ms (target under 50 ms)\n", najdlhsia,
              Median(vsetkyCasy));
  if (!arg["q"].empty()) {
    CallFilter h = f;
    h.Search = arg["q"];
    splnene = Hladanie(**s, h, arg, db) && splnene;
  }
  (void)(*s)->Close();
  return splnene ? 0 : 1;
}
