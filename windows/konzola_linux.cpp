#include <unistd.h>

#include <cstdio>

#include "windows/konzola.h"

namespace brevlin::platforma {

bool SkryKonzolu() { return false; }

bool MaKonzolu() { return ::isatty(2) == 1; }

bool ZapisVystup(bool chybovy, std::string_view text) {
  std::FILE* f = chybovy ? stderr : stdout;
  return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
}

void PresmerujPrudy() {}

const bool kChybaVOkne = false;

void ZobrazChybu(const std::string& titulok, const std::string& text) {
  std::string s = titulok + ": " + text + "\n";
  ssize_t r = ::write(2, s.data(), s.size());
  (void)r;
}

}  // namespace brevlin::platforma
