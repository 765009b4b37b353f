#include "core/import.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/pri_konci.h"
#include "base/retazce.h"
#include "core/log.h"

namespace brevlin {

namespace {

// Asterisk writes a record when the call ends, stamped with the call's
// start, so a long call reaches the table after shorter ones that started
// later; and when the clocks go back in autumn, the repeated hour's records
// carry local times that were already read. A pull source is therefore
// always read this far back from the newest start already stored (or from
// now, should that lie ahead): every record written within these hours after
// its start is found, also one written while the program was down or the PBX
// out of reach, and known calls cost only a lookup.
constexpr std::int64_t kSpatneOknoSekund = 6 * 3600;
// A PBX clock far ahead must not push the next fetch past calls still to come.
constexpr std::int64_t kNajviacDopreduSekund = 86400;
// Where the next fetch goes on after one that stopped at the source's row
// limit; empty once a fetch delivered everything.
constexpr const char* kPokracovanie = "import_pokracovanie";

Cas ZaciatokImportu(Store& store, const Config& cfg, const Cas& teraz) {
  // After a capped fetch the rest follows first, wherever it lies: going
  // back to the window would fetch the same capped rows again for ever.
  if (auto p = ParsujRFC3339(store.GetState(kPokracovanie).value_or(""))) return *p;
  // A mark that cannot be read fetches the whole window again; duplicates cost only a lookup.
  if (auto posledny = ParsujRFC3339(store.GetState("last_import").value_or(""))) {
    const Cas od = *posledny < teraz ? posledny->Lokalne() : teraz.Lokalne();
    return od.PridajSekundy(-kSpatneOknoSekund);
  }
  int mesiace = cfg.ImportMonths > 0 ? cfg.ImportMonths : 3;
  return teraz.Lokalne().PridajMesiace(-mesiace);
}

// The start of the fetch after a capped one whose newest call started at
// `najnovsi`: just before it, so that records of the same second beyond the
// cap come too; the newest call itself when that would not move on (a whole
// fetch of one second).
Cas Pokracovanie(const Cas& since, const Cas& najnovsi) {
  Cas tesnePred = najnovsi.PridajSekundy(-1);
  return tesnePred > since ? tesnePred : najnovsi;
}

// Batches a reading task may have ready beside the one being stored and the
// one it is reading: a source faster than the store never piles a whole
// history up in memory.
constexpr std::size_t kDavokVopred = 1;

// A batch ready to store, with the newest start delivered up to its end.
struct PripravenaDavka {
  std::vector<Call> hovory;
  Cas najnovsi;
};

// Hands the batches of a fetch from the task that reads them to the import
// that stores them.
class FrontaDavok {
public:
  // Waits while the queue is full; an error once the import takes no more.
  Hotovo Vloz(PripravenaDavka&& davka) {
    std::unique_lock z(mu_);
    volno_.wait(z, [&] { return zastavena_ || davky_.size() < kDavokVopred; });
    if (zastavena_) return Zlyhanie("import dalsie hovory neprijima");
    davky_.push_back(std::move(davka));
    pribudla_.notify_one();
    return {};
  }
  // The fetch has ended.
  void Koniec() {
    std::lock_guard z(mu_);
    koniec_ = true;
    pribudla_.notify_one();
  }
  // The next batch; none once the fetch ended and every batch was taken.
  std::optional<PripravenaDavka> Vezmi() {
    std::unique_lock z(mu_);
    pribudla_.wait(z, [&] { return koniec_ || !davky_.empty(); });
    if (davky_.empty()) return std::nullopt;
    PripravenaDavka d = std::move(davky_.front());
    davky_.pop_front();
    volno_.notify_one();
    return d;
  }
  // The import takes no more: the waiting reader is let go, what waits is dropped.
  void Zastav() {
    std::lock_guard z(mu_);
    zastavena_ = true;
    davky_.clear();
    volno_.notify_all();
  }

private:
  std::mutex mu_;
  std::condition_variable volno_, pribudla_;
  std::deque<PripravenaDavka> davky_;
  bool koniec_ = false;
  bool zastavena_ = false;
};

}  // namespace

void oznacSukromnyPodlaPredvolby(Call& c, std::string_view predvolba) {
  if (predvolba.empty() || c.Direction != kOdchadzajuci || !ZacinaNa(c.Dst, predvolba)) return;
  std::string_view zvysok = std::string_view(c.Dst).substr(predvolba.size());
  if (zvysok.size() < 6 || !SamCislice(zvysok)) return;
  c.Dst = std::string(zvysok);
  c.Sukromny = true;
}

bool PripravHovor(Call& c, const Tarifikacia* rating, const Config& cfg, const TestLinkyPomoci* sukromie) {
  // A PBX that writes a negative time (a clock step during the call, a
  // broken record) must not give the call a negative price or lower a sum.
  if (c.Duration < 0) c.Duration = 0;
  if (c.BillSec < 0) c.BillSec = 0;
  // Nor may a length no call can have be priced or counted by the fraud
  // rules: the call is kept, without its seconds.
  if (c.Duration > kNajdlhsieTrvanie || c.BillSec > kNajdlhsieTrvanie) {
    Loguj("Hovor {} ({}): trvanie {} s (hovor {} s) je dlhsie ako 7 dni - zapisuje sa s 0 s", c.UniqueID,
          FormatujLog(c.Start), c.Duration, c.BillSec);
    c.Duration = 0;
    c.BillSec = 0;
  }
  oznacSukromnyPodlaPredvolby(c, cfg.PrivatePrefix);
  if (rating != nullptr) rating->Normalizuj(c.Direction, c.Trunk, c.Src, c.Dst);
  if (sukromie != nullptr && sukromie->LinkaPomoci(c, rating)) return false;
  if (rating != nullptr && c.Direction == kOdchadzajuci && c.Status == kPrijaty) {
    Ocenenie o = rating->Rate(c.Trunk, c.Dst, c.BillSec);
    c.DstName = std::move(o.Name);
    c.Operator = std::move(o.Operator);
    c.Cost = o.Cost;
  }
  return true;
}

namespace {

// One run of ImportCalls: what it has delivered, dropped and stored so far.
class BehImportu {
public:
  BehImportu(Store& store, const Tarifikacia* rating, const Config& cfg, const TestLinkyPomoci* sukromie,
             std::vector<Call>* nevlozene, const Cas& teraz)
      : store_(store),
        rating_(rating),
        cfg_(cfg),
        sukromie_(sukromie),
        nevlozene_(nevlozene),
        since_(ZaciatokImportu(store, cfg, teraz)),
        horna_(teraz.PridajSekundy(kNajviacDopreduSekund)),
        najnovsi_(since_),
        najnovsiDodany_(since_) {}

