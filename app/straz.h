#pragma once
// What the watchdog remembers between its runs and how it decides: the
// manual-stop marker that a deliberate quit leaves, the memory file
// "straz.json" and the restart decision.

#include <string>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "windows/pocitac.h"

namespace brevlin {

inline constexpr int maxRestartov = 3;
inline constexpr std::int64_t oknoRestartovSekund = 3600;
inline constexpr std::int64_t tichoPoVzdaniSekund = 3600;
inline constexpr std::int64_t hlasenieCudzehoSekund = 24 * 3600;

// The file "zastavene" in the data folder: while it exists the watchdog
// leaves the program stopped. It holds the time of the stop and, on a line
// of its own, the boot it was written in: a system shutdown stops the
// program the way a user does, so a marker from an earlier boot no longer
// counts. A marker without a boot (an older version, or a system that gives
// none) counts by its existence alone.
std::string ZnackaZastavenia(const std::string& datovyPriecinok);
[[nodiscard]] Hotovo OznacZastavenie(const std::string& datovyPriecinok, const Cas& teraz = Cas::Teraz(),
                                     const std::string& idStartu = platforma::IdStartuSystemu());
bool ZastaveneRucne(const std::string& datovyPriecinok, const std::string& idStartu = platforma::IdStartuSystemu());
// Errors are ignored: a marker that cannot be removed stays.
void ZrusZnackuZastavenia(const std::string& datovyPriecinok);

// The memory's stamps are wall-clock times. After a clock that ran ahead is
// set right they lie in the future; one later than now by more than this
// is not taken for a moment of the past.
inline constexpr std::int64_t odchylkaHodinSekund = 60;

struct StavStraze {
  std::vector<Cas> restarty;  // the watchdog's starts within the last hour
  Cas tichoDo;                // end of the quiet period after giving up; zero: none
  Cas cudzieHlasene;          // when a foreign program was last reported; zero: never
};
std::string CestaStavuStraze(const std::string& datovyPriecinok);
// A missing, unreadable or malformed file gives the empty memory.
StavStraze NacitajStavStraze(const std::string& cesta);
StavStraze DekodujStavStraze(std::string_view json);
std::string KodujStavStraze(const StavStraze& m);
// Written whole or not at all, so a watchdog run beside a background start
// never leaves half a file.
[[nodiscard]] Hotovo UlozStavStraze(const std::string& cesta, const StavStraze& m);

struct RozhodnutieStraze {
  bool spustit = false;
  bool vzdat = false;
  StavStraze novy;
};
// At most three starts within an hour, then an hour's quiet. Starts stamped
// in the future do not count, and the quiet never lasts longer than its
// hour from now, so a clock set back cannot stretch it.
RozhodnutieStraze RozhodniStraz(const StavStraze& m, const Cas& teraz);
// True when a foreign program on the address was reported in the last 24
// hours (a report stamped in the future is none).
bool CudzieUzHlasene(const StavStraze& m, const Cas& teraz);

}  // namespace brevlin
