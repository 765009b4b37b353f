#pragma once
// The program's places (program folder, data home) and the file helpers that
// several parts share: the readable text of a failed write, a copy that never
// overwrites and the atomic write. The path algebra is in base/cesty.h.

#include <optional>
#include <string>
#include <string_view>

#include "base/chyba.h"
#include "base/subory.h"  // Existuje

namespace brevlin {

// The folder of the program file; "." when it cannot be named.
std::string PriecinokProgramu();
// "Brevlin" in the machine-wide data folder, else in the user's configuration
// folder, else "data" in the program folder.
std::string PriecinokDat();

// The readable error of a failed write of `ucel` (what it is) at `cesta`. A
// refused permission explains where data belongs.
Chyba ChybaZapisu(std::string_view ucel, std::string_view cesta, const Chyba& err);

// Whether two paths name the same place (absolute, links resolved, cleaned,
// compared without regard to case).
bool jeTenIsty(std::string_view a, std::string_view b);

// Copies a file to a new file (mode 0644) that must not exist yet.
[[nodiscard]] Hotovo skopirujSubor(const std::string& zdroj, const std::string& ciel);

// Writes a file whole or not at all: a temporary file in the same folder named
// by `vzor` (its "*" replaced by a random part), flushed, renamed over the
// target, and the folder flushed so that the rename survives a power cut.
// Failures name `ucel`, by default the file's base name.
[[nodiscard]] Hotovo zapisAtomicky(const std::string& cesta, std::string_view vzor, std::string_view obsah,
                                   unsigned mod = 0644, std::string_view ucel = {});

// Reads a whole file. The error keeps the errno (ENOENT for a missing file).
[[nodiscard]] Vysledok<std::string> CitajSubor(const std::string& cesta);

// Creates a folder with its parents (mode 0755).
[[nodiscard]] Hotovo VytvorPriecinky(const std::string& cesta);

}  // namespace brevlin
