// Writes what it was started with into the file named by its first argument:
// its working folder, whether it has a console, the type of its standard
// output, then each further argument on a line of its own.
#include <windows.h>

#include <string>

#include "windows/wine/pomocnik.h"

#include "windows/pomocky_windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 3;
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::string s = "cwd=" + brevlin::platforma::Uzky(cwd) + "\n";
  s += std::string("konzola=") + (GetConsoleWindow() != nullptr ? "ano" : "nie") + "\n";
  DWORD typ = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
  s += std::string("vystup=") + (typ == FILE_TYPE_CHAR ? "znakovy" : typ == FILE_TYPE_DISK ? "subor" : "iny") + "\n";
  for (int i = 2; i < argc; ++i) s += "[" + brevlin::platforma::Uzky(argv[i]) + "]\n";
  return brevlin::testy::ZapisSpravu(argv[1], s) ? 0 : 1;
}
