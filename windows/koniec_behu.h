#pragma once
// The system's requests to end the running service: on Linux the signals
// SIGTERM and SIGINT (a service manager's stop, Ctrl+C in a terminal); on
// Windows the events of a console the program kept (Ctrl+C, Ctrl+Break,
// closing the window, logoff, shutdown). The tray's Quit is the Windows
// user's own way out; these are the rest.

#include <chrono>
#include <optional>
#include <string>

namespace brevlin::platforma {

// Called by the normal run on the main thread before any other thread
// starts: from here on a request is held for CakajNaZiadostOKoniec instead
// of ending the process at once (Linux: the signals are blocked in every
// thread started later).
void PripravZiadostiOKoniec();

// Waits for a request, at most `limit` (none: for ever); what came, as the
// log line names it ("signalom SIGTERM", "udalostou konzoly Ctrl+C"); none
// when the time ran out.
std::optional<std::string> CakajNaZiadostOKoniec(std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Writing to a connection the peer has closed is an error of that write,
// not the end of the process (SIGPIPE on Linux; Windows has no such signal).
void IgnorujZlomenePotrubie();

}  // namespace brevlin::platforma
