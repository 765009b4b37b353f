#include "store/store.h"

#include "store/cache_davky.h"
#include "store/dotazy.h"
#include "store/hladanie.h"
#include "store/slovnik_textov.h"
#include "store/suhrny.h"
#include "store/zmeny_zvonku.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace brevlin {

namespace {

// The table as the first versions made it; later columns come through the
// migrations below, so an old file and a new one end with the same columns.
const char* const kZakladnaSchema = R"(
CREATE TABLE IF NOT EXISTS calls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  unique_id TEXT UNIQUE,
  ext TEXT,
  src TEXT,
  dst TEXT,
  direction TEXT,
  start_time DATETIME,
  duration INTEGER,
  billsec INTEGER,
  status TEXT,
  cost REAL,
  dst_name TEXT,
  operator TEXT,
  trunk TEXT
);
CREATE INDEX IF NOT EXISTS idx_calls_start ON calls(start_time);
CREATE INDEX IF NOT EXISTS idx_calls_ext ON calls(ext);
CREATE TABLE IF NOT EXISTS state (
  key TEXT PRIMARY KEY,
  value TEXT
);
)";

struct Migracia {
  const char* stlpec;
  const char* typ;
};
const Migracia kMigracie[] = {
    {"trunk", "TEXT"},      {"linked_id", "TEXT"},  {"deleted_at", "DATETIME"},
    {"deleted_by", "TEXT"}, {"private", "INTEGER"}, {"private_by", "TEXT"},
};

const char* const kVlozHovor =
    "INSERT OR IGNORE INTO calls (unique_id, ext, src, dst, direction, start_time, duration, billsec, status, "
    "cost, dst_name, operator, trunk, linked_id, private) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kDoplnLinked = "UPDATE calls SET linked_id=? WHERE unique_id=? AND COALESCE(linked_id,'')=''";

[[nodiscard]] Hotovo Pragmy(Spojenie& db) {
  // WAL lets the command-line modes read while the service writes; FULL
  // keeps a committed call through a power cut; the busy wait covers a
  // second process holding the file for a moment, and comes first: the
  // switch to WAL needs the file to itself and would otherwise fail at once
  // while another process reads it.
  return db.Skript("PRAGMA busy_timeout=5000; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
}

}  // namespace

bool columnExists(Spojenie& db, const std::string& tabulka, const std::string& stlpec) {
  auto p = db.Priprav("SELECT name FROM pragma_table_info(?)");
  if (!p) return false;
  if (!p->Naviaz(1, tabulka)) return false;
  for (;;) {
    auto k = p->Krok();
    if (!k || !*k) return false;
    if (p->Text(0) == stlpec) return true;
  }
}

namespace {

// The schema's version, in the file's user_version. 1: the per-hour totals,
// the extension index that also orders by start time and the linked-ID
// index that carries direction and extension.
constexpr std::int64_t kVerziaSchemy = 1;

// Brings an older file to this schema in one transaction, and rebuilds the
// totals of a file whose calls another program changed without them.
[[nodiscard]] Hotovo PripravSuhrny(Spojenie& db) {
  auto verzia = db.Cislo("PRAGMA user_version");
  if (!verzia) return Zlyhanie(verzia.error());
  if (*verzia < kVerziaSchemy) {
    return db.Transakcia([&]() -> Hotovo {
      // The extension index carries what the totals of one extension, a
      // department and the hidden extensions test, the linked-ID index what
      // the test for a call's first and visible legs needs: those totals
      // read no row of the table.
      if (auto r = db.Skript(
              "DROP INDEX IF EXISTS idx_calls_ext; CREATE INDEX idx_calls_ext ON calls(ext, start_time, deleted_at, "
              "private, direction, trunk, linked_id);"
              "DROP INDEX IF EXISTS idx_calls_linked; CREATE INDEX idx_calls_linked ON calls(linked_id, direction, "
              "ext);");
          !r) {
        return r;
      }
      if (auto r = suhrny::PripravTabulky(db); !r) return r;
      if (auto r = suhrny::VytvorSpustace(db); !r) return r;
      if (auto r = suhrny::PrepocitajVsetko(db); !r) return r;
      return db.Skript(fmt::format("PRAGMA user_version = {}", kVerziaSchemy));
    });
  }
  if (auto r = suhrny::PripravTabulky(db); !r) return r;
  if (auto r = db.Transakcia([&] { return suhrny::PrevedTriedy(db); }); !r) return r;
  if (auto r = suhrny::DoplnCeny(db); !r) return r;
  // A file without the triggers (made before them, or someone dropped
  // them) may have been changed by anyone: it is counted anew once, with
  // the triggers made in the same transaction. Otherwise the list of other
  // writers' changes says what to count, and the comparison of the sums
  // with the legs catches a program that wrote with the triggers off.
  auto spustace = suhrny::MaSpustace(db);
  if (!spustace) return Zlyhanie(spustace.error());
  if (!*spustace) {
    return db.Transakcia([&]() -> Hotovo {
      if (auto r = suhrny::VytvorSpustace(db); !r) return r;
      return suhrny::PrepocitajVsetko(db);
    });
  }
  auto suhlasia = suhrny::SuhlasiaPocty(db);
  if (!suhlasia) return Zlyhanie(suhlasia.error());
  if (!*suhlasia) return db.Transakcia([&] { return suhrny::PrepocitajVsetko(db); });
  auto zvonku = suhrny::ZmenyZvonku(db);
  if (!zvonku) return Zlyhanie(zvonku.error());
  if (!*zvonku) return {};
  return db.Transakcia([&] { return suhrny::PrepocitajZmenene(db); });
}

}  // namespace

