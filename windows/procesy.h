#pragma once
// Processes: starting the program detached, stopping an old copy of it that
// holds the web port, and running a system program for its output.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin::platforma {

// The program file's name as the process table shows it.
extern const char* const kSuborProgramu;

// Starts `program` with `argumenty` (each handed over as it stands, no
// shell) in the folder `priecinok`, detached from this process: a session of
// its own, standard input and outputs on the null device. Does not wait.
[[nodiscard]] Vysledok<int> SpustiOddelene(const std::string& program, const std::vector<std::string>& argumenty,
                                           const std::string& priecinok);

// Whether a process that this one started has ended; an ended one is reaped.
bool PotomokSkoncil(int pid);

// Ends the process `pid` that holds `port`, after checking again, just before
// it is signalled, that it is this user's copy of the program and still holds
// the port. It is asked to end first and forced after 10 s.
[[nodiscard]] Hotovo UkonciStaruKopiu(std::string_view pid, std::string_view port);

struct VystupPrikazu {
  int kod = 0;         // the exit code
  std::string vystup;  // standard and error output together
};
// Runs a system program (looked up on the search path) with `vstup` on its
// standard input and waits for it, at most `limit`; the output is kept up to 1 MiB.
[[nodiscard]] Vysledok<VystupPrikazu> SpustiPrikaz(const std::vector<std::string>& argumenty, std::string_view vstup,
                                                   std::chrono::milliseconds limit);

}  // namespace brevlin::platforma
