#include "store/sqlite.h"

#include <sqlite3.h>

#include <limits>
#include <map>
#include <optional>

namespace brevlin {

HodnotaDB HodnotaCasu(const Cas& c) {
  auto t = casDoDB(c);
  if (!t) return std::monostate{};
  return *t;
}

Prikaz::Prikaz(Prikaz&& o) noexcept : db_(o.db_), st_(o.st_) {
  o.db_ = nullptr;
  o.st_ = nullptr;
}

Prikaz& Prikaz::operator=(Prikaz&& o) noexcept {
  if (this != &o) {
    if (st_ != nullptr) sqlite3_finalize(st_);
    db_ = o.db_;
    st_ = o.st_;
    o.db_ = nullptr;
    o.st_ = nullptr;
  }
  return *this;
}

Prikaz::~Prikaz() {
  if (st_ != nullptr) sqlite3_finalize(st_);
}

Chyba Prikaz::ChybaDB(std::string_view co) const { return Spojenie(db_).ChybaDB(co); }

Hotovo Prikaz::Naviaz(int i, const HodnotaDB& v) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(v)) {
    rc = sqlite3_bind_null(st_, i);
  } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(st_, i, *n);
  } else if (const auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(st_, i, *d);
  } else {
    const auto& s = std::get<std::string>(v);
    rc = sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) return Zlyhanie(ChybaDB("naviazanie hodnoty"));
  return {};
}

Hotovo Prikaz::NaviazOdkaz(int i, std::string_view s) {
  if (sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
    return Zlyhanie(ChybaDB("naviazanie hodnoty"));
  }
  return {};
}

Hotovo Prikaz::NaviazCislo(int i, std::int64_t n) {
  if (sqlite3_bind_int64(st_, i, n) != SQLITE_OK) return Zlyhanie(ChybaDB("naviazanie hodnoty"));
  return {};
}

Hotovo Prikaz::NaviazRealne(int i, double d) {
  if (sqlite3_bind_double(st_, i, d) != SQLITE_OK) return Zlyhanie(ChybaDB("naviazanie hodnoty"));
  return {};
}

Hotovo Prikaz::NaviazOdkazy(std::initializer_list<Odkaz> hodnoty) {
  int i = 0;
  for (const Odkaz& h : hodnoty) {
    ++i;
    int rc = SQLITE_OK;
    if (const auto* t = std::get_if<std::string_view>(&h)) {
      rc = sqlite3_bind_text64(st_, i, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else if (const auto* n = std::get_if<std::int64_t>(&h)) {
      rc = sqlite3_bind_int64(st_, i, *n);
    } else {
      rc = sqlite3_bind_double(st_, i, std::get<double>(h));
    }
    if (rc != SQLITE_OK) return Zlyhanie(ChybaDB("naviazanie hodnoty"));
  }
  return {};
}

Hotovo Prikaz::NaviazVsetky(const std::vector<HodnotaDB>& hodnoty) {
  if (static_cast<int>(hodnoty.size()) != sqlite3_bind_parameter_count(st_)) {
    return Zlyhanie("naviazanie hodnot: príkaz má {} zástupných znakov, hodnôt je {}",
                    sqlite3_bind_parameter_count(st_), hodnoty.size());
  }
  for (std::size_t i = 0; i < hodnoty.size(); ++i) {
    if (auto r = Naviaz(static_cast<int>(i + 1), hodnoty[i]); !r) return r;
  }
  return {};
}

Vysledok<bool> Prikaz::Krok() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Zlyhanie(ChybaDB("príkaz databázy"));
}

Hotovo Prikaz::Vykonaj() {
  for (;;) {
    auto k = Krok();
    if (!k) return Zlyhanie(k.error());
    if (!*k) return {};
  }
}

void Prikaz::Reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

std::string Prikaz::Text(int s) const {
  const unsigned char* t = sqlite3_column_text(st_, s);
  if (t == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st_, s)));
}

std::string_view Prikaz::Pohlad(int s) const {
  const unsigned char* t = sqlite3_column_text(st_, s);
  if (t == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st_, s)));
}

std::optional<std::string> Prikaz::TextAleboNull(int s) const {
  if (sqlite3_column_type(st_, s) == SQLITE_NULL) return std::nullopt;
  return Text(s);
}

