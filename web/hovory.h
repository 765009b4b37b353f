#pragma once
// The routes that read and change calls: the call list "/api/calls", the
// legs of one call "/api/hovor", the bulk actions "/api/hovory/akcia" and
// the CSV export "/api/export.csv".

#include <string>
#include <vector>

#include "base/cas.h"
#include "store/store.h"
#include "web/web.h"

namespace brevlin {

void RegistrujHovory(Smerovac& m, const KontextWebu& k);

// The export's file name: the text of "export.subor" with the local date
// of `dnes` as eight digits.
std::string MenoExportu(const Prekladac& p, const Cas& dnes);

}  // namespace brevlin
