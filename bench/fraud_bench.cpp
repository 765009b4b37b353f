// Speed of one fraud-guard pass: 200,000 outgoing calls in the 24 hours
// before the pass over 200 extensions, a month of history behind them, and
// thresholds that nothing reaches. A day pass and a night pass, each the
// median of several runs, with the window query and the rules timed apart.
// The night pass also counts how often the 30-day history of night calls
// was read: only for extensions over the undoubled thresholds, so never here.
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/config.h"
#include "hovor.h"
#include "meranie.h"
#include "security/fraud.h"
#include "store/sqlite.h"
#include "store/store.h"

using namespace brevlin;

namespace {

constexpr int kHovorovZaDen = 200'000;
constexpr int kKlapiek = 200;
constexpr int kDniHistorie = 30;
const int kBehov = getenv("BEHOV") ? atoi(getenv("BEHOV")) : 11;

using bench::Hodiny;
using bench::Median;
using bench::Ms;

// A guard whose incident step only checks that nothing hit.
class MeranyStrazca : public StrazcaPodvodov {
public:
  using StrazcaPodvodov::StrazcaPodvodov;
  int zasahov = 0;

protected:
  Hotovo spracujIncident(const FraudPravidlo&, const zasahPravidla* z, const Cas&) override {
    if (z != nullptr) ++zasahov;
    return {};
  }
};

struct Vysledky {
  std::vector<double> spolu, dotaz, pravidla;
  int historie = 0;
  std::vector<Call> okno;  // kept from run to run, as the guard keeps its own
};

void Zmeraj(Store& store, MeranyStrazca& g, const Cas& teraz, Vysledky& v) {
  auto t0 = Hodiny::now();
  if (auto r = g.Vyhodnot(teraz); !r) bench::Zlyhaj(r.error().text());
  v.spolu.push_back(Ms(Hodiny::now() - t0));
  if (g.zasahov != 0) bench::Zlyhaj("pravidlo zasiahlo, meranie nema zmysel");

  // The same pass in its two parts: the window, then the rules over it.
  t0 = Hodiny::now();
  auto r = OknoHovorov(store, teraz.PridajSekundy(-kOknoOchranySekund), teraz.PridajSekundy(3600), v.okno);
  v.dotaz.push_back(Ms(Hodiny::now() - t0));
  if (!r) bench::Zlyhaj(r.error().text());
  if (v.okno.size() != static_cast<std::size_t>(kHovorovZaDen)) bench::Zlyhaj("okno nema 200 000 hovorov");
  t0 = Hodiny::now();
  auto vynimky = FraudVynimky(store);
  if (!vynimky) bench::Zlyhaj(vynimky.error().text());
  for (const FraudPravidlo& p : FraudPravidla(store)) {
    auto z = PosudPravidlo(p, v.okno, *vynimky, teraz, g.Rizikove(), [&](const std::string& ext) {
      ++v.historie;
      return zvyknutaNaNoc(store, ext, p, teraz);
    });
    if (z) bench::Zlyhaj("pravidlo " + p.Kod + " zasiahlo");
  }
  v.pravidla.push_back(Ms(Hodiny::now() - t0));
}

void Vypis(const char* nazov, const Vysledky& v) {
  fmt::print("{:<12} {:>10.1f} ms {:>10.1f} ms {:>10.1f} ms {:>10}\n", nazov, Median(v.spolu), Median(v.dotaz),
             Median(v.pravidla), v.historie);
}

}  // namespace

