#pragma once
// When the wizard may use a stored secret for settings it was sent: only for
// the very target the secret was stored for, over a connection no weaker
// than it was stored with. A secret left empty in the form means "keep the
// stored one"; sending it to another host, port, user or client ID would
// hand it to whoever runs that target, and sending it without TLS or
// without the certificate check to whoever listens on the way.

#include <optional>
#include <string>
#include <string_view>

#include "core/config.h"

namespace brevlin {

// The PBX settings of `kind` in `novy` reach the same target as in `ulozeny`:
// 3CX the URL (normalised, trimmed, any case) and the client ID; Yeastar the
// host (trimmed, any case), port and client ID; Grandstream and SMDR host,
// port and user; FreePBX (and any other kind) host, port, user and the database
// (trimmed, any case). "Equal" without a qualifier is byte for byte. The
// connection of `novy` must be as safe as the stored one: plain HTTP below
// TLS without the certificate check below TLS with it (Yeastar's use_https
// and insecure_tls, 3CX's and Grandstream's insecure_tls; the database
// connection of FreePBX has no such setting).
bool RovnakyCielUstredne(std::string_view kind, const Config& ulozeny, const Config& novy);

// The mail server of `novy` is the stored one: the host trimmed in any case,
// the effective port (the given one, else 465 for an implicit-TLS mode,
// else 587) and the user byte for byte; and the connection no weaker: TLS
// from the first byte not given up for STARTTLS, the certificate check not
// switched off.
bool RovnakyCielPosty(const SMTPConfig& ulozeny, const SMTPConfig& novy);

// The secret a wizard form goes on with for one secret field. A secret
// typed in is its own. A field left empty stands for the stored secret, and
// so does a protected text, which only a secret this program stored may be
// (the form never gets one back, and nothing else is handed to the
// decryption). The stored secret goes only to the target it was stored for
// (`rovnakyCiel`): none when it would go elsewhere, and it must be typed
// again. The save, the connection test, the detection and the test mail all
// follow this one rule, so that what a test tries is what a save keeps.
std::optional<std::string> TajneFormulara(const std::string& zadane, const std::string& ulozene, bool rovnakyCiel);

// The chosen kind's secret in `novy` (a request laid over the stored
// settings, its own secret field as sent) set as TajneFormulara gives it
// against `ulozeny`: the FreePBX password (also of an unknown kind), the
// Yeastar and 3CX client secret, the Grandstream password and the SMDR
// login's password. Settings that log in to no PBX need no SMDR password, so
// one stored for another target is dropped there rather than refused. False
// when the stored secret must not go to the target of `novy`; the 3CX CDR
// socket has no secret.
bool TajneUstredne(std::string_view kind, const Config& ulozeny, Config& novy);

// The field of the chosen kind's secret in `c`; none for the 3CX CDR socket.
std::string* TajneDruhu(std::string_view kind, Config& c);

}  // namespace brevlin
