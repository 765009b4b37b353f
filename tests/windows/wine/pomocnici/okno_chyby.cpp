// Plays the user at an error box: waits up to a minute for a message box,
// prints its title and its text (UTF-8), and closes it as its OK button does.
// Exits 1 when no box came.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

int wmain() {
  for (int i = 0; i < 600; ++i) {
    // A message box is a dialog whose text is its static item 0xFFFF.
    HWND okno = FindWindowW(L"#32770", nullptr);
    if (okno != nullptr) {
      wchar_t titulok[512] = {}, text[4096] = {};
      GetWindowTextW(okno, titulok, 512);
      GetDlgItemTextW(okno, 0xFFFF, text, 4096);
      std::string s = Utf8(titulok) + "\n" + Utf8(text) + "\n";
      std::fwrite(s.data(), 1, s.size(), stdout);
      std::fflush(stdout);
      PostMessageW(okno, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(100);
  }
  std::puts("no box");
  return 1;
}
