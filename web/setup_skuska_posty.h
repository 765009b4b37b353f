#pragma once
// The setup wizard's test mail: one message sent with the SMTP settings
// entered in the wizard, the stored password reused only for the very
// server it was stored for. Nothing is saved.

#include <string_view>

#include "base/chyba.h"
#include "core/config.h"
#include "core/i18n.h"

namespace brevlin {

// The SMTP settings to test. A password left empty while one is stored, or
// sent protected, is taken from `zaklad` only for the same target (the host
// trimmed and in any case, the port in use, the user byte for byte);
// another target gives "sprievodca.posta_heslo_znova".
[[nodiscard]] Vysledok<SMTPConfig> prectajPostu(SMTPConfig vstup, const Config& zaklad, const Prekladac& p);

// The whole work of "/api/setup/test-posta": {"smtp": {...}, "prijemca": "..."}
// read, the settings taken over `aktualny`, and the test mail sent; an
// error is the text to answer with status 400.
[[nodiscard]] Hotovo PosliSkusobnuPostu(std::string_view telo, const Config& aktualny, const Prekladac& p);

}  // namespace brevlin
