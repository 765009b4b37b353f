#pragma once
// Per-hour totals of the calls table, kept by the store so that the total of
// a call-list page costs as much as the page, not as much as the month.
//
// `calls_hodiny` holds, for every UTC hour and every combination of direction,
// trunk, deleted state, private mark and the two "first leg of its call"
// flags, the number of legs. A call (the legs that share a linked ID) is
// counted once through its first leg (the lowest id; for the grouping of
// incoming legs only, the lowest id among its incoming legs; for a list of
// one direction, the lowest id among its legs of each direction, so that a
// call rung in and forwarded out is counted in both directions' lists). That is exact
// for every call whose legs agree on the hour and on every filtered
// attribute; the calls whose legs differ are listed in `calls_zmiesane`
// (one row per hour in which they have a leg) and are counted leg by leg.
// The edges of a range that are not whole hours are counted from the calls
// themselves, as are the legs of hidden extensions.
//
// `calls_triedy` counts the legs of classes of extensions
// (store/triedy_klapiek.h) per UTC hour and the same combinations as
// `calls_hodiny`: the visible extensions ("v", class "1"; "0" for the
// hidden ones and legs without an extension) and each department's visible
// extensions ("o", the department's name). There a call is counted through
// its first leg within the class, so a call whose legs rang at several
// extensions is counted once for every class it reaches. The call list
// always leaves the hidden extensions out, so every filter of its filter
// bar (direction, trunk, private mark, deleted, department, and any of
// them together) is a class with conditions on these columns.
//
// The store keeps the tables in the transaction of every write to calls;
// a write that bypasses the store's own paths (another connection
// included) is listed by triggers, and what it changed is counted anew
// before the tables are read again (below).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/chyba.h"
#include "store/ceny_hodin.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "store/triedy_klapiek.h"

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
// A class table of the earlier form (without direction, trunk and private
// mark) made anew and counted; nothing when it has them.
[[nodiscard]] Hotovo PrevedTriedy(Spojenie& db);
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
// The statement that lists in calls_zmiesane the linked calls that `kde`
// selects (a condition on the column linked_id of calls) whose legs differ.
std::string SqlZmiesanych(const std::string& kde);

