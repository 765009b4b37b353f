#pragma once
// The console and message boxes. On Windows the program hides a console that
// belongs to it alone and shows fatal errors in a message box; on Linux the
// terminal (or the service manager's journal) stays, so nothing is hidden.

#include <string>

namespace brevlin::platforma {

// Hides and releases a console that belongs to this process alone; true when
// it did. Linux: always false, the terminal keeps the log.
bool SkryKonzolu();

// Whether the process writes to a console a person reads (a terminal on
// Linux; a cron job or a service has none).
bool MaKonzolu();

// Shows a fatal error to the user when no console shows it. Linux: the text
// goes to standard error, which is where a service manager collects it.
void ZobrazChybu(const std::string& titulok, const std::string& text);

// Whether ZobrazChybu shows a window of its own (Windows) rather than the
// standard error that already carries the log line (Linux).
extern const bool kChybaVOkne;

}  // namespace brevlin::platforma
