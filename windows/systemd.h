#pragma once
// Autostart on a Linux machine that runs systemd: a unit "brevlin.service"
// takes the place of both the logon entry and the crontab watchdog. It starts
// the program at boot, restarts it after a crash but not after a quit (a
// SIGTERM or a clean exit), and stops restarting after three starts within an
// hour, the rule the watchdog keeps elsewhere. Run by root, the unit is a
// system unit that names the account; otherwise a user unit of the account,
// with lingering switched on so that it starts at boot, not at the login.

#include <memory>
#include <string>
#include <vector>

#include "windows/planovac.h"
#include "windows/zaznam_spustania.h"

namespace brevlin::platforma {

inline constexpr const char* kJednotkaSystemd = "brevlin.service";

struct NastaveniaSystemd {
  std::string systemctl = "systemctl";
  std::string loginctl = "loginctl";
  std::string priecinokJednotiek;  // where brevlin.service is written
  bool systemova = false;          // a system unit (else the account's user unit)
  std::string ucet;                // the account the program runs as
};

// Whether the machine was booted with systemd (its run-time folder exists).
bool SystemdBezi();
// The unit of the account that runs this process: the system unit for root,
// the user unit otherwise.
NastaveniaSystemd NastaveniaSystemduUctu();

// The unit's text for the command line `prikaz` (ExecStart's form).
std::string TextJednotky(const NastaveniaSystemd& n, const std::string& prikaz);

// The unit as the logon-start record: writing it enables it, removing it
// disables it. An XDG autostart entry of an older setup is removed with it.
std::unique_ptr<ZaznamSpustania> NovaJednotkaSystemd(NastaveniaSystemd n);

// The scheduler beside the unit: the watchdog task exists while the unit does
// (its restart rule is the watchdog), and making it removes a crontab
// watchdog of an older setup; other tasks stay with `crontab`.
std::unique_ptr<Planovac> NovaStrazSystemd(NastaveniaSystemd n, std::unique_ptr<Planovac> crontab);

}  // namespace brevlin::platforma
