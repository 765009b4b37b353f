#pragma once
// Path algebra on "/"-separated paths: nothing here touches a file, except
// that a relative path is made absolute against the working folder.

#include <optional>
#include <string>
#include <string_view>

namespace brevlin {

std::string CistaCesta(std::string_view p);  // "." and ".." resolved, doubled "/" merged
bool JeAbsolutna(std::string_view p);        // begins with "/"
std::string SpojCesty(std::string_view a, std::string_view b);
std::string PriecinokCesty(std::string_view p);  // folder part, "." when none
std::string MenoSuboru(std::string_view p);      // last element
// The text after the last "/" or "\", all of `p` when it has neither: the
// file's name in a path that may have been written for Windows. Unlike
// MenoSuboru it takes "\" for a separator too, and a trailing separator
// gives the empty text.
std::string_view MenoZaLomkou(std::string_view p);
std::string AbsolutnaCesta(std::string_view p);  // against the working folder; kept when that fails
// The path of `ciel` relative to `zaklad` (both absolute, cleaned); none when
// no relative path can be formed.
std::optional<std::string> RelativnaCesta(std::string_view zaklad, std::string_view ciel);

}  // namespace brevlin
