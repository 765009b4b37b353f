#pragma once
// The call store: the one SQLite database of the program (`brevlin.db`),
// with every call leg (`calls`), the progress markers (`state`) and the
// settings-change audit log (`audit`). The fraud guard keeps its tables in
// the same file and prepares them through the hook given to OpenStore.
//
// One connection serves the whole process, behind the store's mutex: every
// operation waits until the connection is free and runs to its end, so no
// cursor stays open between two calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "base/subory.h"
#include "store/audit.h"
#include "store/hovor.h"
#include "store/hovor_rozuctovania.h"
#include "store/pocty_hladani.h"
#include "store/sqlite.h"
#include "store/triedy_klapiek.h"
#include "store/zmeny.h"

namespace brevlin {

namespace suhrny {
class Vkladanie;
struct Triedy;
}  // namespace suhrny

// The query on calls. The range [From, To) is always part of it.
struct CallFilter {
  Cas From;
  Cas To;
  std::string Ext;                      // when non-empty: this extension
  std::string Direction;                // when non-empty: this direction
  std::string Trunk;                    // when non-empty: this trunk
  std::string Search;                   // when non-empty: in dst, src or dst_name (LIKE, wildcards live)
  std::int64_t Limit = 0;               // page size; 0 or less means 200
  std::int64_t Offset = 0;              // rows (or groups) skipped before the page
  bool Zoskupit = false;                // merge the legs of one call into one row
  bool ZoskupitPrepojene = false;       // with Zoskupit: every linked leg, not only incoming
  std::string LinkedID;                 // when non-empty: legs of this call
  bool Zmazane = false;                 // false: legs not deleted; true: only soft-deleted legs
  std::string Sukromne;                 // "1": only private, "0": only not private, else either
  std::vector<std::string> Klapky;      // when non-empty: ext is one of them
  std::vector<std::string> BezKlapiek;  // when non-empty: ext is none of them
  std::vector<std::int64_t> IDs;        // when non-empty: id is one of them
};

// The filter as one SQL condition ("WHERE start_time >= ? AND start_time < ?
// AND ...") and its values in placeholder order. Only fixed fragments go into
// the text; every value from the filter is bound.
struct Podmienka {
  std::string text;
  std::vector<HodnotaDB> argumenty;
  // Where the search index narrows a page (store/hladanie.h): the FROM of
  // its statements, whose values lead `argumenty`, and the order of its
  // rows newest first; empty for the filter's own index.
  std::string zdroj;
  std::string poradie;
};
Podmienka podmienka(const CallFilter& f);

// n placeholders separated by commas; "NULL" for n of 0 or less.
std::string zastupneZnaky(int n);

// Per-trunk use since a time.
struct TrunkStat {
  std::string Name;
  std::int64_t Out = 0;
  std::int64_t In = 0;
  Cas LastSeen;  // UTC; zero when unreadable
};

// Takes the calls of one allocation while the store reads them, one by one
// in the order the allocation walks them. The call and its texts are valid
// only during Pridaj. Neither method may call back into the store.
class OdberRozuctovania {
public:
  virtual ~OdberRozuctovania() = default;
  // Before the first call, and again when the read starts over from the
  // beginning (what was added before counts no more).
  virtual void Zacni() = 0;
  virtual void Pridaj(const HovorRozuctovania& c) = 0;
};

// One allocation of a shared read: the calls of [From, To) grouped as
// Zoskupit and ZoskupitPrepojene say, for `odber`.
struct CastRozuctovania {
  Cas From;
  Cas To;
  bool Zoskupit = false;
  bool ZoskupitPrepojene = false;
  OdberRozuctovania* odber = nullptr;
};

// One page of calls, newest first; `spolu` counts every matching row (or
// group) regardless of Limit and Offset.
template <class Hovor> struct StranaZaznamov {
  std::vector<Hovor> hovory;
  std::int64_t spolu = 0;
};
// With an error the calls are those read before it.
using StranaHovorov = Ciastocne<StranaZaznamov<Call>>;
using StranaRozuctovania = Ciastocne<StranaZaznamov<HovorRozuctovania>>;

// What inserting a batch did: how many calls were new, and how many of the
// batch were handled; after an error, before it (those stay stored; the rest
// were not tried).
struct VlozeneHovory {
  std::int64_t vlozenych = 0;
  std::size_t spracovanych = 0;
};
using VysledokVkladania = Ciastocne<VlozeneHovory>;

// What the retention step deleted.
struct ZmazaneStare {
  std::int64_t zmazanych = 0;
  Cas hranica;  // the cut-off; zero when nothing was to be done
};

// The schema routine of the fraud tables, run by OpenStore on the same
// connection after the column migrations and before the audit table.
using PripravaSchemy = std::function<Hotovo(Spojenie&)>;

class Store;

// A selection read piece by piece, for answers too large to hold (the CSV
// export). Opening it fixes which calls it gives, in the order and with the
// grouping of QueryCalls, and each grouped call's sums and count: a few
// numbers per call, not the calls, held in memory for a range of up to
// dotazy::najviacNohVypisu legs and in a table of the connection's
// temporary database beyond it, so that a range of any size costs bounded
// memory. Each piece then reads its calls' own columns by their row ids, so
// the store's lock is held only while a piece is read and imports go on
// between the pieces; a call removed in between (by the retention) is left
// out. It must not outlive its store.
class VypisHovorov {
public:
  // What opening fixed for one call: its row (the representative's, when
  // grouped) and, for a grouped call, what the group adds up.
  struct Polozka {
    std::int64_t id = 0;
    std::int64_t zaznamov = 0;  // the group's legs; 0: a leg as it is
    std::int64_t trvanie = 0, hovor = 0;
    double cena = 0;
  };

