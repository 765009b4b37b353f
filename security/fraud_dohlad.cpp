// The incident step: what becomes of each rule's result in a pass.
#include "security/fraud.h"

namespace brevlin {

// Opening, updating and ending incidents, their mails and the blocking are
// not built yet (README, "Not built yet"): a pass computes every rule's
// result and this step lets it go.
Hotovo StrazcaPodvodov::spracujIncident(const FraudPravidlo& /*p*/, const zasahPravidla* /*z*/, const Cas& /*teraz*/) {
  return {};
}

}  // namespace brevlin
