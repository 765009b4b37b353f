// Whether the store's file is still where the program keeps it, and the
// move to a database put back at its path.
#include <sqlite3.h>

#include <cerrno>

#include "store/store.h"
#include "store/suhrny.h"

namespace brevlin {

namespace {

std::string Sekundy(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

bool SaZmenila(const TotoznostSuboru& a, const TotoznostSuboru& b) {
  return !a.TenIstySubor(b) || a.velkost != b.velkost || a.zmenenyNs != b.zmenenyNs;
}

// Whether the file is a Brevlin database, read without writing a byte: an
// empty file would be an empty database to SQLite, and a store begun in it
// would hide that the calls are elsewhere.
Hotovo JeDatabazaBrevlinu(const std::string& cesta) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(cesta.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::int64_t tabuliek = 0;
  std::string pricina;
  if (rc == SQLITE_OK) {
    Spojenie s(db);
    auto n = s.Cislo("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('calls', 'state')");
    if (n) {
      tabuliek = *n;
    } else {
      pricina = n.error().text();
    }
  } else {
    pricina = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  }
  sqlite3_close_v2(db);
  if (tabuliek == 2) return {};
  if (pricina.empty()) pricina = "nemá tabuľky hovorov";
  return Zlyhanie(
      "na mieste databázy {} je súbor, ktorý nie je databázou Brevlinu ({}): nové hovory sa neukladajú, "
      "kým sa nevráti jej priečinok (napríklad zo zálohy)",
      cesta, pricina);
}

}  // namespace

void Store::NastavUsadenie(std::chrono::steady_clock::duration d) {
  std::lock_guard<std::mutex> zamok(mu_);
  usadenie_ = d;
}

void Store::ZapamatajSubor() {
  auto t = TotoznostCesty(cesta_);
  if (t) {
    subor_ = *t;
  } else {
    subor_.reset();
  }
}

Hotovo Store::NaMieste() {
  if (!subor_) {
    ZapamatajSubor();
    return {};
  }
  auto t = TotoznostCesty(cesta_);
  if (t && t->TenIstySubor(*subor_)) return {};
  mimoMiesta_ = true;
  if (!t && !t.error().Je(ENOENT)) {
    return Zlyhanie(Chyba::Obal(fmt::format("databázu {} nemožno overiť: {}", cesta_, t.error().text()), t.error()));
  }
  if (!t) {
    return Zlyhanie(
        "databáza {} už nie je na svojom mieste (priečinok s údajmi bol zmazaný alebo premenovaný): nové hovory sa "
        "neukladajú, kým sa priečinok nevráti (napríklad zo zálohy)",
        cesta_);
  }
  return Zlyhanie("na mieste databázy {} je iný súbor: nové hovory sa neukladajú, kým sa neoverí", cesta_);
}

Vysledok<Store::Miesto> Store::OverMiesto(std::chrono::steady_clock::time_point teraz) {
  std::lock_guard<std::mutex> zamok(mu_);
  if (db_.Handle() == nullptr) return Zlyhanie("databáza nie je otvorená");
  const bool bolMimo = mimoMiesta_;
  auto h = NaMieste();
  if (h) {
    nahrada_.reset();
    if (!bolMimo) return Miesto::kNaMieste;
    mimoMiesta_ = false;
    return Miesto::kVrateny;
  }
  auto t = TotoznostCesty(cesta_);
  if (!t) {
    nahrada_.reset();
    return Zlyhanie(h.error());
  }
  // Another file: taken once it has stayed as it is for the settling time,
  // measured from when it was first seen so.
  if (!nahrada_ || SaZmenila(nahrada_->t, *t)) nahrada_ = Nahrada{*t, teraz};
  if (teraz - nahrada_->od < usadenie_) {
    return Zlyhanie(
        "na mieste databázy {} je iný súbor: použije sa, keď sa {} s nezmení; dovtedy sa nové hovory "
        "neukladajú",
        cesta_, Sekundy(usadenie_));
  }
  if (auto r = PrejdiNaNovy(); !r) return Zlyhanie(r.error());
  return Miesto::kNahradeny;
}

Hotovo Store::PrejdiNaNovy() {
  if (auto r = JeDatabazaBrevlinu(cesta_); !r) return r;
  auto handle = PripojSa(cesta_);
  if (!handle) return Zlyhanie(handle.error());
  // The old connection stays until the new one is ready: should the new
  // file fail, the store keeps what it had.
  Spojenie stare = db_;
  Prikaz stareVloz = std::move(vloz_), stareDopln = std::move(doplnLinked_);
  auto stareTriedy = triedy_;
  db_ = Spojenie(*handle);
  if (auto r = PripravSubor(); !r) {
    vloz_ = Prikaz();
    doplnLinked_ = Prikaz();
    sqlite3_close_v2(db_.Handle());
    db_ = stare;
    vloz_ = std::move(stareVloz);
    doplnLinked_ = std::move(stareDopln);
    triedy_ = stareTriedy;
    zmeny_->NoveSpojenie();
    return Zlyhanie(
        Chyba::Obal(fmt::format("databázu na mieste {} nemožno použiť: {}", cesta_, r.error().text()), r.error()));
  }
  stareVloz = Prikaz();
  stareDopln = Prikaz();
  // Statements someone still holds keep the old connection until they go.
  // SQLite neither checkpoints nor deletes the write-ahead log by its name
  // when it closes a file that has moved, so the new file's stays whole.
  sqlite3_close_v2(stare.Handle());
  ZapamatajSubor();
  mimoMiesta_ = false;
  nahrada_.reset();
  znovuOtvorit_ = false;
  suhrnyNeplatne_ = false;
  return {};
}

}  // namespace brevlin