int main() {
  char sablona[] = "/tmp/brevlin-bench-XXXXXX";
  const char* p = mkdtemp(sablona);
  if (p == nullptr) bench::Zlyhaj("docasny priecinok");
  const std::string dir = p;
  setenv("TZ", "Europe/Bratislava", 0);

  auto store = OpenStore(dir + "/brevlin.db", pripravFraudSchemu);
  if (!store) bench::Zlyhaj(store.error().text());
  Store& s = **store;

  // The night pass comes at 02:00 and the day pass at 14:00 of the same
  // day. The calls run from 24 hours before the first to the second at the
  // density of 200,000 a day, so each window holds 200,000; behind them a
  // month of history at a tenth of that.
  const Cas noc = Cas::ZLokalnehoDatumu({2026, 3, 11, 2, 0, 0});
  const Cas den = Cas::ZLokalnehoDatumu({2026, 3, 11, 14, 0, 0});
  const Cas hustoOd = noc.PridajSekundy(-kOknoOchranySekund);
  const Cas od = hustoOd.PridajDni(-kDniHistorie);
  std::mt19937 nahoda(20);
  std::int64_t poradie = 0;
  auto generuj = [&](const Cas& zaciatok, const Cas& koniec, double zaDen) {
    const double krok = 86400.0 / zaDen;
    const auto pocet = static_cast<std::int64_t>(static_cast<double>(koniec.Unix() - zaciatok.Unix()) / krok);
    std::vector<Call> davka;
    davka.reserve(10000);
    for (std::int64_t i = 0; i < pocet; ++i) {
      std::string ext = std::to_string(100 + static_cast<int>(nahoda() % kKlapiek));
      int druh = static_cast<int>(nahoda() % 100);
      // National fixed and mobile numbers and some foreign ones, never a risky one.
      std::string dst = druh < 60   ? fmt::format("090{}{:06}", 3 + 2 * (nahoda() % 3), nahoda() % 1000000)
                        : druh < 90 ? fmt::format("02{:08}", nahoda() % 100000000)
                                    : fmt::format("0042{:09}", nahoda() % 1000000000);
      std::int64_t duration = 20 + static_cast<std::int64_t>(nahoda() % 400);
      double cost = static_cast<double>(nahoda() % 40) / 100.0;
      davka.push_back(test::Hovor(
          {.uid = fmt::format("b:{}", ++poradie),
           .ext = ext,
           .start = Cas::Lokalny(zaciatok.Unix() + static_cast<std::int64_t>(static_cast<double>(i) * krok)),
           .billsec = duration - 10,
           .duration = duration,
           .cost = cost,
           .dst_name = druh < 60   ? "Mobilná sieť SR"
                       : druh < 90 ? "Pevná sieť SR"
                                   : "Česko",
           .trunk = "O2",
           .direction = "out",
           .status = "ANSWERED",
           .src = ext,
           .dst = dst}));
      if (davka.size() == davka.capacity() || i + 1 == pocet) {
        auto r = s.InsertCalls(davka);
        if (r.chyba) bench::Zlyhaj(r.chyba->text());
        davka.clear();
      }
    }
  };
  auto t0 = Hodiny::now();
  generuj(od, hustoOd, kHovorovZaDen / 10.0);
  generuj(hustoOd, den, kHovorovZaDen);
  fmt::print("{} hovorov ulozenych za {:.1f} s\n", poradie, Ms(Hodiny::now() - t0) / 1000);

  // Thresholds above what 1,000 calls per extension and day reach; a few
  // exceptions that the filter has to try.
  for (FraudPravidlo r : PredvolenePravidla()) {
    if (r.Kod == "P1" || r.Kod == "P2") r.PrahCena = 1e6;
    if (r.Kod == "P4") {
      r.PrahCena = 1e6;
      r.PrahPoctu = 1000;
    }
    if (r.Kod == "P5") r.PrahPoctu = 1000;
    if (auto u = UlozFraudPravidlo(s, r); !u) bench::Zlyhaj(u.error().text());
  }
  for (const auto& [pravidlo, ext, prefix] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"P5", "150", ""}, {"", "", "00881"}, {"P1", "101", "0042"}, {"", "199", ""}, {"P6", "", "0049"}}) {
    if (auto u = PridajVynimku(s, {0, pravidlo, ext, prefix, "", den, "bench"}); !u) bench::Zlyhaj(u.error().text());
  }
  if (auto h = s.SetState("fraud_od", FormatujRFC3339(od)); !h) bench::Zlyhaj(h.error().text());

  Config cfg = defaultConfig();
  cfg.Pricelist = dir + "/cenniky/sk_vzor.csv";
  MeranyStrazca g(s, cfg, nullptr, nullptr);
  Vysledky vDen, vNoc;
  for (int i = 0; i < kBehov; ++i) {
    Zmeraj(s, g, den, vDen);
    Zmeraj(s, g, noc, vNoc);
  }
  fmt::print("{:<12} {:>13} {:>13} {:>13} {:>10}\n", "prechod", "spolu", "dotaz", "pravidla", "historie");
  Vypis("den 14:00", vDen);
  Vypis("noc 02:00", vNoc);
  std::string prikaz = "rm -rf '" + dir + "'";
  return std::system(prikaz.c_str()) == 0 ? 0 : 1;
}
