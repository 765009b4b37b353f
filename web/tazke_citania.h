#pragma once
// The reads that take a whole period of calls from the store and compute
// over it (the allocation, the twelve-month overview, the tariff
// comparison, a long page of the call list) run a few at a time: each holds
// a handler, the store's one connection and, until it is answered, the
// period's calls. A request beyond the bound is answered 503 with
// Retry-After at once instead of waiting, so that parallel reports can
// neither exhaust memory nor hold up the rest of the interface; a request
// whose client is already gone is not computed at all. The CSV export has
// places of its own under the same rules: it keeps its place until its
// last byte is sent, which a slow download makes long.

#include <mutex>

#include "web/server/http.h"
#include "web/web.h"

namespace brevlin {

class TazkeCitania {
public:
  static constexpr int kNajviac = 3;
  static constexpr int kOpakovatPoSekundach = 5;  // Retry-After of a refusal

  explicit TazkeCitania(int najviac = kNajviac) : najviac_(najviac) {}

  // A place for one read; false when every place is taken.
  bool Zaber();
  void Uvolni();
  int Bezi();
  // How many requests found their client gone before they began.
  int Vynechane();
  void ZapisVynechane();

private:
  std::mutex mu_;
  int najviac_;
  int bezi_ = 0;
  int vynechane_ = 0;
};

// `h` as a heavy read: it runs only in a free place, which it keeps until
// its answer is sent (a streamed body included).
Handler STazkymCitanim(TazkeCitania& t, JazykFn jazyk, Handler h);

}  // namespace brevlin
