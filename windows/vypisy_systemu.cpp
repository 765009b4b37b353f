#include "windows/vypisy_systemu.h"

#include <vector>

#include "base/retazce.h"

namespace brevlin::platforma {

namespace {

std::vector<std::string_view> Polia(std::string_view riadok) {
  std::vector<std::string_view> v;
  std::size_t i = 0;
  while (i < riadok.size()) {
    auto z = riadok.find_first_not_of(" \t\r", i);
    if (z == std::string_view::npos) break;
    auto k = riadok.find_first_of(" \t\r", z);
    if (k == std::string_view::npos) k = riadok.size();
    v.push_back(riadok.substr(z, k - z));
    i = k;
  }
  return v;
}

}  // namespace

std::string PidZNetstat(std::string_view vystup, std::string_view port) {
  if (port.empty()) return {};
  std::string koniec = ":" + std::string(port);
  std::size_t i = 0;
  while (i <= vystup.size()) {
    auto k = vystup.find('\n', i);
    if (k == std::string_view::npos) k = vystup.size();
    auto p = Polia(vystup.substr(i, k - i));
    i = k + 1;
    if (p.size() <= 4 || p[3] != "LISTENING") continue;
    std::string_view adresa = p[1];
    if (adresa.size() >= koniec.size() && adresa.substr(adresa.size() - koniec.size()) == koniec) {
      return std::string(p[4]);
    }
  }
  return {};
}

std::string MenoZTasklist(std::string_view vystup) {
  std::string_view t = Orez(vystup);
  // "INFO: No tasks are running which match the specified criteria." is the
  // whole answer when nothing matched: its first field is not a name.
  if (t.size() >= 5 && RovnakeBezVelkosti(t.substr(0, 5), "INFO:")) return {};
  std::string_view pole = t.substr(0, t.find(','));
  pole = pole.substr(0, pole.find('\n'));
  std::string meno;
  for (char c : Orez(pole)) {
    if (c != '"') meno += c;
  }
  return meno;
}

bool TasklistMaPid(std::string_view vystup, std::string_view pid) {
  if (pid.empty()) return false;
  // The second field of a line is the process id ("1" as the session number
  // in the third must not count).
  std::string hladane = "\"" + std::string(pid) + "\"";
  std::size_t i = 0;
  while (i < vystup.size()) {
    auto k = vystup.find('\n', i);
    if (k == std::string_view::npos) k = vystup.size();
    std::string_view riadok = Orez(vystup.substr(i, k - i));
    i = k + 1;
    auto c = riadok.find("\",\"");
    if (c == std::string_view::npos) continue;
    std::string_view druhe = riadok.substr(c + 2);
    druhe = druhe.substr(0, druhe.find(','));
    if (druhe == hladane) return true;
  }
  return false;
}

}  // namespace brevlin::platforma