  // Replaces `hovory` by the next calls, at most `n`; none once every call
  // was read. The calls already in `hovory` are reused, so that a piece
  // costs no fresh memory.
  [[nodiscard]] Hotovo Dalsie(std::size_t n, std::vector<Call>& hovory);
  // How many pieces have been read from the store.
  std::int64_t Citani() const { return citani_; }
  // How many calls the selection holds.
  std::size_t Pocet() const { return tabulka_.empty() ? polozky_.size() : pocet_; }
  // Drops the selection's table, if it has one.
  ~VypisHovorov();
  VypisHovorov(const VypisHovorov&) = delete;
  VypisHovorov& operator=(const VypisHovorov&) = delete;

private:
  friend class Store;
  VypisHovorov(Store& s, std::vector<Polozka> polozky) : s_(s), polozky_(std::move(polozky)) {}
  // The selection in the temporary table `tabulka`, its rows in its order.
  VypisHovorov(Store& s, std::string tabulka, std::size_t pocet) : s_(s), tabulka_(std::move(tabulka)), pocet_(pocet) {}
  // One piece from the store, without skipping past calls that are gone.
  [[nodiscard]] Hotovo Precitaj(std::size_t n, std::vector<Call>& hovory);
  // The next `n` calls of the table in place of those read.
  [[nodiscard]] Hotovo NacitajZTabulky(std::size_t n);
  Store& s_;
  // Every call of the selection, or the table's calls now being read.
  std::vector<Polozka> polozky_;
  std::size_t dalsia_ = 0;  // the next call of polozky_ to read
  std::int64_t citani_ = 0;
  std::string tabulka_;
  std::size_t pocet_ = 0;
  std::int64_t poslednyRiadok_ = 0;  // of the table, taken into polozky_
};

// Opens `brevlin.db` (the full path) and prepares it: tables, indexes, the
// column migrations of older files, the fraud tables through `podvody` when
// given, the audit table. A file that can only be opened for reading is an
// error.
[[nodiscard]] Vysledok<std::unique_ptr<Store>> OpenStore(const std::string& cesta, const PripravaSchemy& podvody = {});

// Whether the table has that column; false when the query fails.
bool columnExists(Spojenie& db, const std::string& tabulka, const std::string& stlpec);

class Store {
public:
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Closes the connection; nothing for a store already closed.
  [[nodiscard]] Hotovo Close();