  // Calls kept back by an earlier insert error go first; false when they
  // failed again.
  bool VlozNevlozene() {
    if (nevlozene_ == nullptr || nevlozene_->empty()) return true;
    VysledokVkladania r = store_.InsertCalls(*nevlozene_);
    v_.hodnota.vlozenych += static_cast<int>(r.hodnota.vlozenych);
    if (r.chyba) {
      nevlozene_->erase(nevlozene_->begin(), nevlozene_->begin() + static_cast<std::ptrdiff_t>(r.hodnota.spracovanych));
      v_.chyba = r.chyba;
      return false;
    }
    for (const Call& c : *nevlozene_) Zapocitaj(c);
    nevlozene_->clear();
    return true;
  }

  // The next batch is read and prepared by a task of its own while the
  // last one is written; until that task has ended only it touches what
  // Priprav counts.
  void CitajPoDavkach(ZberPoDavkach& poDavkach) {
    FrontaDavok fronta;
    std::thread citac([&] {
      Hotovo h = poDavkach.FetchPoDavkach(since_, [&](std::vector<Call>&& d) {
        Cas najnovsiDoNej = Priprav(d);
        return fronta.Vloz({std::move(d), najnovsiDoNej});
      });
      if (!h) chybaCitania_ = h.error();
      fronta.Koniec();
    });
    PriKonci koniec([&] {
      fronta.Zastav();
      citac.join();
    });
    while (auto davka = fronta.Vezmi()) {
      if (!Uloz(davka->hovory, davka->najnovsi)) break;
    }
  }

