#pragma once
// What the Windows tray starts besides itself (the browser through rundll32,
// the folder through explorer), replaceable so that tests can record the
// starts instead of opening windows.

#include <functional>
#include <string>

#include "base/chyba.h"

namespace brevlin::platforma {

// program (full path), command line → the start's result; the program is
// not waited for.
using SpustacListy = std::function<Hotovo(const std::string& program, const std::string& riadok)>;
// An empty function puts back the real start (CreateProcessW).
void NastavSpustacListy(SpustacListy spustac);

}  // namespace brevlin::platforma
