#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "base/miestny_cas.h"

namespace brevlin {

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kEpochaFiletime = 116444736000000000LL;

bool NaSystemovyCas(std::int64_t s, SYSTEMTIME& st) {
  std::int64_t t = s * 10000000LL + kEpochaFiletime;
  if (t < 0) return false;
  FILETIME f{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(static_cast<std::uint64_t>(t) >> 32)};
  return FileTimeToSystemTime(&f, &st) != 0;
}

std::int64_t ZoSystemovehoCasu(const SYSTEMTIME& st) {
  FILETIME f{};
  if (!SystemTimeToFileTime(&st, &f)) return 0;
  std::int64_t t = static_cast<std::int64_t>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  return (t - kEpochaFiletime) / 10000000LL;
}

// TZ set by hand (a test, a user who knows the C runtime): its own rules.
int PosunPodlaTZ(std::int64_t s) {
  __time64_t t = s;
  std::tm tm{};
  _tzset();
  if (_localtime64_s(&tm, &t) != 0) return 0;
  // The broken-down local time read back as if it were UTC.
  return static_cast<int>(_mkgmtime64(&tm) - t);
}

using PrevodPasma = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);

// The year's own rules where the system has them (Windows 7 and later);
// a system without them (Wine) converts by the zone's current rules.
PrevodPasma PrevodPodlaRoka() {
  static const PrevodPasma f = [] {
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    FARPROC p = k != nullptr ? GetProcAddress(k, "SystemTimeToTzSpecificLocalTimeEx") : nullptr;
    return reinterpret_cast<PrevodPasma>(reinterpret_cast<void*>(p));
  }();
  return f;
}

}  // namespace

int LokalnyPosunUTC(std::int64_t s) {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') return PosunPodlaTZ(s);
  SYSTEMTIME utc{}, miestny{};
  if (!NaSystemovyCas(s, utc)) return 0;
  if (PrevodPasma prevod = PrevodPodlaRoka(); prevod != nullptr) {
    DYNAMIC_TIME_ZONE_INFORMATION pasmo{};
    if (GetDynamicTimeZoneInformation(&pasmo) == TIME_ZONE_ID_INVALID) return 0;
    // The year's own rules, not this year's: a call of 2019 keeps 2019's change days.
    if (!prevod(&pasmo, &utc, &miestny)) return 0;
  } else if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &miestny)) {
    return 0;
  }
  return static_cast<int>(ZoSystemovehoCasu(miestny) - s);
}

}  // namespace brevlin
