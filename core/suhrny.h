#pragma once
// Per-hour totals of the calls table, kept by the store so that the total of
// a call-list page costs as much as the page, not as much as the month.
//
// `calls_hodiny` holds, for every UTC hour and every combination of direction,
// trunk, deleted state, private mark and the two "first leg of its call"
// flags, the number of legs. A call (the legs that share a linked ID) is
// counted once through its first leg (the lowest id; for the grouping of
// incoming legs only, the lowest id among its incoming legs). That is exact
// for every call whose legs agree on the hour and on every filtered
// attribute; the calls whose legs differ are listed in `calls_zmiesane`
// (one row per hour in which they have a leg) and are counted leg by leg.
// The edges of a range that are not whole hours are counted from the calls
// themselves, as are the legs of hidden extensions.
//
// `calls_triedy` counts the legs of classes of extensions
// (core/triedy_klapiek.h) per UTC hour, deleted state and the two "first
// leg" flags only: the visible extensions ("v", class "1"; "0" for the
// hidden ones and legs without an extension) and each department's visible
// extensions ("o", the department's name). There a call is counted through
// its first leg within the class, so a call whose legs rang at several
// extensions is counted once for every class it reaches. Fewer columns keep
// the rows an import batch writes few; a list that also filters by
// direction, trunk or private mark is counted without the classes.
//
// The store keeps the tables in the transaction of every write to calls;
// a write that bypasses the store's own paths marks them stale, and they
// are rebuilt before they are read again.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/chyba.h"
#include "core/sqlite.h"
#include "core/store.h"
#include "core/triedy_klapiek.h"

namespace brevlin::suhrny {

// The classification the class totals were counted with, and what a filter
// is matched against: the hidden extensions, and each department by the set
// of its visible extensions.
struct Triedy {
  TriedyKlapiek klapky;
  std::set<std::string> skryte;
  std::map<std::set<std::string>, std::string> oddeleniaPodlaKlapiek;

  Triedy() = default;
  explicit Triedy(TriedyKlapiek t);
  bool Skryta(const std::string& ext) const;
  // The department of a visible extension; empty for none.
  const std::string& Oddelenie(const std::string& ext) const;
};

// The classification the file's class totals were counted with.
[[nodiscard]] Vysledok<TriedyKlapiek> CitajTriedy(Spojenie& db);
// Stores a new classification and counts the class totals anew.
[[nodiscard]] Hotovo ZapisTriedy(Spojenie& db, const TriedyKlapiek& t);

// Creates the tables where missing.
[[nodiscard]] Hotovo PripravTabulky(Spojenie& db);
// Every table anew from the calls table.
[[nodiscard]] Hotovo PrepocitajVsetko(Spojenie& db);
// The hour rows of these hours anew ("" stands for the legs whose start is not
// a database time text, and rebuilds everything).
[[nodiscard]] Hotovo PrepocitajHodiny(Spojenie& db, const std::set<std::string>& dni);
// Whether the tables count every leg of calls (a file written by a program
// that did not keep them fails this).
[[nodiscard]] Vysledok<bool> SuhlasiaPocty(Spojenie& db);
// Lists the legs of a linked call in calls_zmiesane when they differ.
[[nodiscard]] Hotovo OznacZmiesany(Spojenie& db, const std::string& linked);

// The hour of a database time text: its date and hour ("2026-03-31T08"),
// or "" for a text of another
// form.
std::string HodinaZTextu(std::string_view t);
// The SQL expression of the same hour for the column `start_time` of a
// table alias.
std::string SqlHodiny(const std::string& alias);

// The deltas of one insert batch, written by Zapis before the batch
// commits.
class Vkladanie {
public:
  // Without a classification every extension counts as visible and of no
  // department.
  explicit Vkladanie(Spojenie& db, const Triedy* triedy = nullptr) : db_(db), triedy_(triedy) {}
  // A leg that was inserted with row id `id`; `start` is its start_time text.
  [[nodiscard]] Hotovo Pridaj(const Call& c, std::string_view start, std::int64_t id);
  // A stored leg of hour `hodina` received the linked ID `linked`.
  void Doplneny(const std::string& linked, const std::string& hodina);
  [[nodiscard]] Hotovo Zapis();

private:
  // `druh` 0: a row of calls_hodiny; 'v' or 'o': a row of calls_triedy
  // for the class `trieda`.
  struct Kluc {
    char druh = 0;
    std::string trieda;
    std::string hodina, smer, trunk;
    std::int64_t sukromny = 0;
    int prvaP = 1, prvaI = 1;
    bool operator==(const Kluc&) const = default;
  };
  struct HashKluca {
    std::size_t operator()(const Kluc& k) const;
  };
  // What the batch knows of a linked call: its first leg's attributes and
  // what differs between its legs.
  struct Skupina {
    std::string hodina, smer, trunk;
    bool zmazany = false;
    std::optional<std::int64_t> sukromny;  // none: not an integer, never equal
    std::int64_t rozdiely = 0;
    std::optional<bool> maPrichadzajuci;
    std::set<std::string> hodinyZmiesanej;
    // The classes ("v1", "v0", "o" and the department) that already have a
    // leg of the call, and an incoming one.
    std::set<std::string> triedy, triedyPrichadzajucich;
  };
  // The classes of a leg with this extension (none: NULL).
  std::vector<std::string> TriedyNohy(const std::string* ext) const;
  // The class rows of one leg.
  void PridajTriedy(const Kluc& k, std::vector<std::string> triedy, bool prichadzajuci, Skupina* g);
  [[nodiscard]] Vysledok<Prikaz*> Prikaz_(std::optional<Prikaz>& p, const char* sql);
  // Runs a statement prepared once per batch with these values.
  [[nodiscard]] Hotovo Spusti(std::optional<Prikaz>& p, const char* sql, const std::vector<HodnotaDB>& hodnoty);

  Spojenie& db_;
  const Triedy* triedy_;
  std::unordered_map<Kluc, std::int64_t, HashKluca> delty_;
  std::unordered_map<std::string, Skupina> skupiny_;
  std::set<std::string> doplnene_;
  std::set<std::string> hodinyNaPrepocet_;
  std::optional<Prikaz> starsiaNoha_, prvaNoha_, rozdielySkupiny_, maPrichadzajuci_, pridajDen_, rozsirRozdiely_,
      oznacVsetkyDni_;
};

// The total of QueryCalls through the kept tables; none when the filter is
// of a kind they cannot answer (a search, ids, one linked call, a range
// shorter than a whole hour, legs whose start is not a database time text).
// A filter whose extensions are those of a class is counted through the
// class rows of `triedy`.
[[nodiscard]] std::optional<Vysledok<std::int64_t>> RychlyPocet(Spojenie& db, const CallFilter& f,
                                                              const Triedy* triedy = nullptr);

}  // namespace brevlin::suhrny
