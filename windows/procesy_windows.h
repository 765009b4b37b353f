#pragma once
// A detached start from a command line already written (for programs that
// read their line in a form of their own, such as rundll32).

#include <string>

#include "base/chyba.h"

namespace brevlin::platforma {

[[nodiscard]] Vysledok<int> SpustiRiadokOddelene(const std::string& program, const std::string& riadok,
                                                 const std::string& priecinok = {});

}  // namespace brevlin::platforma
