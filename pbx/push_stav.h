#pragma once
// What every push collector keeps between the collection loop's fetches: the
// bounded queue of received calls with its drop count, the last connection
// error, the number of open connections and the last outage window. Shared
// by the transport's thread and the loop, guarded by one mutex.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/collector.h"

namespace brevlin {

class StavPushu {
public:
  using Hodiny = std::function<std::chrono::steady_clock::time_point()>;
  // `hodiny`: the clock of the once-a-minute drop warning; none: the real one.
  StavPushu(std::size_t maxFronta, Hodiny hodiny) : max_(maxFronta), hodiny_(std::move(hodiny)) {}

  // Appends the call; a full queue drops its oldest. Returns the total of
  // dropped calls when that is to be logged now (at most once a minute).
  std::optional<std::uint64_t> Zarad(Call c);
  // The whole queue, once; the last connection error once, while nothing is
  // queued and no connection is open.
  [[nodiscard]] Vysledok<std::vector<Call>> Vyber();
  // A connection opened: ends a recorded outage, clears the last error.
  void Otvorene();
  // A connection closed: the last one to close opens an outage.
  void Zatvorene();
  // An attempt failed: kept for Vyber; the first failure with nothing open
  // starts the outage window.
  void Zlyhal(std::string text);
  Vypadok PoslednyVypadok();
  int Otvorenych();

private:
  std::chrono::steady_clock::time_point Teraz() const { return hodiny_ ? hodiny_() : std::chrono::steady_clock::now(); }

  const std::size_t max_;
  Hodiny hodiny_;
  std::mutex mu_;
  std::deque<Call> fronta_;
  std::string poslChyba_;
  int otvorenych_ = 0;
  Vypadok vypadok_;
  std::uint64_t zahodenych_ = 0;
  std::optional<std::chrono::steady_clock::time_point> zahodeneHlasene_;
};

}  // namespace brevlin