  // Whether the store's path still names the file it has open. A data
  // folder deleted, renamed or replaced under the running program would
  // leave SQLite writing into a file that no one finds again, and every
  // call stored there would be gone at the next start; the import asks this
  // first and stores nothing while it is an error. One look-up of the path.
  //
  // The path is never given a new empty database: the file still open holds
  // the calls, and a store begun anew would hide their loss. When the same
  // file is back (a folder renamed back), it goes on (kVrateny). When
  // another Brevlin database stands there (a backup put back, a copied
  // folder), the store moves to it once it has stayed unchanged for the
  // settling time, so that a file still being copied is not opened
  // (kNahradeny). A file that is not a Brevlin database is not taken.
  enum class Miesto { kNaMieste, kVrateny, kNahradeny };
  [[nodiscard]] Vysledok<Miesto> OverMiesto(
      std::chrono::steady_clock::time_point teraz = std::chrono::steady_clock::now());
  // How long a file that replaced the open one must stay unchanged before
  // the store moves to it; ten seconds unless set.
  void NastavUsadenie(std::chrono::steady_clock::duration d);
  const std::string& Cesta() const { return cesta_; }

  // State keys: "" when missing; a failed read or write is the error, so
  // that a caller can tell "never set" from "could not be read".
  [[nodiscard]] Vysledok<std::string> GetState(const std::string& key);
  [[nodiscard]] Hotovo SetState(const std::string& key, const std::string& value);

  // Stores one leg unless its UniqueID is known. A known leg is left as it
  // is, except that a missing linked ID is filled in from the new leg.
  [[nodiscard]] Vysledok<bool> InsertCall(const Call& c);
  // The import path: the same for each call of the batch, in one
  // transaction. The first insert error stops the batch; the calls before
  // it are committed. After a batch refused as read-only the next one first
  // opens the file again.
  VysledokVkladania InsertCalls(std::span<const Call> hovory);

  // The edits apply to the filter's whole selection (Limit and Offset play
  // no part) and to every leg linked with a selected leg; they return the
  // number of rows changed.
  [[nodiscard]] Vysledok<std::int64_t> ZmazHovory(CallFilter f, const std::string& kto);
  [[nodiscard]] Vysledok<std::int64_t> ObnovHovory(CallFilter f);
  [[nodiscard]] Vysledok<std::int64_t> OznacSukromne(const CallFilter& f, const std::string& kto, bool sukromny);

  // Rewrites stored numbers (deleted legs included) in one transaction:
  // `uprav(direction, trunk, src, dst)` gives the new src and dst. Returns
  // how many legs changed; nothing changes on an error.
  using UpravaCisel = std::function<std::pair<std::string, std::string>(
      const std::string& smer, const std::string& trunk, const std::string& src, const std::string& dst)>;
  [[nodiscard]] Vysledok<std::int64_t> PrepisCisla(const UpravaCisel& uprav);

  // Deletes every leg that started before now moved back `mesiace` calendar
  // months, compacting the file when any went; nothing for 0 or less.
  [[nodiscard]] Vysledok<ZmazaneStare> ZmazStareHovory(int mesiace);
  // The same with the current time given (for the housekeeping's tests).
  [[nodiscard]] Vysledok<ZmazaneStare> ZmazStareHovory(int mesiace, const Cas& teraz);

  // Trunk use since a time, soft-deleted legs left out, in bytewise order.
  [[nodiscard]] Vysledok<std::vector<TrunkStat>> ListTrunks(const Cas& od);
  // Every distinct non-empty trunk of the stored calls, deleted ones
  // included; every extension of calls not deleted. Bytewise; empty when
  // the read fails.
  std::vector<std::string> Trunks();
  std::vector<std::string> Extensions();

  [[nodiscard]] Hotovo ZapisAudit(const AuditZaznam& a);
  // The newest rows first, at most `limit` (0 or less means 50).
  [[nodiscard]] Vysledok<std::vector<AuditZaznam>> AuditZaznamy(int limit);

