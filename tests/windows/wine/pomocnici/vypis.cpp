// Stand-in for netstat and tasklist in the test prefix (Wine's own list
// nothing useful): copied into the system folder under their names, it prints
// C:\brevlin-vypisy\<its own name>.txt as the answer, whatever it is asked.
// No such file: exit code 1 and no output.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
  wchar_t cesta[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, cesta, MAX_PATH);
  std::wstring meno(cesta, n);
  meno = meno.substr(meno.find_last_of(L"\\/") + 1);
  meno = meno.substr(0, meno.rfind(L'.'));
  HANDLE f = CreateFileW((L"C:\\brevlin-vypisy\\" + meno + L".txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  char buf[4096];
  DWORD precitane = 0;
  while (ReadFile(f, buf, sizeof buf, &precitane, nullptr) && precitane > 0) std::fwrite(buf, 1, precitane, stdout);
  CloseHandle(f);
  return 0;
}
