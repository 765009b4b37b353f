#pragma once
// The record that starts the program when the user logs on (on Windows the
// "Brevlin" value under the user's Run key; on Linux an XDG autostart entry).
// The record holds one command line, written in the form its reader expects.

#include <string>
#include <vector>

#include "base/chyba.h"

namespace brevlin::platforma {

class ZaznamSpustania {
public:
  virtual ~ZaznamSpustania() = default;
  // The command line of `argumenty` (the program first) as the record holds it.
  [[nodiscard]] virtual Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const = 0;
  // The stored command line; empty when there is no record.
  [[nodiscard]] virtual Vysledok<std::string> Citaj() = 0;
  [[nodiscard]] virtual Hotovo Zapis(const std::vector<std::string>& argumenty) = 0;
  // Removing a record that does not exist succeeds.
  [[nodiscard]] virtual Hotovo Zmaz() = 0;
};

// The record of the logged-on user.
ZaznamSpustania& ZaznamSpustaniaSystemu();

}  // namespace brevlin::platforma