  StranaHovorov QueryCalls(const CallFilter& f);
  // The same rows as QueryCalls (Limit and Offset applied, grouped as it
  // groups; the total is not counted), to be read piece by piece.
  [[nodiscard]] Vysledok<std::unique_ptr<VypisHovorov>> OtvorVypis(const CallFilter& f);
  // The directory's departments and hidden extensions, for the kept totals
  // of the lists that leave the hidden extensions out or show a department.
  // A classification other than the one the file was counted with is stored
  // and those totals are counted anew (a scan of every leg), in one
  // transaction.
  [[nodiscard]] Hotovo NastavTriedyKlapiek(const TriedyKlapiek& t);
  // The calls of a filter as the cost allocation needs them: every matching
  // leg, or with the filter's grouping every call as QueryCalls groups it
  // (Limit and Offset not applied). Ungrouped the legs come in start order;
  // grouped the calls come in the order the allocation walks them (by
  // start, the calls of one second in the order of the one-statement GROUP
  // BY, by the text of the group's key), which decides who spends free
  // minutes among calls that start in the same second.
  // With an error the calls are those read before it. `sNazvom`: the
  // destination name is read too (the overview and the comparison group by
  // it).
  StranaRozuctovania HovoryNaRozuctovanie(const CallFilter& f, bool sNazvom = false);
  // The same calls handed to each part's receiver while they are read, so
  // that no period is held: every part gets what HovoryNaRozuctovanie gives
  // for `f` with the part's range and grouping, in the allocation's order.
  // The parts share one pass over the hull of their ranges; `f`'s own range
  // and grouping play no part. On an error the receivers hold a part of it.
  [[nodiscard]] Hotovo Rozuctuj(const CallFilter& f, std::span<const CastRozuctovania> casti, bool sNazvom = false);
  // The cost of the legs not deleted of [od, po) from the kept money totals,
  // in ten-thousandths: none unless both are whole UTC hours, the totals are
  // current, no leg of the range has a cost that is not whole in
  // ten-thousandths and no linked call has legs on both sides of `od` (the
  // calls before it can then be read apart from the rest).
  [[nodiscard]] Vysledok<std::optional<std::int64_t>> SucetCien(const Cas& od, const Cas& po);
  // A mark of the calls that start in [od, po): equal to an earlier mark
  // only when none of them was inserted, changed or deleted in between (by
  // this program or another), so that what was worked out from them may be
  // kept. Take it before reading the calls.
  [[nodiscard]] Vysledok<std::uint64_t> ZnackaZmien(const Cas& od, const Cas& po);

  // Runs `praca(Spojenie&)` on the connection under the store's mutex, for
  // the tables other subsystems keep in this file. `praca` must not call
  // back into the store (the mutex is not recursive).
  // A write to calls made this way is followed by counting the per-day
  // totals anew.
  template <class F> auto Pouzi(F&& praca) {
    std::lock_guard<std::mutex> zamok(mu_);
    struct Potom {
      Store& s;
      ~Potom() {
        if (s.suhrnyNeplatne_) (void)s.AktualneSuhrny();
      }
    } potom{*this};
    return praca(db_);
  }

private:
  friend class VypisHovorov;
  friend Vysledok<std::unique_ptr<Store>> OpenStore(const std::string&, const PripravaSchemy&);
  Store(sqlite3* db, std::string cesta) : cesta_(std::move(cesta)), db_(db) {}
  // Opens the file for writing with the connection's settings.
  [[nodiscard]] static Vysledok<sqlite3*> PripojSa(const std::string& cesta);
  // Tables, migrations and prepared statements on the connection just opened.
  [[nodiscard]] Hotovo PripravSubor();
  [[nodiscard]] Hotovo PripravPrikazy();
  // Takes the identity of the file just opened at the store's path.
  void ZapamatajSubor();
  // The path names the open file; the error says what stands there instead.
  [[nodiscard]] Hotovo NaMieste();
  // Moves the store to the database that now stands at its path.
  [[nodiscard]] Hotovo PrejdiNaNovy();
  // HovoryNaRozuctovanie under the lock already held.
  StranaRozuctovania NaRozuctovanie(const CallFilter& f, bool sNazvom);
  // Rozuctuj through HovoryNaRozuctovanie, part by part.
  [[nodiscard]] Hotovo RozuctujPoCastiach(const CallFilter& f, std::span<const CastRozuctovania> casti, bool sNazvom);
  // Replaces the connection by a new one to the same file.
  [[nodiscard]] Hotovo OtvorZnova();
  [[nodiscard]] Vysledok<std::int64_t> upravHovory(const CallFilter& f, const std::string& priradenie,
                                                   std::vector<HodnotaDB> hodnoty);
  [[nodiscard]] Vysledok<bool> VlozJeden(const Call& c, suhrny::Vkladanie& suhrn);
  // The per-day totals (store/suhrny.h) are kept by the store's own writes
  // to calls; a write to calls prepared by anything else (a statement run
  // through Pouzi, say) marks them stale, and they are rebuilt before they
  // are read. Other connections' writes are listed by triggers and counted
  // anew before the totals are read (AktualneSuhrny, CitanieSuhrnov).
  static int Autorizuj(void* store, int akcia, const char* a, const char* b, const char* db, const char* spustac);
  void StrazZapisov();
  [[nodiscard]] Hotovo AktualneSuhrny();
  // The totals brought up to date and a read transaction begun, for as long
  // as it lives, in which they count every leg the reads see (Aktualne);
  // when they cannot be, the reads count from the calls in it.
  class CitanieSuhrnov {
  public:
    explicit CitanieSuhrnov(Store& s);
    ~CitanieSuhrnov() { Skonci(); }
    CitanieSuhrnov(const CitanieSuhrnov&) = delete;
    CitanieSuhrnov& operator=(const CitanieSuhrnov&) = delete;
    bool Aktualne() const { return aktualne_; }