int Store::Autorizuj(void* store, int akcia, const char* a, const char*, const char*, const char*) {
  auto* s = static_cast<Store*>(store);
  const bool zapis =
      akcia == SQLITE_INSERT || akcia == SQLITE_UPDATE || akcia == SQLITE_DELETE || akcia == SQLITE_DROP_TABLE;
  if (zapis && a != nullptr && std::string_view(a) == "calls") {
    if (s->vlastnyZapis_ == 0) s->suhrnyNeplatne_ = true;
    // Only the import path names the days it writes; any other statement
    // that writes calls may touch any day.
    if (!s->zapisPoDnoch_) s->zmeny_->Vsetko();
  }
  return SQLITE_OK;
}

void Store::StrazZapisov() { sqlite3_set_authorizer(db_.Handle(), &Store::Autorizuj, this); }

Store::VlastnyZapis::VlastnyZapis(Store& s, bool poDnoch) : s_(s), poDnochPred_(s.zapisPoDnoch_) {
  if (s_.vlastnyZapis_++ == 0) s_.db_.SpustaceSuboru(false);
  s_.zapisPoDnoch_ = poDnoch;
}

Store::VlastnyZapis::~VlastnyZapis() {
  s_.zapisPoDnoch_ = poDnochPred_;
  if (--s_.vlastnyZapis_ == 0) s_.db_.SpustaceSuboru(true);
}

Hotovo Store::NastavTriedyKlapiek(const TriedyKlapiek& t) {
  std::lock_guard<std::mutex> zamok(mu_);
  if (db_.Handle() == nullptr) return Zlyhanie("databáza nie je otvorená");
  // Extensions of no department that are not hidden are not stored.
  TriedyKlapiek ciste;
  for (const auto& [ext, tr] : t) {
    if (tr.skryta || !tr.skupina.empty()) ciste.emplace(ext, tr);
  }
  if (triedy_ && triedy_->klapky == ciste) return {};
  auto r = db_.Transakcia([&] { return suhrny::ZapisTriedy(db_, ciste); });
  if (!r) return Zlyhanie(Chyba::Obal("triedy klapiek: " + r.error().text(), r.error()));
  triedy_ = std::make_shared<const suhrny::Triedy>(std::move(ciste));
  return {};
}

Vysledok<std::uint64_t> Store::ZnackaZmien(const Cas& od, const Cas& po) {
  std::lock_guard<std::mutex> zamok(mu_);
  if (db_.Handle() == nullptr) return Zlyhanie("databáza nie je otvorená");
  return zmeny_->Znacka(db_, od, po);
}

Hotovo Store::AktualneSuhrny() {
  if (suhrnyNeplatne_) {
    auto t = db_.Transakcia([&] { return suhrny::PrepocitajVsetko(db_); });
    if (t) suhrnyNeplatne_ = false;
    return t;
  }
  auto zvonku = suhrny::ZmenyZvonku(db_);
  if (!zvonku) return Zlyhanie(zvonku.error());
  if (!*zvonku) return {};
  return db_.Transakcia([&] { return suhrny::PrepocitajZmenene(db_); });
}

Store::CitanieSuhrnov::CitanieSuhrnov(Store& s) : s_(s) {
  // Another writer may commit between any two statements: the check that
  // nothing waits to be counted and the reads it vouches for share one
  // snapshot. What another writer commits meanwhile is listed for the next
  // read.
  if (s_.db_.Handle() == nullptr) return;  // a closed store: its reads fail on their own
  for (int pokus = 0; pokus < 3; ++pokus) {
    if (s_.suhrnyNeplatne_ && !s_.AktualneSuhrny()) break;
    if (!Zacni()) return;
    auto zvonku = suhrny::ZmenyZvonku(s_.db_);
    if (!zvonku) return;
    if (!*zvonku && !s_.suhrnyNeplatne_) {
      aktualne_ = true;
      return;
    }
    Skonci();
    if (!s_.AktualneSuhrny()) break;
  }
  // The totals could not be brought up to date (or other writers keep
  // changing calls): this read counts from the calls themselves.
  (void)Zacni();
}

