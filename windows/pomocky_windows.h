#pragma once
// What every Windows implementation in this folder shares: the conversion
// between the program's UTF-8 and the system's UTF-16, and errors made from
// the system's error codes in the system's own wording.

#include <windows.h>

#include <string>
#include <string_view>

#include "base/chyba.h"
#include "base/siroke_texty_windows.h"

namespace brevlin::platforma {

// Siroky and Uzky, UTF-8 to UTF-16 and back, come from the base layer.
using brevlin::Siroky;
using brevlin::Uzky;

// Lower case as Windows folds names: every letter the system knows (Ž too),
// not only A to Z as MaleAscii does, so that two spellings of one path or
// computer name give one text.
std::wstring MaleAkoWindows(std::wstring s);

// "<operacia>: <the system's message>", carrying the code.
Chyba ChybaWindows(DWORD kod, std::string_view operacia);
// The same for GetLastError().
Chyba PoslednaChyba(std::string_view operacia);

// The full path of a program in the system folder (System32), so that a
// program of that name in the working folder or on PATH is never run instead.
std::wstring SystemovyProgram(std::wstring_view meno);

}  // namespace brevlin::platforma