  private:
    [[nodiscard]] bool Zacni();
    void Skonci();
    Store& s_;
    bool transakcia_ = false;
    bool aktualne_ = false;
  };
  // One of the store's own write paths runs for as long as it lives. Those
  // keep the totals in their own transaction, so the file's triggers, which
  // list the changes of other writers, are off on the connection meanwhile:
  // SQLite then compiles none of them into the path's statements. `poDnoch`:
  // the path names the day of every leg it writes (the import), so that the
  // write guard need not count a statement of it as a change of every day
  // (SQLite prepares them anew whenever the triggers are switched).
  class VlastnyZapis {
  public:
    explicit VlastnyZapis(Store& s, bool poDnoch = false);
    ~VlastnyZapis();
    VlastnyZapis(const VlastnyZapis&) = delete;
    VlastnyZapis& operator=(const VlastnyZapis&) = delete;

  private:
    Store& s_;
    bool poDnochPred_;
  };
  // The first column of a query without values; empty when it fails.
  std::vector<std::string> prvyStlpec(const std::string& dotaz);

  std::mutex mu_;
  std::string cesta_;
  Spojenie db_;
  // An insert was refused as read-only: the next batch opens the file anew.
  bool znovuOtvorit_ = false;
  PripravaSchemy podvody_;
  // The open file, as its path named it when it was opened; none when that
  // could not be read (the next check takes it).
  std::optional<TotoznostSuboru> subor_;
  bool mimoMiesta_ = false;  // the path no longer names the open file
  // Another file at the path, as first seen unchanged.
  struct Nahrada {
    TotoznostSuboru t;
    std::chrono::steady_clock::time_point od;
  };
  std::optional<Nahrada> nahrada_;
  std::chrono::steady_clock::duration usadenie_ = std::chrono::seconds(10);
  int vlastnyZapis_ = 0;
  bool zapisPoDnoch_ = false;
  bool suhrnyNeplatne_ = false;
  // The days whose calls changed.
  std::unique_ptr<ZmenyHovorov> zmeny_ = std::make_unique<ZmenyHovorov>();
  // The classification of the class totals, as stored in the file.
  std::shared_ptr<const suhrny::Triedy> triedy_;
  // Prepared once: the import path runs these for every call.
  Prikaz vloz_;
  Prikaz doplnLinked_;
  // The file has the search index (store/hladanie.h), and its insert.
  bool hladanie_ = false;
  Prikaz indexuj_;
  PoctyHladani poctyHladani_;
};

}  // namespace brevlin
