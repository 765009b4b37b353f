#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

std::wstring MaleAkoWindows(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

Chyba ChybaWindows(DWORD kod, std::string_view operacia) {
  std::string s(operacia);
  if (!s.empty()) s += ": ";
  return Chyba::ZErrno(static_cast<int>(kod), s + TextChybyWindows(kod));
}

Chyba PoslednaChyba(std::string_view operacia) { return ChybaWindows(GetLastError(), operacia); }

std::wstring SystemovyProgram(std::wstring_view meno) {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::wstring(meno);
  return std::wstring(buf, n) + L"\\" + std::wstring(meno);
}

}  // namespace brevlin::platforma
