#pragma once
// The program's UTF-8 and the UTF-16 of the Windows API, and errors made from
// the system's error codes in the system's own wording.

#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

std::wstring Siroky(std::string_view s);
std::string Uzky(std::wstring_view s);

// The system's message for an error code, without the closing full stop.
std::string TextChybyWindows(unsigned long kod);
// The errno a POSIX system gives the same condition (ENOENT for a missing
// file or folder, EACCES for a refused access …); EIO for any other.
int ErrnoZChybyWindows(unsigned long kod);
// "<operacia> <cesta>: <the system's message>", carrying the errno of the
// condition (ErrnoZChybyWindows) as its code.
Chyba ChybaSuboruWindows(unsigned long kod, const std::string& operacia, const std::string& cesta);

}  // namespace brevlin
