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

// A request to end: what came, as the log line names it ("signalom
// SIGTERM", "udalostou konzoly Ctrl+C"), and whether it is the end of the
// user's session (a logoff or shutdown) rather than a stop of the user's.
// A session's end leaves no manual-stop marker: the next logon and the
// watchdog start the program again.
struct ZiadostOKoniec {
  std::string ako;
  bool koniecRelacie = false;
  bool operator==(const ZiadostOKoniec&) const = default;
};

// Called by the normal run on the main thread before any other thread
// starts: from here on a request is held for CakajNaZiadostOKoniec instead
// of ending the process at once (Linux: the signals are blocked in every
// thread started later).
void PripravZiadostiOKoniec();

// Waits for a request, at most `limit` (none: for ever); none when the time
// ran out. The first request is the one every later call gets.
std::optional<ZiadostOKoniec> CakajNaZiadostOKoniec(std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Called once the run has ended (the store closed, the log written): a
// request after which the system ends the process as soon as it is answered
// (Windows: closing the console window, a logoff, a shutdown) is held
// unanswered until then, so the process is not ended under the store's feet.
void BehSkoncil();

// Writing to a connection the peer has closed is an error of that write,
// not the end of the process (SIGPIPE on Linux; Windows has no such signal).
void IgnorujZlomenePotrubie();

}  // namespace brevlin::platforma
