// Claims the instance of the configuration named by its argument and ends:
// 0 claimed, 1 another process holds it, 2 the check failed.
#include <windows.h>

#include "windows/instancia.h"
#include "windows/pomocky_windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 3;
  auto z = brevlin::platforma::ZaberInstanciu(brevlin::platforma::Uzky(argv[1]));
  if (!z) return 2;
  return *z ? 0 : 1;
}
