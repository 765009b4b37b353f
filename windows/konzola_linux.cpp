#include <unistd.h>

#include "windows/konzola.h"

namespace brevlin::platforma {

bool SkryKonzolu() { return false; }

bool MaKonzolu() { return ::isatty(2) == 1; }

const bool kChybaVOkne = false;

void ZobrazChybu(const std::string& titulok, const std::string& text) {
  std::string s = titulok + ": " + text + "\n";
  ssize_t r = ::write(2, s.data(), s.size());
  (void)r;
}

}  // namespace brevlin::platforma