bool Store::CitanieSuhrnov::Zacni() {
  // Inside a transaction already (none of the store's reads is) it reads in
  // that one.
  if (sqlite3_get_autocommit(s_.db_.Handle()) == 0) return true;
  transakcia_ = s_.db_.Skript("BEGIN").has_value();
  return transakcia_;
}

void Store::CitanieSuhrnov::Skonci() {
  if (!transakcia_) return;
  transakcia_ = false;
  if (!s_.db_.Skript("COMMIT")) (void)s_.db_.Skript("ROLLBACK");
}

// Opens the file for writing and sets up the connection: a file that SQLite
// can only open for reading (its permissions, a read-only mount) is refused,
// since a store that cannot take calls must not look like a working one.
Vysledok<sqlite3*> Store::PripojSa(const std::string& cesta) {
  sqlite3* handle = nullptr;
  // Every use of the connection is under the store's own lock, so SQLite's
  // lock around every call (a month's read makes a million of them) is
  // left out.
  int rc = sqlite3_open_v2(cesta.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string pricina = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return Zlyhanie(Chyba::Obal(fmt::format("databázu {} sa nepodarilo otvoriť: {}", cesta, pricina), Chyba(pricina)));
  }
  if (sqlite3_db_readonly(handle, "main") == 1) {
    sqlite3_close_v2(handle);
    return Zlyhanie("databázu {} nemožno zapisovať (dá sa otvoriť len na čítanie)", cesta);
  }
  Spojenie db(handle);
  auto zle = [&](const Chyba& c) {
    sqlite3_close_v2(handle);
    return Zlyhanie(Chyba::Obal(fmt::format("databáza {}: {}", cesta, c.text()), c));
  };
  if (auto r = Pragmy(db); !r) return zle(r.error());
  if (auto r = dotazy::RegistrujFunkcie(db); !r) return zle(r.error());
  return handle;
}

namespace {

bool OdmietnuteAkoLenNaCitanie(sqlite3* db) {
  return db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == SQLITE_READONLY;
}

}  // namespace

Vysledok<std::unique_ptr<Store>> OpenStore(const std::string& cesta, const PripravaSchemy& podvody) {
  auto handle = Store::PripojSa(cesta);
  if (!handle) return Zlyhanie(handle.error());
  // From here the store owns the handle and closes it on every way out.
  std::unique_ptr<Store> store(new Store(*handle, cesta));
  store->podvody_ = podvody;
  if (auto r = store->PripravSubor(); !r) return Zlyhanie(r.error());
  store->ZapamatajSubor();
  return store;
}

Hotovo Store::PripravSubor() {
  StrazZapisov();
  zmeny_->NoveSpojenie();
  Spojenie& db = db_;
  auto zle = [&](const Chyba& c) { return Zlyhanie(Chyba::Obal(fmt::format("databáza {}: {}", cesta_, c.text()), c)); };

  if (auto r = db.Skript(kZakladnaSchema); !r) return zle(r.error());
  for (const auto& m : kMigracie) {
    if (columnExists(db, "calls", m.stlpec)) continue;
    if (auto r = db.Skript(fmt::format("ALTER TABLE calls ADD COLUMN {} {}", m.stlpec, m.typ)); !r) {
      return zle(r.error());
    }
  }
  if (auto r = db.Skript("CREATE INDEX IF NOT EXISTS idx_calls_linked ON calls(linked_id);"
                         "CREATE INDEX IF NOT EXISTS idx_calls_deleted ON calls(deleted_at);"
                         "CREATE INDEX IF NOT EXISTS idx_calls_trunk ON calls(trunk);");
      !r) {
    return zle(r.error());
  }
  if (podvody_) {
    if (auto r = podvody_(db); !r) return zle(r.error());
  }
  if (auto r = PripravAudit(db); !r) return zle(r.error());
  if (auto r = PripravSuhrny(db); !r) return zle(r.error());
  auto hladanie = hladanie::Priprav(db);
  if (!hladanie) return zle(hladanie.error());
  hladanie_ = *hladanie;
  auto triedy = suhrny::CitajTriedy(db);
  if (!triedy) return zle(triedy.error());
  triedy_ = std::make_shared<const suhrny::Triedy>(std::move(*triedy));

  if (auto r = PripravPrikazy(); !r) return zle(r.error());
  return {};
}

Hotovo Store::PripravPrikazy() {
  VlastnyZapis vlastny(*this, true);
  auto v = db_.Priprav(kVlozHovor);
  if (!v) return Zlyhanie(v.error());
  vloz_ = std::move(*v);
  auto d = db_.Priprav(kDoplnLinked);
  if (!d) return Zlyhanie(d.error());
  doplnLinked_ = std::move(*d);
  if (hladanie_) {
    auto h = db_.Priprav(hladanie::SqlPridaj());
    if (!h) return Zlyhanie(h.error());
    indexuj_ = std::move(*h);
  }
  return {};
}

