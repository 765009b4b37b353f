#include "app/koniec_behu.h"

#include "core/log.h"

namespace brevlin {

void KoniecBehu::Ukonci(std::string popis, bool koniecRelacie) {
  // A second asker (the tray closed after the console's request, say) waits
  // until the first has ended the run, and then does nothing.
  std::call_once(raz_, [&] {
    {
      std::lock_guard<std::mutex> g(mu_);
      popis_ = std::move(popis);
    }
    // The system may end the process as soon as the session's end is
    // answered: the line comes first, then the store is closed.
    if (koniecRelacie) {
      Loguj("Relacia Windows sa konci (odhlasenie alebo vypnutie) - Brevlin konci bez znacky o zastaveni.");
    }
    ukonci_(!koniecRelacie);
  });
}

void KoniecBehu::Ziadost(const platforma::ZiadostOKoniec& z) { Ukonci(z.ako, z.koniecRelacie); }

void KoniecBehu::Lista(DovodKonca d) {
  if (d == DovodKonca::KoniecRelacie) return Ukonci("koncom relacie Windows", true);
  Ukonci("z ikony v listi", false);
}

std::string KoniecBehu::Popis() {
  std::lock_guard<std::mutex> g(mu_);
  return popis_;
}

}  // namespace brevlin
