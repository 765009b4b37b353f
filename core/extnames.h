#pragma once
// Stand-in for the extension directory until its branch lands: only the
// lookups the billing code reads. Replaced by the real directory on merge.

#include <map>
#include <string>

namespace brevlin {

inline bool extLess(const std::string& a, const std::string& b) {
  auto cisla = [](const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) if (c < '0' || c > '9') return false;
    return true;
  };
  bool ca = cisla(a), cb = cisla(b);
  if (ca != cb) return ca;
  if (ca && a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

struct ExtNameRow {
  std::string Ext, Name, Skupina;
  double Limit = 0;
  std::string Sukromie;
};

class ExtNameStore {
public:
  std::map<std::string, ExtNameRow> riadky;
  std::string Name(const std::string& e) const { auto it = riadky.find(e); return it == riadky.end() ? "" : it->second.Name; }
  std::string Skupina(const std::string& e) const { auto it = riadky.find(e); return it == riadky.end() ? "" : it->second.Skupina; }
  double Limit(const std::string& e) const { auto it = riadky.find(e); return it == riadky.end() ? 0 : it->second.Limit; }
};

}  // namespace brevlin