// The deltas of one insert batch, written by Zapis before the batch
// commits.
class Vkladanie {
public:
  // Without a classification every extension counts as visible and of no
  // department.
  // `nohy`: how many legs the batch has at most, room made for them at
  // once.
  explicit Vkladanie(Spojenie& db, const Triedy* triedy = nullptr, std::size_t nohy = 0);
  // Before the batch's legs are inserted: finds at once which of their
  // linked IDs no stored leg has, so that their calls need no look into
  // the store one by one. The legs must outlive Zapis.
  void NajdiNove(std::span<const Call> nohy);
  // A leg that was inserted with row id `id`; `start` is its start_time
  // text. The leg's texts must outlive Zapis.
  [[nodiscard]] Hotovo Pridaj(const Call& c, std::string_view start, std::int64_t id);
  // A stored leg of hour `hodina` received the linked ID `linked`.
  void Doplneny(const std::string& linked, const std::string& hodina);
  [[nodiscard]] Hotovo Zapis();

private:
  // The texts of one batch by number, so that what is kept per leg is plain
  // numbers: the legs of a batch share few hours, directions, trunks and
  // classes.
  struct HashTextu {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>()(t); }
  };
  class Texty {
  public:
    int Cislo(std::string_view t);
    const std::string& Text(int i) const { return texty_[static_cast<std::size_t>(i)]; }
    // Each number's place among the texts in the database's order.
    std::vector<int> Poradie() const;

  private:
    std::vector<std::string> texty_;
    std::unordered_map<std::string, int, HashTextu, std::equal_to<>> cisla_;
    int posledne_ = -1;
  };
  // A row of calls_hodiny (`trieda` -1) or of calls_triedy (`trieda` the
  // class text "v1", "v0" or "o" and the department; direction, trunk and
  // private mark are then 0), by the numbers of its texts.
  struct Kluc {
    std::int32_t trieda = -1;
    std::int32_t hodina = 0, smer = 0, trunk = 0;
    std::int64_t sukromny = 0;
    std::int32_t prvaP = 1, prvaI = 1, prvaS = 1;
    bool operator==(const Kluc&) const = default;
  };
  struct HashKluca {
    std::size_t operator()(const Kluc& k) const;
  };
  // The classes of a leg: its visibility and its department (-1: none).
  struct TriedyNohy {
    int viditelnost = -1, oddelenie = -1;
  };
  // A short list of numbers, inline while it is short: a call has few
  // hours and reaches few classes.
  class Cisla {
  public:
    // Adds a number unless it is there; whether it was added.
    bool PridajRaz(std::int64_t x);
    const std::int64_t* begin() const { return dalsie_ ? dalsie_->data() : male_.data(); }
    const std::int64_t* end() const { return dalsie_ ? dalsie_->data() + dalsie_->size() : male_.data() + n_; }

  private:
    std::array<std::int64_t, 3> male_{};
    std::uint8_t n_ = 0;
    std::unique_ptr<std::vector<std::int64_t>> dalsie_;  // all of them, once they are more than three
  };
  // A class and a direction as one number of a Cisla.
  static std::int64_t TriedaSmeru(int trieda, int smer) {
    return (static_cast<std::int64_t>(trieda) << 32) | static_cast<std::uint32_t>(smer);
  }
  // What the batch knows of a linked call: its first leg's attributes, what
  // differs between its legs, and the hours of its legs in this batch.
  struct Skupina {
    // A call that NajdiNove found on no stored leg and that has no leg in
    // the batch yet.
    bool prazdna = false;
    int hodina = 0, smer = 0, trunk = 0;
    bool zmazany = false;
    bool stara = false;                    // it has legs stored before the batch
    std::optional<std::int64_t> sukromny;  // none: not an integer, never equal
    std::optional<bool> maPrichadzajuci;
    std::int64_t rozdiely = 0, rozdielyUlozene = 0;
    Cisla hodiny;
    // The directions of the call's legs so far.
    Cisla smery;
    // The classes that already have a leg of the call, an incoming one, and
    // one of each direction (TriedaSmeru).
    Cisla triedy, triedyPrichadzajucich, triedySmerov;
  };
  TriedyNohy Triedy_(const std::string* ext);
  // The class rows of one leg.
  void PridajTriedy(const Kluc& k, TriedyNohy t, bool prichadzajuci, Skupina* g);
  using ZaznamSkupiny = std::pair<const std::string_view, Skupina>;
  // A call whose first leg is the leg of `k`.
  static Skupina NovaSkupina(const Kluc& k, bool prichadzajuci);
  // The entry of a call with no leg in the batch before this one (row id
  // `id`), with what the store holds of it; `nova`: the store holds none
  // of its legs.
  [[nodiscard]] Vysledok<ZaznamSkupiny*> ZalozSkupinu(const Call& c, std::int64_t id, const Kluc& k, bool prichadzajuci,
                                                      bool& nova);
  // A further leg of the call `g`: its first-leg flags in `k`, and what
  // differs between the call's legs.
  [[nodiscard]] Hotovo DalsiaNoha(const Call& c, std::int64_t id, bool prichadzajuci, Kluc& k, Skupina& g);
  // A call found stored before the batch, read from the store.
  [[nodiscard]] Hotovo NacitajStaru(std::int64_t prva, std::string_view linked, Skupina& g);
  // The call's rows in calls_zmiesane when its legs differ.
  [[nodiscard]] Hotovo ZapisZmiesanu(std::string_view linked, const Skupina& g);
  // Runs a statement prepared once per batch with these values.
  [[nodiscard]] Hotovo Spusti(std::optional<Prikaz>& p, const char* sql, const std::vector<HodnotaDB>& hodnoty);

  Spojenie& db_;
  const Triedy* triedy_;
  Texty hodiny_, smery_, trunky_, triedyTexty_;
  std::unordered_map<std::string, TriedyNohy, HashTextu, std::equal_to<>> podlaKlapky_;
  std::unordered_map<Kluc, std::int64_t, HashKluca> delty_;
  // By the linked IDs of the legs given to Pridaj, which outlive the batch.
  std::unordered_map<std::string_view, Skupina> skupiny_;
  // The call of the last leg; an entry stays where it is until it is erased.
  ZaznamSkupiny* posledna_ = nullptr;
  std::set<std::string> doplnene_;
  std::set<std::string> hodinyNaPrepocet_;
  CenyDavky ceny_;
  std::optional<Prikaz> starsiaNoha_, prvaNoha_, rozdielySkupiny_, maPrichadzajuci_, pridajDen_, rozsirRozdiely_,
      oznacVsetkyDni_;
};

// The SQL of the tables that their upkeep and the counts through them
// (store/pocet_strany.h) share. `a` is the alias of a calls row.
// Whether a leg is merged with others, with and without merging every
// linked leg.
std::string Zoskupitelna(const std::string& a, bool prepojene);
// Whether a leg is the one through which its call is counted: a leg of its
// own, or the lowest id of its call.
std::string Prva(const std::string& a, bool prepojene);
// The differences between the legs of a call a filter looks at, as bits,
// and every value of the differences that has one of them, as a list for
// SQL.
int Sledovane(const CallFilter& f);
std::string RozdielySledovane(int sledovane);
// The moment that begins an hour text ("2026-03-31T08"), and the hour after
// it ("2026-03-31T23" -> "2026-04-01T00").
Cas ZaciatokHodiny(const std::string& hodina);
std::string DalsiaHodina(const std::string& hodina);
// The condition of a filter without its leading "WHERE ".
std::string BezWhere(const Podmienka& p);
// Appends `dalsie` to `h`.
void Pripoj(std::vector<HodnotaDB>& h, const std::vector<HodnotaDB>& dalsie);

}  // namespace brevlin::suhrny
