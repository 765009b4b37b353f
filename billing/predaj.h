#pragma once
// Resale prices: a second price per call for re-billing departments or
// tenants, by the method of the call's department (no surcharge, a surcharge
// on the cost, or a sale price list). Resale prices are never stored; they
// are worked out whenever calls or an allocation are shown, exported or
// mailed, so a change of the settings applies to past calls too.

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/chyba.h"
#include "billing/rating.h"
#include "core/config.h"
#include "store/store.h"

namespace brevlin {

class ExtNameStore;

// The live resale settings, shared by the web handlers and the report
// scheduler and replaced whole by the settings route.
class PredajNastavenie {
public:
  explicit PredajNastavenie(PredajConfig cfg) : cfg_(std::move(cfg)) {}

  // A copy taken under the read lock.
  PredajConfig Nastavenie() const;
  // Replaces the settings under the write lock.
  void Nastav(PredajConfig cfg);
  // A copy of `cfg` whose "predaj" section is the live one; taken before
  // every computation.
  Config SPredajom(Config cfg) const;

private:
  mutable std::shared_mutex mu_;
  PredajConfig cfg_;
};

std::shared_ptr<PredajNastavenie> NovePredajNastavenie(PredajConfig cfg);

// "", "ziadny", "prirazka" or "cennik", exactly.
bool PlatnySposobPredaja(const std::string& s);

// Validates the settings: every method known, no negative surcharge or
// minimum, and a sale list that is named and loads. A sale list must be one
// of `povolene` (the offered lists and the paths already saved, see
// PovoleneCenniky): a request may choose among them but never name any other
// file, which would let it probe files on the computer. The first invalid
// method is reported, the default one first.
[[nodiscard]] Hotovo Over(const PredajConfig& c, const std::vector<std::string>& povolene);

// The price lists offered for choice: "pricelists/<name>.csv" for every
// "*.csv" in the working folder's "pricelists" (the risky-prefix list
// excepted), sorted bytewise; empty when the folder cannot be read.
std::vector<std::string> ZoznamCennikov();

// The sale lists a change may name: the offered ones and those the saved
// settings `ulozene` already use.
std::vector<std::string> PovoleneCenniky(const PredajConfig& ulozene);

// The pricer of one computation; it loads each sale list once and is not
// shared between tasks.
class ocenovacPredaja {
public:
  // The department's own method, else the default one.
  const PredajSposob& sposobPre(const std::string& skupina) const;
  // The sale list, loaded at its first use; none when it failed (logged once).
  const Rater* cennik(const std::string& cesta);
  // The resale price of one call. `nakladPred` is its cost before free
  // minutes, `nakladPo` after free minutes (and after the per-call rounding
  // when that is on). For a `Call` or a `HovorRozuctovania`.
  template <class Hovor> double Ocen(const Hovor& c, const std::string& skupina, double nakladPred, double nakladPo);

private:
  friend ocenovacPredaja novyOcenovacPredaja(const Config& cfg, int miest);
  PredajConfig cfg_;
  std::map<std::string, std::optional<Rater>> cenniky_;
  int decimals_ = 2;
  bool roundEach_ = false;
};

ocenovacPredaja novyOcenovacPredaja(const Config& cfg, int miest);

// Fills `Predaj` of every call (rounded to 4 decimals) when resale pricing is
// on in `cfg`; otherwise nothing changes. Returns the same list.
std::vector<Call>& DoplnPredaj(std::vector<Call>& calls, const Config& cfg, const ExtNameStore& names);

}  // namespace brevlin
