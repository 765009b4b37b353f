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

// Calls dropped from a full queue since the last warning.
struct ZahodeneHovory {
  std::uint64_t odPoslednej = 0;  // since the previous warning
  std::uint64_t spolu = 0;        // since the collector was made
  // The insert error the loop reported; none: the store takes calls, only
  // not as fast as they come.
  std::optional<std::string> pricina;
};

class StavPushu {
public:
  using Hodiny = std::function<std::chrono::steady_clock::time_point()>;
  // `hodiny`: the clock of the once-a-minute drop warning; none: the real one.
  StavPushu(std::size_t maxFronta, Hodiny hodiny) : max_(maxFronta), hodiny_(std::move(hodiny)) {}

  // Appends the call. While the store fails a queue of `maxFronta` drops its
  // oldest; while it takes calls the transport waits for room (MaMiesto),
  // and only twice the bound drops. Returns the drops to be logged now (at
  // most once a minute).
  std::optional<ZahodeneHovory> Zarad(Call c);
  // Whether the transport may read further lines: the queue is below its
  // bound, or the store fails and the bound is kept by dropping.
  bool MaMiesto();
  // The whole queue, once; the last connection error once, while nothing is
  // queued and no connection is open.
  [[nodiscard]] Vysledok<std::vector<Call>> Vyber();
  // Drops not yet logged, once.
  std::optional<ZahodeneHovory> NehlaseneZahodene();
  // Called when a call arrives in a queue that Vyber emptied.
  void NastavBudenie(std::function<void()> zobud);
  void UkladanieZlyhava(const std::optional<Chyba>& chyba);
  // A connection opened: ends a recorded outage, clears the last error.
  void Otvorene();
  // A connection closed: the last one to close opens an outage.
  void Zatvorene();
  // An attempt failed: kept for Vyber; the first failure with nothing open
  // starts the outage window.
  void Zlyhal(std::string text);
  Vypadok PoslednyVypadok();
  int Otvorenych();
  std::size_t VoFronte();

private:
  std::chrono::steady_clock::time_point Teraz() const { return hodiny_ ? hodiny_() : std::chrono::steady_clock::now(); }
  ZahodeneHovory Hlasenie();

  const std::size_t max_;
  Hodiny hodiny_;
  std::mutex mu_;
  std::deque<Call> fronta_;
  std::string poslChyba_;
  int otvorenych_ = 0;
  Vypadok vypadok_;
  std::function<void()> zobud_;
  bool zobudene_ = false;  // woken since the last Vyber
  std::optional<std::string> zlyhanieUlozenia_;
  std::uint64_t zahodenych_ = 0;
  std::uint64_t nehlasenych_ = 0;
  std::optional<std::chrono::steady_clock::time_point> zahodeneHlasene_;
};

}  // namespace brevlin
