#pragma once
// Autostart: the logon-start record and the watchdog task, switched on and
// off together, and their repair at start-up. The record starts the program
// when the user logs on; the task runs the watchdog mode every five minutes,
// which starts the program again when it stopped without the user quitting.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cesty.h"
#include "base/chyba.h"
#include "windows/planovac.h"
#include "windows/zaznam_spustania.h"

namespace brevlin {

inline constexpr const char* nazovUlohyStraze = platforma::kUlohaStraze;
// The task that old versions used to start the program at boot.
inline constexpr const char* nazovStarejUlohy = "Brevlin";
inline constexpr std::size_t maxDlzkaPrikazuUlohy = 261;
inline constexpr int minutStraze = 5;

// Where the record and the task live and which program they start: the
// system's own, or stand-ins in tests.
struct SluzbySpustania {
  platforma::ZaznamSpustania* zaznam = nullptr;
  platforma::Planovac* planovac = nullptr;
  std::function<std::string()> cestaProgramu;
  // How the program's paths are written: the system's own, or Windows paths
  // checked on another system.
  StylCesty styl = kStylSystemu;
};
SluzbySpustania SystemoveSpustanie();

// The program and the flag pairs that start this installation: "-workdir"
// with the program's folder, and "-config" with the configuration's absolute
// path when it is not the program folder's own.
struct SpustanieProgramu {
  std::string program;
  std::vector<std::pair<std::string, std::string>> pary;
};
[[nodiscard]] Vysledok<SpustanieProgramu> spustanieProgramu(const std::string& cfgPath, const SluzbySpustania& s);
// The argument vector: the program, then each switch, then each pair.
std::vector<std::string> ArgumentyPrikazu(const SpustanieProgramu& sp, const std::vector<std::string>& prepinace = {});

// The logon-start command as the record holds it.
[[nodiscard]] Vysledok<std::string> PrikazSpustania(const std::string& cfgPath, const SluzbySpustania& s);
// The watchdog task's command as the scheduler runs it, refused when longer
// than the scheduler takes.
[[nodiscard]] Vysledok<std::string> PrikazUlohyStraze(const std::string& cfgPath, const SluzbySpustania& s);

struct StavAutostartu {
  bool zapnute = false;  // a record exists and is not empty
  bool ine = false;      // it is not this installation's command
};
StavAutostartu StavSpustania(const std::string& cfgPath, const SluzbySpustania& s);

// Switches autostart; the result is the record's. A failure of the task is
// logged as a warning only.
[[nodiscard]] Hotovo NastavSpustanie(bool zapnut, const std::string& cfgPath, const SluzbySpustania& s);
// The same, with the watchdog task's failure as the value (none when the
// task was made or removed as asked), for those that tell the user.
[[nodiscard]] Vysledok<std::optional<Chyba>> NastavSpustanieAUlohu(bool zapnut, const std::string& cfgPath,
                                                                   const SluzbySpustania& s);
[[nodiscard]] Hotovo NastavUlohuStraze(bool zapnut, const std::string& cfgPath, const SluzbySpustania& s);
bool UlohaStrazeExistuje(const SluzbySpustania& s);

// An old start task counts as foreign when its listing names the program
// file but not this program's own path.
bool ulohaJeCudziaStara(const std::string& vypis, const std::string& cestaProgramu);
// Deletes that task; true when it was there and is gone, false when there
// was none to delete.
[[nodiscard]] Vysledok<bool> ZmazStaruUlohuSpustania(const SluzbySpustania& s);

// At every normal start: a missing watchdog task is made again when the
// logon record is this installation's, and an old version's start task is
// deleted; each outcome is logged.
void OpravSpustaniePriStarte(const std::string& cfgPath, const SluzbySpustania& s);

}  // namespace brevlin
