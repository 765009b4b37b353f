#pragma once
// Standard base64 with padding (RFC 4648), strict on reading.

#include <optional>
#include <string>
#include <string_view>

namespace brevlin {
std::string Base64(std::string_view data);
std::optional<std::string> ZBase64(std::string_view text);  // none for anything not strict padded base64
}  // namespace brevlin
