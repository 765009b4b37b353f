#pragma once
// The status block of the main page "/api/info" and the extension editor
// "/api/extnames", with the builders of their lists.

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/extnames.h"
#include "web/web.h"

namespace brevlin {

class Store;
class StavPosty;

void RegistrujInfo(Smerovac& m, const KontextWebu& k);
void RegistrujEditorKlapiek(Smerovac& m, const KontextWebu& k);

// One object per extension of calls not deleted, by extension text: "ext",
// "name" and "label".
nlohmann::ordered_json extensionList(Store& store, const ExtNameStore& names);

// The extensions seen in calls not deleted and every row of the directory,
// each once, in extension order.
std::vector<ExtNameRow> extNameRows(Store& store, const ExtNameStore& names);

// With a mail status its "chyba", "prijemcov" and "posledne_odoslanie",
// "zapnute" (reports on and an SMTP host set) and "kedy"; without one only
// "zapnute" false.
nlohmann::ordered_json postaInfo(const Config& cfg, const StavPosty* posta);

// "zapnuta" from the start-up configuration, "aktivnych" and "pravidlo" of
// the ongoing incidents, "zablokovane" the extensions of the program's
// standing blocks (null when none or unreadable).
nlohmann::ordered_json bezpecnostInfo(const Config& cfg, Store& store);

}  // namespace brevlin
