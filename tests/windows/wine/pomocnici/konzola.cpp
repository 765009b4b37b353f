// Reports how the console check sees the way it was started, into the file
// named by its argument: whether it had a console, whether it hid it as its
// own, and whether a console is left after that.
#include <windows.h>

#include <string>

#include "windows/wine/pomocnik.h"

#include "windows/konzola.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 3;
  auto ano = [](bool b) { return std::string(b ? "ano" : "nie"); };
  std::string s = "mala=" + ano(brevlin::platforma::MaKonzolu());
  s += " skryta=" + ano(brevlin::platforma::SkryKonzolu());
  s += " po=" + ano(GetConsoleWindow() != nullptr);
  return brevlin::testy::ZapisSpravu(argv[1], s) ? 0 : 1;
}
