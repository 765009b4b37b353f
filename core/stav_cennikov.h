#pragma once
// Which price lists could not be read, so that the pages say which calls
// stay unpriced and why: the default list is read once at start, the
// trunks' own lists at start and at every reload of the configuration.

#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/chyba.h"
#include "core/config.h"

namespace brevlin {

// The trunks whose calls a list of their own prices, in name order: those
// whose "pricelist" is set and differs from the default one.
std::vector<std::string> LinkySVlastnymCennikom(const Config& cfg);

class StavCennikov {
public:
  // The default list's load error (none: it was read) and the trunks that
  // a list of their own prices all the same.
  void Predvoleny(const std::optional<Chyba>& err, std::vector<std::string> sVlastnym);
  // The trunks' lists of a reload: none when they were read, with the
  // trunks they now price. A reload whose lists fail keeps the rating, and
  // so the trunks, it had.
  void Linky(const std::optional<Chyba>& err, std::vector<std::string> sVlastnym = {});

  // A fresh object: "predvoleny" and "linky", the error texts ("" for lists
  // that were read), and "linky_s_cennikom", the trunks of the rating in use.
  nlohmann::json Info() const;

private:
  mutable std::shared_mutex mu_;
  std::string predvoleny_;
  std::string linky_;
  std::vector<std::string> sVlastnym_;
};

}  // namespace brevlin
