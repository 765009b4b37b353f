#pragma once
// The raw-line log of the push collectors: the lines a PBX sent that no call
// could be read from (and, for diagnostics, every line received), so that a
// profile can be tuned after the fact.

#include <string>
#include <string_view>

namespace brevlin {

// Appends "YYYY-MM-DD HH:MM:SS<TAB><riadok><LF>" (local time) to the file at
// `cesta`, created with mode 0640 when missing. Nothing happens for an empty
// path; a failure to open or write is ignored, because losing a diagnostic
// line must never stop the collection. The file is opened for appending only
// and the entry goes out in one write, so entries of several connections
// never interleave.
void zapisSurovyRiadok(const std::string& cesta, std::string_view riadok);

}  // namespace brevlin