Hotovo Store::OtvorZnova() {
  auto handle = PripojSa(cesta_);
  if (!handle) return Zlyhanie(handle.error());
  vloz_ = Prikaz();
  doplnLinked_ = Prikaz();
  indexuj_ = Prikaz();
  if (db_.Handle() != nullptr) sqlite3_close_v2(db_.Handle());
  db_ = Spojenie(*handle);
  StrazZapisov();
  zmeny_->NoveSpojenie();
  // The file at the path now may be another one, without the search index.
  auto hladanie = hladanie::Priprav(db_);
  if (!hladanie) return Zlyhanie(hladanie.error());
  hladanie_ = *hladanie;
  if (auto r = PripravPrikazy(); !r) return r;
  znovuOtvorit_ = false;
  return {};
}

Store::~Store() {
  if (!Close()) {
    // A statement someone left open keeps the handle busy; let SQLite close
    // it once that statement is gone instead of leaking it.
    sqlite3_close_v2(db_.Handle());
    db_ = Spojenie();
  }
}

Hotovo Store::Close() {
  std::lock_guard<std::mutex> zamok(mu_);
  if (db_.Handle() == nullptr) return {};
  vloz_ = Prikaz();
  doplnLinked_ = Prikaz();
  indexuj_ = Prikaz();
  db_.ZabudniPrikazy();
  if (sqlite3_close(db_.Handle()) != SQLITE_OK) return Zlyhanie(db_.ChybaDB("zatvorenie databázy"));
  db_ = Spojenie();
  return {};
}

Vysledok<std::string> Store::GetState(const std::string& key) {
  std::lock_guard<std::mutex> zamok(mu_);
  auto p = db_.Priprav("SELECT value FROM state WHERE key=?");
  if (!p) return Zlyhanie(p.error());
  if (auto r = p->Naviaz(1, key); !r) return Zlyhanie(r.error());
  auto k = p->Krok();
  if (!k) return Zlyhanie(k.error());
  if (!*k) return std::string();
  return p->Text(0);
}

