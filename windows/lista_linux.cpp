#include "windows/lista.h"

namespace brevlin::platforma {

Hotovo SpustiListu(ProceduraListy&, const std::u16string&, const std::function<std::string_view(int)>&) {
  return Zlyhanie("ikona v liste na tomto systeme nie je k dispozicii");
}

const bool kMaListu = false;

bool ZatvorListu() { return false; }

bool PosliPrikazListe(int) { return false; }

}  // namespace brevlin::platforma
