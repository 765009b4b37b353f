// Reports how the console check sees the way it was started, into the file
// named by its argument: whether it had a console, whether it hid it as its
// own, and whether a console is left after that.
#include <windows.h>

#include <string>

#include "windows/konzola.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 3;
  auto ano = [](bool b) { return std::string(b ? "ano" : "nie"); };
  std::string s = "mala=" + ano(brevlin::platforma::MaKonzolu());
  s += " skryta=" + ano(brevlin::platforma::SkryKonzolu());
  s += " po=" + ano(GetConsoleWindow() != nullptr);
  HANDLE f = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD n = 0;
  WriteFile(f, s.data(), static_cast<DWORD>(s.size()), &n, nullptr);
  CloseHandle(f);
  return 0;
}
