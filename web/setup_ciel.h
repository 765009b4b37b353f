#pragma once
// When the wizard may use a stored secret for settings it was sent: only for
// the very target the secret was stored for. A secret left empty in the form
// means "keep the stored one"; sending it to another host, port, user or
// client ID would hand it to whoever runs that target.

#include <string_view>

#include "core/config.h"

namespace brevlin {

// The PBX settings of `kind` in `novy` reach the same target as in `ulozeny`:
// 3CX the URL (normalised, trimmed, any case) and the client ID; Yeastar the
// host (trimmed, any case), port and client ID; Grandstream and SMDR host,
// port and user; FreePBX (and any other kind) host, port, user and the database
// (trimmed, any case). "Equal" without a qualifier is byte for byte.
bool RovnakyCielUstredne(std::string_view kind, const Config& ulozeny, const Config& novy);

// The mail server of `novy` is the stored one: the host trimmed in any case,
// the effective port (the given one, else 465 for an implicit-TLS mode,
// else 587) and the user byte for byte.
bool RovnakyCielPosty(const SMTPConfig& ulozeny, const SMTPConfig& novy);

}  // namespace brevlin
