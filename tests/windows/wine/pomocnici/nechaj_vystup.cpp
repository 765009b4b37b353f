// Starts cakaj.exe (beside it) with its own standard handles inherited,
// prints "potomok=<its id>" and ends at once: the output pipe stays open in a
// program that outlives it.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
  wchar_t cesta[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, cesta, MAX_PATH);
  std::wstring p(cesta, n);
  std::wstring riadok = L"\"" + p.substr(0, p.find_last_of(L"\\/") + 1) + L"cakaj.exe\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, riadok.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 2;
  std::printf("potomok=%lu\n", pi.dwProcessId);
  std::fflush(stdout);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}
