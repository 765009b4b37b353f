#pragma once
// Path algebra: pure functions of a path text and a style, the way POSIX
// or Windows reads it, so that either can be tested on any system. Nothing
// here touches a file, except that AbsolutnaCesta makes a relative path
// absolute against the working folder.
//
// The Windows style takes "\" and "/" for separators and writes "\"; a path
// may begin with a volume: a drive letter ("C:") or a UNC share
// ("\\server\share"). Absolute are a drive with a root ("C:\x") and every
// UNC path; "\x" (root of the working folder's drive) and "C:x" (relative to
// that drive's working folder) are not. Names compare without regard to the
// case of A to Z.

#include <optional>
#include <string>
#include <string_view>

namespace brevlin {

enum class StylCesty { Posix, Windows };
#ifdef _WIN32
inline constexpr StylCesty kStylSystemu = StylCesty::Windows;
inline constexpr char kOddelovacSystemu = '\\';
#else
inline constexpr StylCesty kStylSystemu = StylCesty::Posix;
inline constexpr char kOddelovacSystemu = '/';
#endif

// "." and ".." resolved, doubled separators merged, Windows separators
// written "\"; "." for an empty path.
std::string CistaCesta(std::string_view p, StylCesty s = kStylSystemu);
bool JeAbsolutna(std::string_view p, StylCesty s = kStylSystemu);
// The volume at the start of a Windows path ("C:", "\\server\share"); empty
// for POSIX and for a path without one.
std::string_view VolumeCesty(std::string_view p, StylCesty s = kStylSystemu);
std::string SpojCesty(std::string_view a, std::string_view b, StylCesty s = kStylSystemu);
std::string PriecinokCesty(std::string_view p, StylCesty s = kStylSystemu);  // folder part, "." when none
std::string MenoSuboru(std::string_view p, StylCesty s = kStylSystemu);      // last element
// The text after the last "/" or "\", all of `p` when it has neither: the
// file's name in a path that may have been written for Windows. Unlike
// MenoSuboru in the POSIX style it takes "\" for a separator too, and a
// trailing separator gives the empty text.
std::string_view MenoZaLomkou(std::string_view p);
// Against the working folder; kept as given when that cannot be read.
std::string AbsolutnaCesta(std::string_view p);
// Against the folder `pracovny` (absolute): what AbsolutnaCesta does with
// the working folder, as a pure function.
std::string AbsolutnaCestaOd(std::string_view pracovny, std::string_view p, StylCesty s = kStylSystemu);
// The path of `ciel` relative to `zaklad` (both absolute, cleaned); none when
// no relative path can be formed (another volume, say).
std::optional<std::string> RelativnaCesta(std::string_view zaklad, std::string_view ciel, StylCesty s = kStylSystemu);
// Whether two cleaned paths are written alike as the style compares names:
// exactly for POSIX, without regard to the case of A to Z for Windows.
bool RovnakoZapisane(std::string_view a, std::string_view b, StylCesty s = kStylSystemu);

}  // namespace brevlin
