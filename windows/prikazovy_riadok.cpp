#include "windows/prikazovy_riadok.h"

namespace brevlin::platforma {

std::string ArgumentWindows(std::string_view a) {
  bool prepinac = !a.empty() && (a[0] == '-' || a[0] == '/') && a.find_first_of(" \t\"") == std::string_view::npos;
  if (prepinac) return std::string(a);
  std::string o = "\"";
  std::size_t lomky = 0;
  for (char c : a) {
    if (c == '\\') {
      ++lomky;
      continue;
    }
    if (c == '"') {
      o.append(lomky * 2 + 1, '\\');
    } else {
      o.append(lomky, '\\');
    }
    lomky = 0;
    o += c;
  }
  o.append(lomky * 2, '\\');
  o += '"';
  return o;
}

[[nodiscard]] Vysledok<std::string> RiadokWindows(const std::vector<std::string>& argumenty) {
  if (argumenty.empty() || argumenty[0].empty()) return Zlyhanie("prikaz nema program");
  for (const auto& a : argumenty) {
    if (a.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      return Zlyhanie("argument prikazu obsahuje koniec riadku alebo nulovy znak: {}", a);
    }
  }
  if (argumenty[0].find('"') != std::string::npos) {
    return Zlyhanie("cesta k programu obsahuje uvodzovky: {}", argumenty[0]);
  }
  std::string o = "\"" + argumenty[0] + "\"";
  for (std::size_t i = 1; i < argumenty.size(); ++i) o += " " + ArgumentWindows(argumenty[i]);
  return o;
}

}  // namespace brevlin::platforma
