#pragma once
// Where the tests find the small programs built beside them.

#include <windows.h>

#include <string>

#include "windows/platforma.h"

namespace brevlin::testy {

// The full path of <meno>.exe in the test program's folder.
inline std::string Pomocnik(const std::string& meno) {
  std::string p = platforma::CestaProgramu();
  return p.substr(0, p.find_last_of("\\/") + 1) + meno + ".exe";
}

// Writes a helper's report into the file the test named; false when the file
// cannot be made.
inline bool ZapisSpravu(const wchar_t* cesta, const std::string& s) {
  HANDLE f = CreateFileW(cesta, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = WriteFile(f, s.data(), static_cast<DWORD>(s.size()), &n, nullptr) && n == s.size();
  CloseHandle(f);
  return ok;
}

}  // namespace brevlin::testy