std::int64_t Prikaz::Cislo(int s) const { return sqlite3_column_int64(st_, s); }
double Prikaz::Realne(int s) const { return sqlite3_column_double(st_, s); }
bool Prikaz::JeNull(int s) const { return sqlite3_column_type(st_, s) == SQLITE_NULL; }
int Prikaz::Typ(int s) const { return sqlite3_column_type(st_, s); }
int Prikaz::PocetStlpcov() const { return sqlite3_column_count(st_); }

Chyba Spojenie::ChybaDB(std::string_view co) const {
  std::string pricina = db_ != nullptr ? sqlite3_errmsg(db_) : "databáza nie je otvorená";
  return Chyba::Obal(fmt::format("{}: {}", co, pricina), Chyba(pricina));
}

Vysledok<Prikaz> Spojenie::Priprav(std::string_view sql) {
  if (db_ == nullptr) return Zlyhanie("databáza nie je otvorená");
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Zlyhanie("príkaz databázy je príliš dlhý");
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    if (st != nullptr) sqlite3_finalize(st);
    return Zlyhanie(ChybaDB("príprava príkazu databázy"));
  }
  return Prikaz(db_, st);
}

Vysledok<Prikaz*> Spojenie::PripravRaz(std::optional<Prikaz>& p, std::string_view sql) {
  if (!p) {
    auto q = Priprav(sql);
    if (!q) return Zlyhanie(q.error());
    p = std::move(*q);
  }
  p->Reset();
  return &*p;
}

Hotovo Spojenie::Skript(const std::string& sql) {
  if (db_ == nullptr) return Zlyhanie("databáza nie je otvorená");
  char* chyba = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &chyba);
  if (rc != SQLITE_OK) {
    std::string pricina = chyba != nullptr ? chyba : sqlite3_errstr(rc);
    sqlite3_free(chyba);
    return Zlyhanie(Chyba::Obal("príkaz databázy: " + pricina, Chyba(pricina)));
  }
  return {};
}

Vysledok<std::int64_t> Spojenie::Vykonaj(std::string_view sql, const std::vector<HodnotaDB>& hodnoty) {
  auto p = Priprav(sql);
  if (!p) return Zlyhanie(p.error());
  if (auto r = p->NaviazVsetky(hodnoty); !r) return Zlyhanie(r.error());
  if (auto r = p->Vykonaj(); !r) return Zlyhanie(r.error());
  return Zmenene();
}

struct Spojenie::DrzanePrikazy {
  // Enough for every text the reads ask; a text built with values in it
  // cannot fill memory: past the bound all are dropped and kept anew.
  static constexpr std::size_t kNajviac = 64;
  std::map<std::string, Prikaz, std::less<>> prikazy;
};

Vysledok<std::int64_t> Spojenie::Cislo(std::string_view sql, const std::vector<HodnotaDB>& hodnoty) {
  Prikaz* p = nullptr;
  std::optional<Prikaz> jednorazovy;
  if (drzane_) {
    auto it = drzane_->prikazy.find(sql);
    if (it != drzane_->prikazy.end()) p = &it->second;
  }
  if (p == nullptr) {
    auto q = Priprav(sql);
    if (!q) return Zlyhanie(q.error());
    if (sqlite3_stmt_readonly(q->st_) != 0) {
      if (!drzane_) drzane_ = std::make_shared<DrzanePrikazy>();
      if (drzane_->prikazy.size() >= DrzanePrikazy::kNajviac) drzane_->prikazy.clear();
      p = &drzane_->prikazy.insert_or_assign(std::string(sql), std::move(*q)).first->second;
    } else {
      jednorazovy = std::move(*q);
      p = &*jednorazovy;
    }
  }
  // Reset whatever the way out: a statement kept in the middle of its rows
  // would hold the file's read lock.
  struct Potom {
    Prikaz* p;
    ~Potom() { p->Reset(); }
  } potom{p};
  if (auto r = p->NaviazVsetky(hodnoty); !r) return Zlyhanie(r.error());
  auto k = p->Krok();
  if (!k) return Zlyhanie(k.error());
  return *k ? p->Cislo(0) : 0;
}

std::int64_t Spojenie::Zmenene() const { return sqlite3_changes64(db_); }
std::int64_t Spojenie::PoslednyRowid() const { return sqlite3_last_insert_rowid(db_); }

void Spojenie::SpustaceSuboru(bool zapnute) {
  // Fails only for an unknown option, and this one is known to every
  // SQLite since 3.12.
  if (db_ != nullptr) (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, zapnute ? 1 : 0, nullptr);
}

void Spojenie::Rollback() {
  // An error may already have ended the transaction (SQLite rolls back by
  // itself on some errors); then there is nothing to undo.
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace brevlin
