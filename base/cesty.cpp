#include "base/cesty.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "base/retazce.h"

namespace brevlin {

std::string CistaCesta(std::string_view p) {
  if (p.empty()) return ".";
  bool abs = p[0] == '/';
  std::vector<std::string_view> casti;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    std::size_t zac = i;
    while (i < p.size() && p[i] != '/') ++i;
    std::string_view c = p.substr(zac, i - zac);
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!casti.empty() && casti.back() != "..") {
        casti.pop_back();
      } else if (!abs) {
        casti.push_back(c);
      }
      continue;
    }
    casti.push_back(c);
  }
  std::string o = abs ? "/" : "";
  for (std::size_t k = 0; k < casti.size(); ++k) {
    if (k) o += '/';
    o += casti[k];
  }
  if (o.empty()) return ".";
  return o;
}

bool JeAbsolutna(std::string_view p) { return !p.empty() && p[0] == '/'; }

std::string SpojCesty(std::string_view a, std::string_view b) {
  if (a.empty()) return CistaCesta(b);
  if (b.empty()) return CistaCesta(a);
  return CistaCesta(std::string(a) + "/" + std::string(b));
}

std::string PriecinokCesty(std::string_view p) {
  auto k = p.rfind('/');
  if (k == std::string_view::npos) return ".";
  return CistaCesta(p.substr(0, k + 1));
}

std::string MenoSuboru(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return ".";
  if (p == "/") return "/";
  auto k = p.rfind('/');
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

std::string_view MenoZaLomkou(std::string_view p) {
  auto k = p.find_last_of("/\\");
  return k == std::string_view::npos ? p : p.substr(k + 1);
}

std::string AbsolutnaCesta(std::string_view p) {
  if (JeAbsolutna(p)) return CistaCesta(p);
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::string(p);
  return SpojCesty(buf, p);
}

std::optional<std::string> RelativnaCesta(std::string_view zaklad, std::string_view ciel) {
  std::string z = CistaCesta(zaklad), c = CistaCesta(ciel);
  if (JeAbsolutna(z) != JeAbsolutna(c)) return std::nullopt;
  if (z == c) return ".";
  auto casti = [](const std::string& s) {
    std::vector<std::string> v;
    for (auto& x : Rozdel(s, '/')) {
      if (!x.empty() && x != ".") v.push_back(x);
    }
    return v;
  };
  auto zc = casti(z), cc = casti(c);
  std::size_t i = 0;
  while (i < zc.size() && i < cc.size() && zc[i] == cc[i]) ++i;
  for (std::size_t k = i; k < zc.size(); ++k) {
    if (zc[k] == "..") return std::nullopt;
  }
  std::vector<std::string> o;
  for (std::size_t k = i; k < zc.size(); ++k) o.emplace_back("..");
  for (std::size_t k = i; k < cc.size(); ++k) o.push_back(cc[k]);
  if (o.empty()) return ".";
  return Spoj(o, "/");
}

}  // namespace brevlin