Hotovo Store::SetState(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> zamok(mu_);
  auto r = db_.Vykonaj("INSERT INTO state(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                       {key, value});
  if (!r) return Zlyhanie(r.error());
  return {};
}

Vysledok<bool> Store::VlozJeden(const Call& c, suhrny::Vkladanie& suhrn) {
  if (db_.Handle() == nullptr) return Zlyhanie("databáza nie je otvorená");
  // The prepared statements are reused for every call of an import; the
  // texts are bound without copies and live in `c` while the statement runs.
  // Every use resets the statement after it ran.
  std::string start = CasDB(c.Start);
  Prikaz& p = vloz_;
  Hotovo r = p.NaviazOdkazy({c.UniqueID, c.Ext, c.Src, c.Dst, c.Direction, start, c.Duration, c.BillSec, c.Status,
                             c.Cost, c.DstName, c.Operator, c.Trunk, c.LinkedID, std::int64_t{c.Sukromny ? 1 : 0}})
                 .and_then([&] { return p.Vykonaj(); });
  p.Reset();
  if (!r) return Zlyhanie(Chyba::Obal("zápis hovoru: " + r.error().text(), r.error()));
  if (db_.Zmenene() > 0) {
    const std::int64_t id = db_.PoslednyRowid();
    // The leg's search entries commit with it; a leg the index could not
    // take leaves the index to be made anew, and searches read the calls.
    if (hladanie_ && !hladanie::Indexuj(indexuj_, start, id, c)) hladanie_ = hladanie::Zastaraj(db_);
    zmeny_->Zapisana(start);
    if (auto z = suhrn.Pridaj(c, start, id); !z) {
      // The leg is in; its totals are not: they are counted anew before
      // they are read.
      suhrnyNeplatne_ = true;
      return Zlyhanie(Chyba::Obal("zápis hovoru: " + z.error().text(), z.error()));
    }
    return true;
  }

  // A known leg: only a missing linked ID is filled in, never overwritten.
  if (c.LinkedID.empty()) return false;
  Prikaz& d = doplnLinked_;
  d.Reset();
  r = d.NaviazOdkaz(1, c.LinkedID).and_then([&] { return d.NaviazOdkaz(2, c.UniqueID); }).and_then([&] {
    return d.Vykonaj();
  });
  d.Reset();
  if (!r) return Zlyhanie(Chyba::Obal("doplnenie prepojenia hovoru: " + r.error().text(), r.error()));
  if (db_.Zmenene() > 0) {
    suhrnyNeplatne_ = true;  // until the hour of the leg is known
    // A leg whose hour cannot be read may have changed any day's calls.
    auto hodina = db_.Priprav("SELECT " + suhrny::SqlHodiny("calls") + " FROM calls WHERE unique_id = ?");
    if (!hodina) {
      zmeny_->Vsetko();
      return Zlyhanie(Chyba::Obal("doplnenie prepojenia hovoru: " + hodina.error().text(), hodina.error()));
    }
    auto k = hodina->NaviazOdkaz(1, c.UniqueID).and_then([&] { return hodina->Krok(); });
    const std::string h = k && *k ? hodina->Text(0) : std::string();
    zmeny_->ZmenenaHodina(h);
    if (!k) return Zlyhanie(Chyba::Obal("doplnenie prepojenia hovoru: " + k.error().text(), k.error()));
    suhrn.Doplneny(c.LinkedID, h);
    suhrnyNeplatne_ = false;
  }
  return false;
}

Vysledok<bool> Store::InsertCall(const Call& c) {
  std::lock_guard<std::mutex> zamok(mu_);
  if (db_.Handle() == nullptr) return Zlyhanie("databáza nie je otvorená");
  VlastnyZapis vlastny(*this, true);
  // The leg and the totals that count it are one transaction.
  suhrny::Vkladanie suhrn(db_, triedy_.get());
  bool vlozeny = false;
  auto t = db_.Transakcia([&]() -> Hotovo {
    auto r = VlozJeden(c, suhrn);
    if (!r) return Zlyhanie(r.error());
    vlozeny = *r;
    return suhrn.Zapis();
  });
  if (!t) return Zlyhanie(t.error());
  return vlozeny;
}

VysledokVkladania Store::InsertCalls(std::span<const Call> hovory) {
  std::lock_guard<std::mutex> zamok(mu_);
  VysledokVkladania v;
  if (hovory.empty()) return v;
  // Calls written into a file that lost its path would be gone at the next
  // start; they stay with the import instead.
  if (auto m = NaMieste(); !m) {
    v.chyba = m.error();
    return v;
  }
  // The last batch was refused as read-only (the file was replaced, its
  // folder or mount changed under the running program): a new connection
  // sees the file as it is now.
  if (znovuOtvorit_) {
    if (auto r = OtvorZnova(); !r) {
      v.chyba = r.error();
      return v;
    }
  }
  VlastnyZapis vlastny(*this, true);
  CacheDavky cache(db_, hovory.size());
  suhrny::Vkladanie suhrn(db_, triedy_.get(), hovory.size());
  std::optional<Chyba> chybaVlozenia;
  bool zrusena = false;
  // An insert error ends the batch but keeps what went in before it; only a
  // failed BEGIN or COMMIT loses the batch, and then nothing of it is stored.
  auto t = db_.Transakcia([&]() -> Hotovo {
    suhrn.NajdiNove(hovory);
    for (const Call& c : hovory) {
      auto r = VlozJeden(c, suhrn);
      if (!r) {
        chybaVlozenia = r.error();
        if (OdmietnuteAkoLenNaCitanie(db_.Handle())) znovuOtvorit_ = true;
        // A full disk or an I/O error can make SQLite roll the whole
        // transaction back by itself: nothing of the batch is left to
        // commit, and a COMMIT would only say that no transaction is open.
        if (sqlite3_get_autocommit(db_.Handle()) != 0) {
          zrusena = true;
          return Zlyhanie(r.error());
        }
        break;
      }
      if (*r) ++v.hodnota.vlozenych;
      ++v.hodnota.spracovanych;
    }
    // The folder may have gone while the batch was written: then none of it commits.
    if (auto m = NaMieste(); !m) return m;
    // The totals of the legs inserted so far commit with them.
    return suhrn.Zapis();
  });
  if (!t) {
    if (OdmietnuteAkoLenNaCitanie(db_.Handle())) znovuOtvorit_ = true;
    v.hodnota = {};
    v.chyba = zrusena ? *chybaVlozenia : Chyba::Obal("zápis hovorov: " + t.error().text(), t.error());
    return v;
  }
  v.chyba = std::move(chybaVlozenia);
  return v;
}

namespace {

// The selected legs and every leg that shares a non-empty linked ID with
// one of them, whatever its own time or state.
std::string KdeUpravy(const std::string& zdroj, const std::string& podmienka) {
  return "id IN (SELECT id FROM " + zdroj + " " + podmienka +
         ") OR (linked_id <> '' AND linked_id IN (SELECT linked_id FROM " + zdroj + " " + podmienka +
         " AND linked_id <> ''))";
}

// Rows of the id table written by one statement.
constexpr std::size_t kIdNaPrikaz = 500;

}  // namespace

Vysledok<std::int64_t> Store::upravHovory(const CallFilter& f, const std::string& priradenie,
                                          std::vector<HodnotaDB> hodnoty) {
  Podmienka pod = podmienka(f);
  std::string zdroj = dotazy::Zdroj(f);
  std::lock_guard<std::mutex> zamok(mu_);
  VlastnyZapis vlastny(*this);
  const auto limit =
      static_cast<std::size_t>(std::max(1, sqlite3_limit(db_.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
  // The edit and the hour totals of the legs it changes, in one transaction.
  // An edit reaches every leg of a linked call, so the legs of a call keep
  // agreeing on their deleted and private state.
  std::int64_t zmenenych = 0;
  auto zmen = [&](const Podmienka& p) -> Hotovo {
    std::vector<HodnotaDB> vyber = p.argumenty;
    vyber.insert(vyber.end(), p.argumenty.begin(), p.argumenty.end());
    const std::string kde = KdeUpravy(zdroj, p.text);
    std::set<std::string> dni;
    {
      auto d = db_.Priprav("SELECT DISTINCT " + suhrny::SqlHodiny("calls") + " FROM calls WHERE " + kde);
      if (!d) return Zlyhanie(d.error());
      if (auto r = d->NaviazVsetky(vyber); !r) return r;
      for (;;) {
        auto k = d->Krok();
        if (!k) return Zlyhanie(k.error());
        if (!*k) break;
        dni.insert(d->Text(0));
      }
    }
    hodnoty.insert(hodnoty.end(), vyber.begin(), vyber.end());
    auto r = db_.Vykonaj("UPDATE calls SET " + priradenie + " WHERE " + kde, hodnoty);
    if (!r) return Zlyhanie(r.error());
    zmenenych = *r;
    return suhrny::PrepocitajHodiny(db_, dni);
  };
  if (hodnoty.size() + 2 * pod.argumenty.size() <= limit) {
    auto t = db_.Transakcia([&] { return zmen(pod); });
    if (!t) return Zlyhanie(Chyba::Obal("úprava hovorov: " + t.error().text(), t.error()));
    return zmenenych;
  }

  // More ids than one statement may bind (a browser may send every call of
  // a year): they go into a temporary table in chunks, and one UPDATE reads
  // them from there, so each leg is changed and counted once.
  CallFilter bezId = f;
  bezId.IDs.clear();
  Podmienka zvysok = podmienka(bezId);
  if (!f.IDs.empty()) zvysok.text += " AND id IN (SELECT id FROM temp.vybrane_hovory)";
  auto t = db_.Transakcia([&]() -> Hotovo {
    if (auto r = db_.Skript("CREATE TEMP TABLE IF NOT EXISTS vybrane_hovory(id INTEGER PRIMARY KEY);"
                            "DELETE FROM temp.vybrane_hovory;");
        !r) {
      return r;
    }
    const std::size_t davka = std::min(kIdNaPrikaz, limit);
    for (std::size_t od = 0; od < f.IDs.size(); od += davka) {
      const std::size_t n = std::min(davka, f.IDs.size() - od);
      std::string sql = "INSERT OR IGNORE INTO temp.vybrane_hovory(id) VALUES (?)";
      for (std::size_t i = 1; i < n; ++i) sql += ",(?)";
      std::vector<HodnotaDB> idcka(f.IDs.begin() + static_cast<std::ptrdiff_t>(od),
                                   f.IDs.begin() + static_cast<std::ptrdiff_t>(od + n));
      if (auto r = db_.Vykonaj(sql, idcka); !r) return Zlyhanie(r.error());
    }
    if (auto r = zmen(zvysok); !r) return r;
    return db_.Skript("DELETE FROM temp.vybrane_hovory;");
  });
  if (!t) return Zlyhanie(Chyba::Obal("úprava hovorov: " + t.error().text(), t.error()));
  return zmenenych;
}

Vysledok<std::int64_t> Store::ZmazHovory(CallFilter f, const std::string& kto) {
  f.Zmazane = false;
  return upravHovory(f, "deleted_at = ?, deleted_by = ?", {CasDB(Cas::Teraz()), kto});
}

Vysledok<std::int64_t> Store::ObnovHovory(CallFilter f) {
  f.Zmazane = true;
  return upravHovory(f, "deleted_at = NULL, deleted_by = NULL", {});
}

Vysledok<std::int64_t> Store::OznacSukromne(const CallFilter& f, const std::string& kto, bool sukromny) {
  return upravHovory(f, "private = ?, private_by = ?", {std::int64_t{sukromny ? 1 : 0}, kto});
}

Vysledok<std::int64_t> Store::PrepisCisla(const UpravaCisel& uprav) {
  std::lock_guard<std::mutex> zamok(mu_);
  // Numbers are in no total: nothing to keep.
  VlastnyZapis vlastny(*this);
  struct Zmena {
    std::int64_t id;
    std::string src, dst;
  };
  std::vector<Zmena> zmeny;
  {
    auto p = db_.Priprav("SELECT id, direction, COALESCE(trunk,''), src, dst FROM calls");
    if (!p) return Zlyhanie(Chyba::Obal("prepis čísel: " + p.error().text(), p.error()));
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(Chyba::Obal("prepis čísel: " + k.error().text(), k.error()));
      if (!*k) break;
      std::string src = p->Text(3), dst = p->Text(4);
      auto [noveSrc, noveDst] = uprav(p->Text(1), p->Text(2), src, dst);
      if (noveSrc != src || noveDst != dst) zmeny.push_back({p->Cislo(0), std::move(noveSrc), std::move(noveDst)});
    }
  }  // the cursor is closed before anything is written
  if (zmeny.empty()) return 0;
  auto t = db_.Transakcia([&]() -> Hotovo {
    auto u = db_.Priprav("UPDATE calls SET src=?, dst=? WHERE id=?");
    if (!u) return Zlyhanie(u.error());
    // The leg's search entries go with its old numbers and come back with
    // the new ones.
    std::optional<Prikaz> odober, pridaj;
    auto index = [&](std::optional<Prikaz>& p, const std::string& sql, std::int64_t id) -> Hotovo {
      if (!hladanie_) return {};
      auto q = db_.PripravRaz(p, sql);
      if (!q) return Zlyhanie(q.error());
      return (*q)->NaviazCislo(1, id).and_then([&] { return (*q)->Vykonaj(); });
    };
    for (const auto& z : zmeny) {
      u->Reset();
      Hotovo r = index(odober, hladanie::SqlOdober("id = ?1"), z.id)
                     .and_then([&] { return u->NaviazOdkaz(1, z.src); })
                     .and_then([&] { return u->NaviazOdkaz(2, z.dst); })
                     .and_then([&] { return u->NaviazCislo(3, z.id); })
                     .and_then([&] { return u->Vykonaj(); })
                     .and_then([&] { return index(pridaj, hladanie::SqlPridajZCalls("id = ?1"), z.id); });
      if (!r) return r;
    }
    u->Reset();
    return {};
  });
  if (!t) return Zlyhanie(Chyba::Obal("prepis čísel: " + t.error().text(), t.error()));
  return static_cast<std::int64_t>(zmeny.size());
}

Vysledok<ZmazaneStare> Store::ZmazStareHovory(int mesiace) { return ZmazStareHovory(mesiace, Cas::Teraz()); }

Vysledok<ZmazaneStare> Store::ZmazStareHovory(int mesiace, const Cas& teraz) {
  ZmazaneStare v;
  if (mesiace <= 0) return v;
  v.hranica = teraz.Lokalne().PridajMesiace(-mesiace);
  std::lock_guard<std::mutex> zamok(mu_);
  VlastnyZapis vlastny(*this);
  const std::string hranica = CasDB(v.hranica);
  const std::string hodinaHranice = suhrny::HodinaZTextu(hranica);
  auto t = db_.Transakcia([&]() -> Hotovo {
    // The hours whose totals change: the cut-off's own and every hour that
    // keeps a leg of a call losing another (its first leg may go).
    std::set<std::string> dni = {hodinaHranice};
    // Those calls' lists of differing legs are made anew too: a call that
    // loses the legs of an hour must not stay listed by that hour alone.
    std::set<std::string> skratene;
    {
      auto d = db_.Priprav("SELECT DISTINCT " + suhrny::SqlHodiny("z") + ", z.linked_id" +
                           " FROM calls AS c INDEXED BY idx_calls_start CROSS JOIN calls AS z INDEXED BY "
                           "idx_calls_linked WHERE c.start_time < ?1 AND COALESCE(c.linked_id,'')<>'' AND "
                           "z.linked_id = c.linked_id AND NOT (z.start_time < ?1)");
      if (!d) return Zlyhanie(d.error());
      if (auto r = d->Naviaz(1, hranica); !r) return r;
      for (;;) {
        auto k = d->Krok();
        if (!k) return Zlyhanie(k.error());
        if (!*k) break;
        dni.insert(d->Text(0));
        skratene.insert(d->Text(1));
      }
    }
    if (hladanie_) {
      if (auto z = db_.Vykonaj(hladanie::SqlOdober("start_time < ?"), {hranica}); !z) return Zlyhanie(z.error());
    }
    auto r = db_.Vykonaj("DELETE FROM calls WHERE start_time < ?", {hranica});
    if (!r) return Zlyhanie(r.error());
    v.zmazanych = *r;
    if (v.zmazanych == 0) return {};
    if (auto z = db_.Vykonaj("DELETE FROM calls_hodiny WHERE hodina <> '' AND hodina < ?", {hodinaHranice}); !z) {
      return Zlyhanie(z.error());
    }
    if (auto z = db_.Vykonaj("DELETE FROM calls_zmiesane WHERE hodina <> '' AND hodina < ?", {hodinaHranice}); !z) {
      return Zlyhanie(z.error());
    }
    if (auto z = db_.Vykonaj("DELETE FROM calls_triedy WHERE hodina <> '' AND hodina < ?", {hodinaHranice}); !z) {
      return Zlyhanie(z.error());
    }
    if (auto z = db_.Vykonaj("DELETE FROM calls_ceny WHERE hodina <> '' AND hodina < ?", {hodinaHranice}); !z) {
      return Zlyhanie(z.error());
    }
    for (const std::string& linked : skratene) {
      if (auto z = db_.Vykonaj("DELETE FROM calls_zmiesane WHERE linked_id = ?", {linked}); !z)
        return Zlyhanie(z.error());
      if (auto z = suhrny::OznacZmiesany(db_, linked); !z) return z;
    }
    // A leg whose start is not a database time text may have gone too.
    dni.insert("");
    auto ine = db_.Cislo("SELECT EXISTS (SELECT 1 FROM calls_hodiny WHERE hodina = '')");
    if (!ine) return Zlyhanie(ine.error());
    if (*ine == 0) dni.erase("");
    return suhrny::PrepocitajHodiny(db_, dni);
  });
  if (!t) return Zlyhanie(Chyba::Obal("mazanie starých hovorov: " + t.error().text(), t.error()));
  if (v.zmazanych > 0) {
    auto c = db_.Skript("VACUUM");  // compaction is a nicety: its failure changes nothing stored
    (void)c;
  }
  return v;
}

Vysledok<std::vector<TrunkStat>> Store::ListTrunks(const Cas& od) {
  std::lock_guard<std::mutex> zamok(mu_);
  std::vector<TrunkStat> z;
  auto zle = [](const Chyba& c) { return Zlyhanie(Chyba::Obal("zoznam trunkov: " + c.text(), c)); };
  auto p = db_.Priprav(
      "SELECT trunk, SUM(CASE WHEN direction='out' THEN 1 ELSE 0 END), "
      "SUM(CASE WHEN direction='in' THEN 1 ELSE 0 END), MAX(start_time) FROM calls INDEXED BY idx_calls_start "
      "WHERE trunk IS NOT NULL AND trunk<>'' AND deleted_at IS NULL AND start_time >= ? "
      "GROUP BY trunk ORDER BY trunk");
  if (!p) return zle(p.error());
  if (auto r = p->Naviaz(1, CasDB(od)); !r) return zle(r.error());
  for (;;) {
    auto k = p->Krok();
    if (!k) return zle(k.error());
    if (!*k) break;
    TrunkStat t;
    t.Name = p->Text(0);
    t.Out = p->Cislo(1);
    t.In = p->Cislo(2);
    if (auto c = ParsujRFC3339(p->Text(3))) t.LastSeen = c->UTC();
    z.push_back(std::move(t));
  }
  return z;
}

std::vector<std::string> Store::prvyStlpec(const std::string& dotaz) {
  std::lock_guard<std::mutex> zamok(mu_);
  std::vector<std::string> v;
  auto p = db_.Priprav(dotaz);
  if (!p) return {};
  for (;;) {
    auto k = p->Krok();
    if (!k) return {};
    if (!*k) break;
    v.push_back(p->Text(0));
  }
  return v;
}

// The distinct values are found by one index seek per value, each the
// least value above the one before, so the page's status block asked every
// 20 s costs as many steps as there are extensions or trunks, not calls.
std::vector<std::string> Store::Trunks() {
  return prvyStlpec(
      "WITH RECURSIVE t(v) AS ("
      "SELECT (SELECT trunk FROM calls INDEXED BY idx_calls_trunk WHERE trunk > '' ORDER BY trunk LIMIT 1) "
      "UNION ALL SELECT (SELECT trunk FROM calls INDEXED BY idx_calls_trunk WHERE trunk > t.v ORDER BY trunk LIMIT 1) "
      "FROM t WHERE t.v IS NOT NULL) SELECT v FROM t WHERE v IS NOT NULL");
}

std::vector<std::string> Store::Extensions() {
  return prvyStlpec(
      "WITH RECURSIVE k(v) AS ("
      "SELECT (SELECT ext FROM calls INDEXED BY idx_calls_ext WHERE ext > '' AND deleted_at IS NULL ORDER BY ext LIMIT "
      "1) "
      "UNION ALL SELECT (SELECT ext FROM calls INDEXED BY idx_calls_ext WHERE ext > k.v AND deleted_at IS NULL "
      "ORDER BY ext LIMIT 1) FROM k WHERE k.v IS NOT NULL) SELECT v FROM k WHERE v IS NOT NULL");
}

}  // namespace brevlin
