#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

std::wstring Siroky(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring o(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), o.data(), n);
  return o;
}

std::string Uzky(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string o(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), o.data(), n, nullptr, nullptr);
  return o;
}

std::wstring MaleAkoWindows(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

Chyba ChybaWindows(DWORD kod, std::string_view operacia) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, kod, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) {
    std::wstring_view w(buf, n);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) {
      w.remove_suffix(1);
    }
    text = Uzky(w);
  }
  if (buf != nullptr) LocalFree(buf);
  if (text.empty()) text = "chyba systemu " + std::to_string(kod);
  std::string s(operacia);
  if (!s.empty()) s += ": ";
  return Chyba::ZErrno(static_cast<int>(kod), s + text);
}

Chyba PoslednaChyba(std::string_view operacia) { return ChybaWindows(GetLastError(), operacia); }

std::wstring SystemovyProgram(std::wstring_view meno) {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::wstring(meno);
  return std::wstring(buf, n) + L"\\" + std::wstring(meno);
}

}  // namespace brevlin::platforma