  // A first import's fetch is the largest allocation of the program and
  // is not made twice.
  void CitajNaraz(Collector& col) {
    auto hovory = col.Fetch(since_);
    if (!hovory) {
      chybaCitania_ = hovory.error();
    } else {
      Cas najnovsiDoNej = Priprav(*hovory);
      Uloz(*hovory, najnovsiDoNej);
    }
  }

  // The run's result, with the marks of where the next fetch starts.
  VysledokImportu Dokonci(const Collector& col) {
    if (v_.chyba || chybaCitania_) {
      // The reader's error after a refused insert only says that it was stopped.
      if (!v_.chyba) v_.chyba = chybaCitania_;
      // What was stored stays; the next fetch goes on after the batches stored
      // whole instead of reading them again, and never past a call not stored.
      if (spracovaneDo_) {
        if (Cas p = spracovaneDo_->PridajSekundy(-1); p > since_) {
          (void)store_.SetState(kPokracovanie, FormatujRFC3339(p));
        }
      }
      return std::move(v_);
    }

    v_.hodnota.orezany = col.PoslednyOrezany();
    v_.hodnota.od = since_;
    v_.hodnota.dosiahnute = najnovsiDodany_;
    const std::optional<Cas> pokracovanie =
        v_.hodnota.orezany ? std::optional<Cas>(Pokracovanie(since_, najnovsiDodany_)) : std::nullopt;
    v_.hodnota.pokracujeHned = pokracovanie && *pokracovanie > since_;

    if (zahodenych_ > 0) {
      Loguj("Linky pomoci: {} hovorov sa nezapisalo (nastavenie sukromie.linky_pomoci)", zahodenych_);
    }
    // "last_import" is the newest start seen and never moves back: the fetch
    // may reach hours behind it, and calls found there are no reason to read
    // further back next time.
    auto stary = ParsujRFC3339(store_.GetState("last_import").value_or(""));
    if (stary ? najnovsi_ > *stary : (v_.hodnota.vlozenych > 0 || zahodenych_ > 0 || posunuty_)) {
      (void)store_.SetState("last_import", FormatujRFC3339(posunuty_ ? najnovsi_ : najnovsi_.Lokalne()));
    }
    if (pokracovanie) {
      (void)store_.SetState(kPokracovanie, FormatujRFC3339(*pokracovanie));
    } else if (!store_.GetState(kPokracovanie).value_or("").empty()) {
      (void)store_.SetState(kPokracovanie, "");
    }
    return std::move(v_);
  }

  // The result so far, for a run that stops early.
  VysledokImportu Odovzdaj() { return std::move(v_); }

private:
  void Zapocitaj(const Call& c) {
    if (c.Start > najnovsi_ && c.Start <= horna_) {
      najnovsi_ = c.Start;
      posunuty_ = true;
    }
  }

  // Each batch is prepared in place, the dropped calls closed up; it gives
  // the newest start delivered so far.
  Cas Priprav(std::vector<Call>& davka) {
    std::size_t ponechanych = 0;
    for (Call& c : davka) {
      Zapocitaj(c);
      if (c.Start > najnovsiDodany_) najnovsiDodany_ = c.Start;
      if (!PripravHovor(c, rating_, cfg_, sukromie_)) {
        ++zahodenych_;
        continue;
      }
      if (&c != &davka[ponechanych]) davka[ponechanych] = std::move(c);
      ++ponechanych;
    }
    davka.erase(davka.begin() + static_cast<std::ptrdiff_t>(ponechanych), davka.end());
    return najnovsiDodany_;
  }

