#pragma once
// Windows command lines, in the form CommandLineToArgvW (and the C runtime
// of every program) splits back into the same arguments. Pure text work, so
// it is built and tested on every platform.

#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin::platforma {

// One argument after the program: a switch ("-straz", "/f": it begins with
// '-' or '/' and holds no blank or quote) stays bare; every other value is put
// in double quotes, with a quote written as \" and the backslashes before a
// quote or before the closing quote doubled. A path without a trailing
// backslash therefore reads "path".
std::string ArgumentWindows(std::string_view a);

// The program in double quotes (the first argument is read up to the next
// quote, without escapes, so a program path holding a quote is refused), then
// each argument after a blank. A zero character, CR or LF anywhere is refused.
[[nodiscard]] Vysledok<std::string> RiadokWindows(const std::vector<std::string>& argumenty);

}  // namespace brevlin::platforma
