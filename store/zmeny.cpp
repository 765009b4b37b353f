#include "store/zmeny.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>

#include "store/dotazy.h"

namespace brevlin {

namespace {

// One call per start value of a written row: a TEXT in the store's own form
// marks its day, anything else (NULL, another form) every day.
void ZmenaHovoru(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* z = static_cast<ZmenyHovorov*>(sqlite3_user_data(ctx));
  std::string_view t;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    t = std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  }
  const bool vlastny = dotazy::SekundyVlastnehoTvaru(t).has_value();
  z->Zapisana(vlastny ? t.substr(0, 10) : std::string_view(), vlastny);
  sqlite3_result_null(ctx);
}

// The triggers live in the connection's temporary schema: nothing is
// written to the file, and a file opened by another program has none.
const char* const kSpustace = R"(
CREATE TEMP TRIGGER IF NOT EXISTS brevlin_zmena_vlozenie AFTER INSERT ON main.calls
  BEGIN SELECT brevlin_zmena(NEW.start_time); END;
CREATE TEMP TRIGGER IF NOT EXISTS brevlin_zmena_uprava AFTER UPDATE ON main.calls
  BEGIN SELECT brevlin_zmena(OLD.start_time), brevlin_zmena(NEW.start_time); END;
CREATE TEMP TRIGGER IF NOT EXISTS brevlin_zmena_zmazanie AFTER DELETE ON main.calls
  BEGIN SELECT brevlin_zmena(OLD.start_time); END;
)";

// The day of a range's bound in the database's form; none for the zero
// time (no bound) and a time whose text is not of the store's form.
std::optional<std::string> Den(const Cas& c) {
  auto t = casDoDB(c);
  if (!t || !dotazy::SekundyVlastnehoTvaru(*t)) return std::nullopt;
  return t->substr(0, 10);
}

}  // namespace

Hotovo ZmenyHovorov::Sleduj(Spojenie& db) {
  int rc = sqlite3_create_function_v2(db.Handle(), "brevlin_zmena", 1, SQLITE_UTF8, this, ZmenaHovoru, nullptr, nullptr,
                                      nullptr);
  if (rc != SQLITE_OK) return Zlyhanie(db.ChybaDB("registrácia funkcie databázy"));
  // What changed before this connection is not known to it.
  Vsetko();
  posledny_ = dni_.end();
  verziaDat_.reset();
  return db.Skript(kSpustace);
}

void ZmenyHovorov::Zapisana(std::string_view den, bool vlastnyTvar) {
  if (!vlastnyTvar) {
    Vsetko();
    return;
  }
  const std::uint64_t z = ++pocitadlo_;
  if (posledny_ == dni_.end() || posledny_->first != den) {
    posledny_ = dni_.try_emplace(std::string(den), z).first;
  }
  posledny_->second = z;
}

Vysledok<std::uint64_t> ZmenyHovorov::Znacka(Spojenie& db, const Cas& od, const Cas& po) {
  auto verzia = db.Cislo("PRAGMA data_version");
  if (!verzia) return Zlyhanie(verzia.error());
  if (verziaDat_ && *verziaDat_ != *verzia) Vsetko();
  verziaDat_ = *verzia;
  std::uint64_t m = vsetko_;
  // A range's last day is that of its end: a leg of that day before the
  // end lies in the range;
  // a bound that is not a plain day bounds nothing.
  const std::optional<std::string> prvy = Den(od), posledny = Den(po);
  for (auto it = prvy ? dni_.lower_bound(*prvy) : dni_.begin();
       it != dni_.end() && (!posledny || it->first <= *posledny); ++it) {
    m = std::max(m, it->second);
  }
  return m;
}

}  // namespace brevlin
