#pragma once
// Decisions every collector shares when it turns a PBX record into a Call:
// which numbers are extensions and what that says about the direction, how a
// duration written as text becomes seconds, the number inside a caller-ID
// text, the four statuses, and splitting a comma list without breaking quoted
// parts. Pure functions, no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cas.h"
#include "core/collector.h"

namespace brevlin {

// Not empty, at most extMaxLen bytes, ASCII digits only (no trimming).
// Nothing is an extension when extMaxLen is 0 or less.
bool isExtension(std::string_view s, int extMaxLen);

struct Smer {
  std::string direction;  // "in", "out" or "internal"
  std::string ext;        // the extension charged; empty when none
};
// Extension to extension is internal (charged to the source), extension to
// outside is outgoing, anything else incoming (charged to the destination
// when that is an extension).
Smer classify(std::string_view src, std::string_view dst, int extMaxLen);

// The first value that is not blank, trimmed; empty when none.
std::string prvyNeprazdny(const std::vector<std::string>& hodnoty);

// Seconds of a duration as PBXs write it: "83", "1:23", "00:01:23",
// "00:01:23.456", "1.02:03:04" (days before the dot), "00:01'23" and "1'23"
// (an apostrophe before the seconds), and the ISO 8601 form
// "PT1M16.46S" (fractions dropped). Unreadable text is 0; a reading beyond
// kNajdlhsieTrvanie either way is kPrilisDlheTrvanie with its sign, never a
// wrapped number.
std::int64_t trvanieNaSekundy(std::string_view s);

// An ISO 8601 duration as 3CX V20 writes it ("PT1M16.46S", "PT2M",
// "P1DT2H"): days, weeks, hours, minutes and seconds, a fraction of a second
// dropped; a reading beyond kNajdlhsieTrvanie is kPrilisDlheTrvanie. None
// when the text is not of that form.
std::optional<std::int64_t> IsoTrvanie(std::string_view s);

// The number of a caller-ID text: inside the last "<...>", else before a "(",
// else the text itself; trimmed.
std::string cisloZPopisu(std::string_view s);

// A PBX disposition as "ANSWERED", "NO ANSWER", "BUSY" or "FAILED"; an
// unknown one passes trimmed and upper-cased.
std::string normalizujStav(std::string_view s);

// Splits at commas outside double quotes; quotes stay in the pieces. A piece
// ended by a comma stays even when empty; the last one only when not empty.
std::vector<std::string> rozdelMimoUvodzoviek(std::string_view s);

// The order of a date's parts: year-month-day, month-day-year, day-month-year.
enum class PoradieDatumu { RMD, MDR, DMR };
// A date and time as PBXs write them, read on the local clock: the date with
// four-digit year and two-digit month and day in order p, `oddelovac`
// between them, then `medzi` and "H:MM:SS" (one- or two-digit hour) with an
// optional fraction of a second, to the end of the text. None when the text
// has another form or names no real day and time.
std::optional<Cas> LokalnyCasVTvare(std::string_view s, char oddelovac, PoradieDatumu p, char medzi = ' ');

}  // namespace brevlin
