#include "base/tvar_tz.h"

#include <cctype>
#include <cstddef>

namespace brevlin {

namespace {

bool Pismena(std::string_view s, std::size_t& i, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k, ++i) {
    if (i >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// `najmenej` to `najviac` digits.
bool Cislice(std::string_view s, std::size_t& i, std::size_t najmenej, std::size_t najviac) {
  std::size_t zaciatok = i;
  while (i < s.size() && i - zaciatok < najviac && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  return i - zaciatok >= najmenej;
}

}  // namespace

bool TZVTvareRuntimu(std::string_view tz) {
  std::size_t i = 0;
  if (!Pismena(tz, i, 3)) return false;
  if (i < tz.size() && (tz[i] == '+' || tz[i] == '-')) ++i;
  if (!Cislice(tz, i, 1, 2)) return false;
  // Minutes, then seconds, each after a colon.
  for (int k = 0; k < 2 && i < tz.size() && tz[i] == ':'; ++k) {
    ++i;
    if (!Cislice(tz, i, 2, 2)) return false;
  }
  if (i == tz.size()) return true;
  // The summer name ends the text (the runtime keeps its first three
  // letters): rules of change days after it are not read.
  if (!Pismena(tz, i, 3)) return false;
  while (i < tz.size() && std::isalpha(static_cast<unsigned char>(tz[i]))) ++i;
  return i == tz.size();
}

}  // namespace brevlin
