#pragma once
// The platform layer: everything the program asks of the operating system
// beyond plain files and sockets. One interface; this build implements it for
// Linux (the program was first written for Windows, whose services these
// operations stand in for).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin::platforma {

// Absolute path of the running program file; empty when it cannot be named.
std::string CestaProgramu();

// The machine-wide folder for program data (the role ProgramData plays on
// Windows): $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
std::string SpolocnyPriecinokDat();

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config; empty
// when neither is known.
std::string PouzivatelskyKonfiguracnyPriecinok();

// Whether two paths or command lines name the same thing on this system:
// Linux file names are case-sensitive, so they are compared as written.
bool RovnakeCesty(std::string_view a, std::string_view b);

// Protects bytes so that only this user on this computer can read them back.
// On Linux the key is ~/.config/Brevlin/ochrana-hesiel.kluc whatever
// XDG_CONFIG_HOME says, so every copy of the user (a session's, cron's) finds
// it; a key an older version made under XDG_CONFIG_HOME is moved there.
// `entropia` is bound in as associated data: a blob protected with other
// entropy cannot be opened. Errors carry the system's own wording.
[[nodiscard]] Vysledok<std::string> ChranData(std::string_view data, std::string_view entropia);
[[nodiscard]] Vysledok<std::string> OdkryData(std::string_view blob, std::string_view entropia);

// Has the C library read the computer's time zone once, now, rather than
// look at its file again for every local date it converts (glibc does that
// while TZ is unset: a file check for each call record of an import). A TZ
// the user set stays as it is. Called at start, before any thread runs.
// On Windows a TZ that the C runtime cannot read (an IANA name such as
// "Europe/Bratislava", which it takes for UTC) is set aside there, and the
// zone of the system holds.
void UstalCasovePasmo();
// The TZ that UstalCasovePasmo set aside; none when TZ is unset or used as it
// is. Start-up logs it once its log is open.
std::optional<std::string> IgnorovaneTZ();

// The program's command line as UTF-8 texts, the program first. Windows
// hands main() its arguments in the local code page, where a letter outside
// it (the "á" of a folder "Dáta") is lost, so there they are read again from the wide
// command line; elsewhere argv already is the bytes given.
std::vector<std::string> ArgumentyProgramu(int argc, char** argv);

}  // namespace brevlin::platforma
