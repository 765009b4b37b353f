#include <time.h>

#include <ctime>

#include "base/miestny_cas.h"

namespace brevlin {

int LokalnyPosunUTC(std::int64_t s) {
  std::time_t t = s;
  std::tm tm{};
  // The zone as TZ names it now (the C library reads it only here, as
  // mktime did on every call): a zone set after the first reading counts.
  tzset();
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

}  // namespace brevlin
