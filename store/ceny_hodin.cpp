#include "store/ceny_hodin.h"

#include <cmath>

#include "store/suhrny.h"
#include "store/zmeny_zvonku.h"

namespace brevlin::suhrny {

namespace {

const char* const kTabulka = R"(
CREATE TABLE IF NOT EXISTS calls_ceny (
  hodina TEXT NOT NULL,
  zmazany INTEGER NOT NULL,
  nohy INTEGER NOT NULL,
  cena INTEGER NOT NULL,
  necele INTEGER NOT NULL,
  PRIMARY KEY (hodina, zmazany)
) WITHOUT ROWID;
)";

// A cost is whole in ten-thousandths when its product by 10,000 lies within
// a millionth of a whole number (a double's error on four decimals is far
// below that); the bound keeps the product inside what an integer holds,
// and SumaCien clamps far above it.
constexpr double kNajviac = 1e11;
constexpr double kOdchylka = 1e-6;

std::string Stlpce(const std::string& a) {
  const std::string c = a + ".cost", x = "(" + c + "*10000)";
  const std::string cele = "(typeof(" + c + ") IN ('integer','real') AND abs(" + c + ") < 1e11 AND abs(" + x +
                           " - round(" + x + ")) < 1e-6)";
  return "CASE WHEN " + cele + " THEN CAST(round(" + x + ") AS INTEGER) ELSE 0 END AS cena, CASE WHEN " + cele +
         " OR " + c + " IS NULL THEN 0 ELSE 1 END AS necele";
}

}  // namespace

Hotovo VytvorCeny(Spojenie& db) { return db.Skript(kTabulka); }

Hotovo DoplnCeny(Spojenie& db) {
  auto chybaju = db.Cislo("SELECT EXISTS (SELECT 1 FROM calls) AND NOT EXISTS (SELECT 1 FROM calls_ceny)", {});
  if (!chybaju) return Zlyhanie(chybaju.error());
  // The earlier trigger listed every change the counts follow but a cost's:
  // made anew, with the money totals counted in the same transaction.
  auto sleduje = SpustacSledujeCeny(db);
  if (!sleduje) return Zlyhanie(sleduje.error());
  if (*chybaju == 0 && *sleduje) return {};
  return db.Transakcia([&]() -> Hotovo {
    if (!*sleduje) {
      if (auto r = VytvorSpustace(db); !r) return r;
    }
    if (auto r = db.Skript("DELETE FROM calls_ceny;"); !r) return r;
    if (auto r = db.Vykonaj(SqlPrepoctuCien("")); !r) return Zlyhanie(r.error());
    return {};
  });
}

std::string SqlPrepoctuCien(const std::string& kde) {
  return "INSERT INTO calls_ceny (hodina, zmazany, nohy, cena, necele) SELECT d, z, COUNT(*), SUM(cena), "
         "SUM(necele) FROM (SELECT " +
         SqlHodiny("c") + " AS d, c.deleted_at IS NOT NULL AS z, " + Stlpce("c") + " FROM calls AS c " + kde +
         ") GROUP BY d, z";
}

Vysledok<bool> SuhlasiaCeny(Spojenie& db) {
  auto suhrn = db.Cislo("SELECT COALESCE(SUM(nohy),0) FROM calls_ceny", {});
  if (!suhrn) return Zlyhanie(suhrn.error());
  auto vsetky = db.Cislo("SELECT COUNT(*) FROM calls", {});
  if (!vsetky) return Zlyhanie(vsetky.error());
  return *suhrn == *vsetky;
}

CenaNohy CenaZNohy(double cost) {
  const double x = cost * 10000;
  if (!std::isfinite(cost) || !(std::fabs(cost) < kNajviac) || !(std::fabs(x - std::round(x)) < kOdchylka)) {
    return {0, false};
  }
  return {static_cast<std::int64_t>(std::round(x)), true};
}

void CenyDavky::Pridaj(std::string_view hodina, double cost) {
  auto it = hodiny_.find(hodina);
  if (it == hodiny_.end()) it = hodiny_.emplace(std::string(hodina), Riadok{}).first;
  const CenaNohy c = CenaZNohy(cost);
  it->second.nohy++;
  it->second.cena += c.desatinotisiciny;
  it->second.necele += c.cela ? 0 : 1;
}

Hotovo CenyDavky::Zapis(Spojenie& db) {
  if (hodiny_.empty()) return {};
  auto p = db.Priprav(
      "INSERT INTO calls_ceny (hodina, zmazany, nohy, cena, necele) VALUES (?,0,?,?,?) ON CONFLICT (hodina, zmazany) "
      "DO UPDATE SET nohy = nohy + excluded.nohy, cena = cena + excluded.cena, necele = necele + excluded.necele");
  if (!p) return Zlyhanie(p.error());
  for (const auto& [hodina, r] : hodiny_) {
    Hotovo v = p->NaviazOdkazy({std::string_view(hodina), r.nohy, r.cena, r.necele});
    if (v) v = p->Vykonaj();
    p->Reset();
    if (!v) return v;
  }
  hodiny_.clear();
  return {};
}

Vysledok<std::optional<std::int64_t>> SucetCien(Spojenie& db, const std::string& od, const std::string& po) {
  using V = Vysledok<std::optional<std::int64_t>>;
  auto ine = db.Cislo("SELECT EXISTS (SELECT 1 FROM calls_ceny WHERE hodina = '')", {});
  if (!ine) return V(Zlyhanie(ine.error()));
  if (*ine) return V(std::nullopt);
  auto p = db.Priprav(
      "SELECT COALESCE(SUM(cena),0), COALESCE(SUM(necele),0) FROM calls_ceny WHERE hodina >= ? AND hodina < ? AND "
      "zmazany = 0");
  if (!p) return V(Zlyhanie(p.error()));
  if (auto r = p->NaviazOdkazy({std::string_view(od), std::string_view(po)}); !r) return V(Zlyhanie(r.error()));
  auto k = p->Krok();
  if (!k) return V(Zlyhanie(k.error()));
  if (!*k || p->Cislo(1) != 0) return V(std::nullopt);
  return V(std::optional<std::int64_t>(p->Cislo(0)));
}

}  // namespace brevlin::suhrny
