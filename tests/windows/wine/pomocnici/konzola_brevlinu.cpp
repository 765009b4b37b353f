// Runs a program in a console of its own making, whose code page is the
// Central European OEM one (852) as on a Slovak Windows, and writes what the
// console then shows, as UTF-8, into the file named first: the program's
// command line follows. Exits with the program's exit code (99 when it could
// not be run).
#include <windows.h>

#include <string>

#include "windows/wine/pomocnik.h"

namespace {

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Every line of the screen buffer, its trailing blanks cut.
std::string CoUkazuje(HANDLE vystup) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(vystup, &info)) return "<no screen buffer>";
  std::string o;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    std::wstring riadok(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD n = 0;
    ReadConsoleOutputCharacterW(vystup, riadok.data(), static_cast<DWORD>(riadok.size()), COORD{0, y}, &n);
    riadok.resize(n);
    while (!riadok.empty() && riadok.back() == L' ') riadok.pop_back();
    o += Utf8(riadok) + "\n";
  }
  return o;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 99;
  FreeConsole();
  if (!AllocConsole()) return 99;
  SetConsoleOutputCP(852);
  SECURITY_ATTRIBUTES dedit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE vystup = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &dedit,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE vstup = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &dedit,
                             OPEN_EXISTING, 0, nullptr);
  if (vystup == INVALID_HANDLE_VALUE || vstup == INVALID_HANDLE_VALUE) return 99;
  // The rest of this helper's own command line is the program's.
  std::wstring riadok = GetCommandLineW();
  std::wstring druhy = argv[1];
  std::size_t kde = riadok.find(druhy);
  kde = riadok.find(L' ', kde + druhy.size());
  std::wstring program = kde == std::wstring::npos ? L"" : riadok.substr(kde + 1);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = vstup;
  si.hStdOutput = vystup;
  si.hStdError = vystup;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, program.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 99;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD kod = 99;
  GetExitCodeProcess(pi.hProcess, &kod);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (!brevlin::testy::ZapisSpravu(argv[1], CoUkazuje(vystup))) return 99;
  return static_cast<int>(kod);
}
