#pragma once
// Date and time layouts written as the reference moment 2 January 2006,
// 15:04:05 would appear: "02/01/2006 15:04:05", "2006/01/02 15:04:05",
// "02.01.06 15:04:05". The elements are 2006 (four-digit year), 06 (two-digit
// year: 00-68 mean 2000-2068, 69-99 mean 1969-1999), 01 (month), 02 (day),
// 15 (hour), 03 (hour on the twelve-hour clock, 01-12), 04 (minute), 05
// (second) and PM (the half of the day, "AM" or "PM" in either case: PM adds
// twelve hours below 12, and 12 AM is midnight); every other character stands
// for itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cas.h"

namespace brevlin {

class VzorCasu {
public:
  explicit VzorCasu(std::string_view vzor);

  // The local time that `text` gives, when it fits the layout exactly (every
  // numeric element with all its digits, every other character as written,
  // nothing left over) and names a real date and time.
  std::optional<Cas> Citaj(std::string_view text) const;

private:
  enum class Prvok { Text, Rok4, Rok2, Mesiac, Den, Hodina, Hodina12, Minuta, Sekunda, Poludnie };
  struct Kus {
    Prvok prvok;
    std::string text;  // for Text
  };
  std::vector<Kus> kusy_;
};

}  // namespace brevlin
