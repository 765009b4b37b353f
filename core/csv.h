#pragma once
// The CSV reader that every CSV file of the program goes through (price
// lists, the extension directory, the risky-prefix list, CSV replies of a
// PBX), and the number parsers for its fields.
//
// Quoting is strict: a field enclosed in double quotes may hold separators,
// line breaks and doubled quotes; a quote inside an unquoted field, or
// anything but a separator or the line end behind a closing quote, is an
// error that names the line and the column (counted in characters from 1).
// Records may have any number of fields. A UTF-8 byte-order mark at the start
// of the text is skipped, as spreadsheet programs write one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin {

struct NastavenieCSV {
  char oddelovac = ';';
  // Lines whose very first character is this one are comments; '\0' = none.
  char komentar = '#';
  // Leading blanks of every field are dropped (so a quoted field may follow them).
  bool orezUvod = true;
};

using ZaznamCSV = std::vector<std::string>;

// Reads the whole text. Line ends are LF or CR LF (inside a quoted field CR LF
// becomes LF); lines that are empty or hold only blanks are skipped.
[[nodiscard]] Vysledok<std::vector<ZaznamCSV>> CitajCSV(std::string_view text, const NastavenieCSV& nastavenie = {});

// The text without a leading UTF-8 byte-order mark.
std::string_view BezBOM(std::string_view text);

// A decimal number as users write it in these files: trimmed, every "," taken
// as the decimal point, an optional sign and exponent; no thousands separator.
// Only finite values: "inf", "nan", hexadecimal forms and overflow are refused.
std::optional<double> parseNum(std::string_view s);

// A whole number, trimmed, with an optional sign; none when it does not fit.
std::optional<long long> ParseCele(std::string_view s);

}  // namespace brevlin