  // Then it is stored in its own transaction; on an insert error the rest
  // of it is kept back.
  bool Uloz(std::vector<Call>& davka, const Cas& najnovsiDoNej) {
    VysledokVkladania r;
    if (!davka.empty()) r = store_.InsertCalls(davka);
    v_.hodnota.vlozenych += static_cast<int>(r.hodnota.vlozenych);
    if (r.chyba) {
      if (nevlozene_ != nullptr) {
        nevlozene_->assign(std::make_move_iterator(davka.begin() + static_cast<std::ptrdiff_t>(r.hodnota.spracovanych)),
                           std::make_move_iterator(davka.end()));
      }
      v_.chyba = r.chyba;
      return false;
    }
    spracovaneDo_ = najnovsiDoNej;
    return true;
  }

  Store& store_;
  const Tarifikacia* rating_;
  const Config& cfg_;
  const TestLinkyPomoci* sukromie_;
  std::vector<Call>* nevlozene_;
  VysledokImportu v_;
  const Cas since_;
  const Cas horna_;
  Cas najnovsi_;
  bool posunuty_ = false;
  Cas najnovsiDodany_;
  int zahodenych_ = 0;
  std::optional<Cas> spracovaneDo_;  // the newest start of the batches stored whole
  std::optional<Chyba> chybaCitania_;
};

}  // namespace

namespace {

// Whether the files written are still where they belong; false when the
// store's is not, with its error in `v`.
bool SuboryNaMieste(Store& store, VysledokImportu& v) {
  logovanie::OverCiel();
  auto m = store.OverMiesto();
  if (!m) {
    v.hodnota.bezUlozenia = true;
    v.chyba = m.error();
    return false;
  }
  if (*m == Store::Miesto::kVrateny) {
    Loguj("Databaza {} je znova na svojom mieste - hovory sa opat ukladaju", store.Cesta());
  } else if (*m == Store::Miesto::kNahradeny) {
    Loguj(
        "Na mieste databazy {} je ina databaza Brevlinu (napriklad obnovena zo zalohy) - hovory sa odteraz "
        "ukladaju do nej",
        store.Cesta());
  }
  return true;
}

}  // namespace

VysledokImportu ImportCalls(Store& store, Collector& col, const Tarifikacia* rating, const Config& cfg,
                            const TestLinkyPomoci* sukromie, std::vector<Call>* nevlozene, const Cas& teraz) {
  if (VysledokImportu v; !SuboryNaMieste(store, v)) return v;
  BehImportu beh(store, rating, cfg, sukromie, nevlozene, teraz);
  if (!beh.VlozNevlozene()) return beh.Odovzdaj();
  if (auto* poDavkach = dynamic_cast<ZberPoDavkach*>(&col)) {
    beh.CitajPoDavkach(*poDavkach);
  } else {
    beh.CitajNaraz(col);
  }
  return beh.Dokonci(col);
}

void DorovnajCisla(Store& store, const Tarifikacia* rating, const Cas& teraz) {
  // Without a rating there is no plan to normalise to; the next start tries.
  if (rating == nullptr || !store.GetState("normalizacia_cisel").value_or("").empty()) return;
  auto zmenenych = store.PrepisCisla([&](const std::string& smer, const std::string& trunk, const std::string& src,
                                         const std::string& dst) -> std::pair<std::string, std::string> {
    std::pair<std::string, std::string> cisla{src, dst};
    rating->Normalizuj(smer, trunk, cisla.first, cisla.second);
    return cisla;
  });
  if (!zmenenych) {
    Loguj("Zjednotenie tvaru cisel zlyhalo: {}", zmenenych.error());
    return;
  }
  (void)store.SetState("normalizacia_cisel", FormatujRFC3339(teraz.Lokalne()));
  if (*zmenenych > 0) Loguj("Zjednoteny tvar cisla u {} starsich hovorov (napr. +421903... -> 0903...)", *zmenenych);
}

}  // namespace brevlin
