#include <time.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "base/miestny_cas.h"

namespace brevlin {

namespace {

// The C library reads the zone in localtime_r only the first time, so a
// zone that TZ names later (as mktime noticed on every call) needs tzset.
// tzset itself costs a look at the zone file on each call, which a reader
// of a hundred thousand lines pays per line: it runs only when TZ changed.
void ZonaPodlaTZ() {
  static std::mutex m;
  static bool nacitana = false;
  static std::optional<std::string> posledna;
  const char* tz = std::getenv("TZ");
  std::optional<std::string> teraz;
  if (tz != nullptr) teraz = tz;
  std::lock_guard<std::mutex> z(m);
  if (nacitana && posledna == teraz) return;
  tzset();
  nacitana = true;
  posledna = std::move(teraz);
}

}  // namespace

int LokalnyPosunUTC(std::int64_t s) {
  std::time_t t = s;
  std::tm tm{};
  ZonaPodlaTZ();
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

}  // namespace brevlin
