#pragma once
// The console and message boxes. On Windows the program hides a console that
// belongs to it alone and shows fatal errors in a message box; on Linux the
// terminal (or the service manager's journal) stays, so nothing is hidden.

#include <string>
#include <string_view>

namespace brevlin::platforma {

// Hides and releases a console that belongs to this process alone; true when
// it did. Linux: always false, the terminal keeps the log.
bool SkryKonzolu();

// Whether the process writes to a console a person reads (a terminal on
// Linux; a cron job or a service has none).
bool MaKonzolu();

// Writes UTF-8 text to the standard error (`chybovy`) or the standard output
// whole and at once. To a console as its characters (Windows: through the
// wide console API, since the console's code page would garble every letter
// outside ASCII); redirected to a file or a pipe, as the UTF-8 bytes. False
// when the write failed.
bool ZapisVystup(bool chybovy, std::string_view text);

// Has std::cout and std::cerr write through ZapisVystup (Windows; elsewhere
// the streams already write the bytes a terminal shows). Called once at the
// program's start.
void PresmerujPrudy();

// Shows a fatal error to the user when no console shows it. Linux: the text
// goes to standard error, which is where a service manager collects it.
void ZobrazChybu(const std::string& titulok, const std::string& text);

// Whether ZobrazChybu shows a window of its own (Windows) rather than the
// standard error that already carries the log line (Linux).
extern const bool kChybaVOkne;

}  // namespace brevlin::platforma
