#pragma once
// The extension directory: per extension a display name, a department, a
// monthly cost limit and a privacy level. It lives in two semicolon-separated
// files that users may also edit by hand, "klapky.csv" (names, limits,
// levels) and "skupiny.csv" (departments). Start-up loads it once; the web
// editor replaces it as a whole; everything else only reads it, from many
// tasks at once.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/chyba.h"
#include "store/triedy_klapiek.h"

namespace brevlin {

// The order of extensions in every list: numbers (non-empty, digits 0-9 only)
// before anything else, shorter numbers first, then bytewise; all other pairs
// bytewise. So 9 < 10 < 100 < 0A < A1 < B.
bool extLess(std::string_view a, std::string_view b);

struct PoradieKlapiek {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return extLess(a, b); }
};

// Privacy levels of an extension.
inline constexpr std::string_view kDiskretna = "diskretna";  // the outside number is masked
inline constexpr std::string_view kSkryta = "skryta";        // left out of detailed lists, kept in totals

// A level as written by a user: trimmed and lower-cased; "diskretna" and
// "skryta" are kept, anything else is the normal level, the empty text.
std::string PlatnyStupenSukromia(std::string_view s);

inline constexpr int maxExtNameLen = 60;           // characters of a name
inline constexpr int maxNazovSkupiny = 40;         // characters of a department
inline constexpr std::size_t maxDlzkaKlapky = 32;  // bytes of an extension

// One row of the directory, as the web editor and the setup wizard exchange it.
struct ExtNameRow {
  std::string Ext;
  std::string Name;
  std::string Skupina;
  double Limit = 0;
  std::string Sukromie;

  bool operator==(const ExtNameRow&) const = default;
};

// JSON keys "ext", "name", "skupina", "limit", "sukromie"; a missing key
// reads as empty or 0.
void to_json(nlohmann::json& j, const ExtNameRow& r);
void from_json(const nlohmann::json& j, ExtNameRow& r);

// Extension -> name, only non-empty names.
class ExtNames {
public:
  using Mapa = std::map<std::string, std::string, PoradieKlapiek>;

  ExtNames() = default;
  explicit ExtNames(Mapa m) : mena_(std::move(m)) {}

  // The name, empty when none.
  std::string Name(std::string_view ext) const;
  // "101 – Novák" (an en dash between blanks); the bare extension when unnamed.
  std::string Label(std::string_view ext) const;

  const Mapa& mapa() const { return mena_; }
  std::size_t size() const { return mena_.size(); }

private:
  Mapa mena_;
};

// The result of cleaning the editor's rows: the kept rows in extension order
// and the names among them.
struct CisteRiadky {
  std::vector<ExtNameRow> riadky;
  ExtNames mena;
};

// Checks and cleans a whole new directory: extensions, names and departments
// trimmed, rows without an extension dropped, levels normalised. The first
// row that fails ends it with its message.
[[nodiscard]] Vysledok<CisteRiadky> normalizeExtNameRows(const std::vector<ExtNameRow>& riadky);

// The two files' content, from cleaned rows (comments, header, one line per row).
std::string ObsahKlapiek(const std::vector<ExtNameRow>& riadky);
std::string ObsahSkupin(const std::vector<ExtNameRow>& riadky);

// Write the two files atomically from cleaned rows.
[[nodiscard]] Hotovo SaveExtNames(const std::string& cesta, const std::vector<ExtNameRow>& riadky);
[[nodiscard]] Hotovo SaveSkupiny(const std::string& cesta, const std::vector<ExtNameRow>& riadky);

// The two files' records from their text (a byte-order mark skipped). Rows
// of the names file keep extensions without name, limit or level; a later
// line for the same extension replaces an earlier one, in both files.
[[nodiscard]] Vysledok<std::vector<ExtNameRow>> CitajKlapky(std::string_view text);
[[nodiscard]] Vysledok<std::map<std::string, std::string, PoradieKlapiek>> CitajSkupiny(std::string_view text);

// Read the two files. An empty path or a missing file gives no rows; any
// other error (unreadable file, a stray quote) fails the whole file.
[[nodiscard]] Vysledok<std::vector<ExtNameRow>> LoadKlapky(const std::string& cesta);
[[nodiscard]] Vysledok<std::map<std::string, std::string, PoradieKlapiek>> LoadSkupiny(const std::string& cesta);

class ExtNameStore {
public:
  // Empty paths: the names cannot be edited / departments are neither read nor written.
  ExtNameStore(std::string cesta, std::string cestaSkupiny);
  ExtNameStore(const ExtNameStore&) = delete;
  ExtNameStore& operator=(const ExtNameStore&) = delete;

  // Lookups never fail: an unknown extension gives the empty text or 0.
  std::string Name(std::string_view ext) const;
  std::string Label(std::string_view ext) const;
  std::string Skupina(std::string_view ext) const;
  std::string UrovenSukromia(std::string_view ext) const;
  double Limit(std::string_view ext) const;
  // The number of named extensions.
  int Count() const;
  // Distinct department names, bytewise.
  std::vector<std::string> Skupiny() const;
  // Extensions whose department is exactly `skupina`, in extension order.
  std::vector<std::string> KlapkyVSkupine(std::string_view skupina) const;
  // Extensions with the level "skryta", in extension order.
  std::vector<std::string> SkryteKlapky() const;
  // Every extension's department and whether it is hidden, for the store's
  // kept totals.
  TriedyKlapiek Triedy() const;
  // One row for every extension known in any way, with all four values.
  std::map<std::string, ExtNameRow, PoradieKlapiek> Riadky() const;

  const std::string& Path() const { return cesta_; }
  bool Editable() const { return !cesta_.empty(); }
  // A number that every Replace changes, so that what was worked out from
  // the directory can be kept until then. Read it before the lookups.
  std::uint64_t Zmena() const { return zmena_.load(std::memory_order_acquire); }

  // Replaces the whole directory by `riadky`: validates them, writes the
  // names file and then the departments file, and only when both are written
  // swaps the content in memory. When the second file cannot be written, the
  // names file gets its former content back, so the files never disagree.
  [[nodiscard]] Hotovo Replace(const std::vector<ExtNameRow>& riadky);

private:
  friend Ciastocne<std::shared_ptr<ExtNameStore>> NovyKlapkyStore(const std::string&, const std::string&);

  const std::string cesta_;
  const std::string cestaSkupiny_;

  mutable std::shared_mutex mu_;
  ExtNames names_;
  std::map<std::string, double, PoradieKlapiek> limity_;
  std::map<std::string, std::string, PoradieKlapiek> skupiny_;
  std::map<std::string, std::string, PoradieKlapiek> sukromie_;
  std::atomic<std::uint64_t> zmena_ = 0;
};

// The directory as far as it could be read, and the error that stopped
// reading: without the names file nothing is loaded, without the departments
// file the names, limits and levels are. The directory is there either way.
Ciastocne<std::shared_ptr<ExtNameStore>> NovyKlapkyStore(const std::string& cesta, const std::string& cestaSkupiny);

// Start-up's load of the directory from "ext_names" and "groups", logging
// what it found; whatever could be read is used.
struct Config;
std::shared_ptr<ExtNameStore> AdresarPriStarte(const Config& cfg);

}  // namespace brevlin
