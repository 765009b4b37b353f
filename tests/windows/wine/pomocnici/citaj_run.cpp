// Prints the current user's Run value "Brevlin" in UTF-8 (what Windows runs
// at the user's logon), exactly as stored; exits 1 when there is none.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int wmain() {
  _setmode(_fileno(stdout), _O_BINARY);
  wchar_t hodnota[4096];
  DWORD velkost = sizeof hodnota;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Brevlin", RRF_RT_REG_SZ,
                   nullptr, hodnota, &velkost) != ERROR_SUCCESS) {
    return 1;
  }
  std::wstring w(hodnota);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}
