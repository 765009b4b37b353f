// The computer on Windows: its DNS host name and fully qualified name; a
// Windows process has no limit of open descriptors to raise, and no boot
// id is kept.
#include "windows/pocitac.h"

#include <windows.h>

#include <algorithm>

#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

namespace {

std::string Meno(COMPUTER_NAME_FORMAT format) {
  DWORD n = 0;
  GetComputerNameExW(format, nullptr, &n);
  if (n == 0) return {};
  std::wstring w(n, L'\0');
  if (!GetComputerNameExW(format, w.data(), &n)) return {};
  w.resize(n);
  return Uzky(MaleAkoWindows(std::move(w)));
}

}  // namespace

std::vector<std::string> MenaPocitaca() {
  std::vector<std::string> o;
  for (auto f : {ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    std::string m = Meno(f);
    if (!m.empty() && std::find(o.begin(), o.end(), m) == o.end()) o.push_back(m);
  }
  return o;
}

void ZvysLimitDeskriptorov() {}

std::size_t LimitDeskriptorov() { return 0; }

// Windows writes the stop marker only when the user quits from the tray, never
// at a shutdown: the marker needs no boot to go with it.
std::string IdStartuSystemu() { return {}; }

}  // namespace brevlin::platforma
