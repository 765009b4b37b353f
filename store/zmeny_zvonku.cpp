#include "store/zmeny_zvonku.h"

#include <fmt/format.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "store/dotazy.h"
#include "store/suhrny.h"

namespace brevlin::suhrny {

namespace {

// The triggers that list the changes of other writers. They have no
// condition: the store's own write paths do not run them at all. (Those
// an earlier version made ask sqlite_compileoption_used about an option no
// SQLite has, which every connection now answers "list it".)
const char* const kSpustace[] = {"calls_zmenene_vlozenie", "calls_zmenene_zmazanie", "calls_zmenene_uprava",
                                 "calls_zmenene_nahrada"};

// The hour and linked call of a leg (NEW, OLD) into the list.
std::string ZapisNohy(const std::string& n) {
  return "INSERT OR IGNORE INTO calls_zmenene (hodina, linked_id) VALUES (" + SqlHodiny(n) + ", COALESCE(" + n +
         ".linked_id, '')); ";
}

// The legs that a REPLACE of this insert or update would delete: their
// delete triggers do not fire.
std::string ZapisNahradenych() {
  return "INSERT OR IGNORE INTO calls_zmenene (hodina, linked_id) SELECT " + SqlHodiny("r") +
         ", COALESCE(r.linked_id, '') FROM calls AS r WHERE r.id = NEW.id OR r.unique_id = NEW.unique_id; ";
}

std::string SqlSpustacov() {
  return "CREATE TRIGGER calls_zmenene_vlozenie BEFORE INSERT ON calls BEGIN " + ZapisNohy("NEW") + ZapisNahradenych() +
         "END; CREATE TRIGGER calls_zmenene_zmazanie AFTER DELETE ON calls BEGIN " + ZapisNohy("OLD") +
         "END; CREATE TRIGGER calls_zmenene_uprava AFTER UPDATE OF id, start_time, direction, trunk, deleted_at, "
         "private, linked_id, ext, cost ON calls BEGIN " +
         ZapisNohy("OLD") + ZapisNohy("NEW") +
         "END; CREATE TRIGGER calls_zmenene_nahrada BEFORE UPDATE OF id, unique_id ON calls BEGIN " +
         ZapisNahradenych() + "END;";
}

// The linked calls the list names.
const char* const kZmeneneSkupiny = "linked_id IN (SELECT linked_id FROM calls_zmenene WHERE linked_id <> '')";

}  // namespace

Vysledok<bool> SpustacSledujeCeny(Spojenie& db) {
  auto n = db.Cislo(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'calls_zmenene_uprava' AND "
      "sql NOT LIKE '%, cost ON calls%'",
      {});
  if (!n) return Zlyhanie(n.error());
  return *n == 0;
}

Vysledok<bool> MaSpustace(Spojenie& db) {
  std::vector<HodnotaDB> mena(std::begin(kSpustace), std::end(kSpustace));
  auto n = db.Cislo("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'calls' AND name IN (" +
                        zastupneZnaky(static_cast<int>(mena.size())) + ")",
                    mena);
  if (!n) return Zlyhanie(n.error());
  return *n == static_cast<std::int64_t>(mena.size());
}

Hotovo VytvorSpustace(Spojenie& db) {
  std::string sql;
  for (const char* s : kSpustace) sql += std::string("DROP TRIGGER IF EXISTS ") + s + "; ";
  return db.Skript(sql + SqlSpustacov());
}

Vysledok<bool> ZmenyZvonku(Spojenie& db) {
  auto n = db.Cislo("SELECT EXISTS (SELECT 1 FROM calls_zmenene)");
  if (!n) return Zlyhanie(n.error());
  return *n != 0;
}

Hotovo PrepocitajZmenene(Spojenie& db) {
  // The hours listed and every hour of a leg of a listed linked call: a
  // change of one leg can make another leg of its call the first.
  std::set<std::string> hodiny;
  {
    auto p = db.Priprav("SELECT hodina FROM calls_zmenene UNION SELECT " + SqlHodiny("c") +
                        " FROM calls AS c INDEXED BY idx_calls_linked WHERE c." + kZmeneneSkupiny);
    if (!p) return Zlyhanie(p.error());
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      hodiny.insert(p->Text(0));
    }
  }
  // "" (a leg whose start is not a database time text) counts everything
  // anew, the list included.
  if (hodiny.count("")) return PrepocitajVsetko(db);
  if (auto r = PrepocitajHodiny(db, hodiny); !r) return r;
  if (auto r = db.Vykonaj(fmt::format("DELETE FROM calls_zmiesane WHERE {}", kZmeneneSkupiny)); !r) {
    return Zlyhanie(r.error());
  }
  if (auto r = db.Vykonaj(SqlZmiesanych(kZmeneneSkupiny)); !r) return Zlyhanie(r.error());
  return db.Skript("DELETE FROM calls_zmenene;");
}

}  // namespace brevlin::suhrny
