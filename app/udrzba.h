#pragma once
// The housekeeping task: every hour, and once per local calendar day, it
// deletes the calls older than the retention period.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "base/cas.h"
#include "core/config.h"
#include "store/store.h"

namespace brevlin {

class Udrzba {
public:
  Udrzba(const Config& cfg, Store& store, std::function<Cas()> hodiny = {});

  // One pass: the retention step when the local day differs from the last
  // one handled (always on the first pass).
  void Krok();
  // Passes at start and then every hour until a stop is requested.
  void Bez(std::stop_token stop);

private:
  int mesiace_;
  Store& store_;
  std::function<Cas()> hodiny_;
  std::string posledny_den_;
};

}  // namespace brevlin
