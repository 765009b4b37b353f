#pragma once
// Secrets in config.json may be readable or protected: "dpapi:" followed by
// the base64 of bytes that only this user on this computer can read back.

#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

[[nodiscard]] Vysledok<std::string> EncryptSecret(std::string_view plain);
// A value without the prefix comes back unchanged, so every user of a secret
// can call this on whatever the file holds.
[[nodiscard]] Vysledok<std::string> DecryptSecret(std::string_view value);
bool IsEncrypted(std::string_view value);

}  // namespace brevlin
