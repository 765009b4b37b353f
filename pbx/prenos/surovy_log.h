#pragma once
// The raw-line log of the push collectors: the lines a PBX sent that no call
// could be read from (and, for diagnostics, every line received), so that a
// profile can be tuned after the fact.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevlin {

// What the raw-line log takes in one day, so that anyone who can connect
// cannot fill the disk.
inline constexpr std::size_t kSurovyLogNaDen = 10 << 20;

// Appends "YYYY-MM-DD HH:MM:SS<TAB><riadok><LF>" (local time) to the file at
// `cesta`, created with mode 0640 when missing; control bytes other than TAB
// are written as \xNN. Nothing happens for an empty path; a failure to open
// or write is ignored, because losing a diagnostic line must never stop the
// collection. The file is opened for appending only and the entry goes out
// in one write, so entries of several connections never interleave.
//
// Past `denneNajviac` bytes in a day (counted per path for the whole
// process, so a reload does not start the count again) one line says that
// the rest of the day is left out; the first entry of a later day is preceded
// by one line saying how many lines and bytes were left out.
void zapisSurovyRiadok(const std::string& cesta, std::string_view riadok, std::size_t denneNajviac = kSurovyLogNaDen);

}  // namespace brevlin
