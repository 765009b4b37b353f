#include "base/cesty.h"

#include <vector>

#include "base/retazce.h"
#include "base/subory.h"

namespace brevlin {

namespace {

bool JeOddelovac(char c, StylCesty s) { return c == '/' || (s == StylCesty::Windows && c == '\\'); }
char Oddelovac(StylCesty s) { return s == StylCesty::Windows ? '\\' : '/'; }
bool JePismeno(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the volume at the start of p.
std::size_t DlzkaVolume(std::string_view p, StylCesty s) {
  if (s != StylCesty::Windows) return 0;
  if (p.size() >= 2 && p[1] == ':' && JePismeno(p[0])) return 2;
  // "\\server\share": both names present, the server's not begun by a third
  // separator.
  if (p.size() < 5 || !JeOddelovac(p[0], s) || !JeOddelovac(p[1], s) || JeOddelovac(p[2], s)) return 0;
  std::size_t i = 2;
  while (i < p.size() && !JeOddelovac(p[i], s)) ++i;
  if (i + 1 >= p.size() || JeOddelovac(p[i + 1], s)) return 0;
  ++i;
  while (i < p.size() && !JeOddelovac(p[i], s)) ++i;
  return i;
}

bool RovnakeMeno(std::string_view a, std::string_view b, StylCesty s) {
  return s == StylCesty::Windows ? RovnakeBezVelkosti(a, b) : a == b;
}

// The elements of a path after its volume, without "." and empty ones.
std::vector<std::string_view> Casti(std::string_view p, StylCesty s) {
  std::vector<std::string_view> v;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && JeOddelovac(p[i], s)) ++i;
    std::size_t zac = i;
    while (i < p.size() && !JeOddelovac(p[i], s)) ++i;
    std::string_view c = p.substr(zac, i - zac);
    if (!c.empty() && c != ".") v.push_back(c);
  }
  return v;
}

}  // namespace

std::string_view VolumeCesty(std::string_view p, StylCesty s) { return p.substr(0, DlzkaVolume(p, s)); }

std::string CistaCesta(std::string_view p, StylCesty s) {
  std::size_t dv = DlzkaVolume(p, s);
  std::string vol(p.substr(0, dv));
  for (char& c : vol) {
    if (JeOddelovac(c, s)) c = Oddelovac(s);
  }
  std::string_view zvysok = p.substr(dv);
  // A UNC share is always its own root.
  bool abs = (!zvysok.empty() && JeOddelovac(zvysok[0], s)) || dv > 2;
  std::vector<std::string_view> casti;
  for (std::string_view c : Casti(zvysok, s)) {
    if (c != "..") {
      casti.push_back(c);
    } else if (!casti.empty() && casti.back() != "..") {
      casti.pop_back();
    } else if (!abs) {
      casti.push_back(c);
    }
  }
  std::string o = vol;
  if (abs) o += Oddelovac(s);
  for (std::size_t k = 0; k < casti.size(); ++k) {
    if (k) o += Oddelovac(s);
    o += casti[k];
  }
  if (o.size() == vol.size()) o += '.';
  return o;
}

bool JeAbsolutna(std::string_view p, StylCesty s) {
  std::size_t dv = DlzkaVolume(p, s);
  if (dv > 2) return true;
  if (s == StylCesty::Windows && dv == 0) return false;
  return p.size() > dv && JeOddelovac(p[dv], s);
}

std::string SpojCesty(std::string_view a, std::string_view b, StylCesty s) {
  if (a.empty()) return CistaCesta(b, s);
  if (b.empty()) return CistaCesta(a, s);
  // "C:" and "x" join to "C:x", relative to that drive's working folder.
  if (DlzkaVolume(a, s) == 2 && a.size() == 2) return CistaCesta(std::string(a) + std::string(b), s);
  return CistaCesta(std::string(a) + Oddelovac(s) + std::string(b), s);
}

std::string PriecinokCesty(std::string_view p, StylCesty s) {
  std::size_t dv = DlzkaVolume(p, s);
  std::size_t i = p.size();
  while (i > dv && !JeOddelovac(p[i - 1], s)) --i;
  std::string priecinok = CistaCesta(p.substr(dv, i - dv), s);
  std::string vol(VolumeCesty(CistaCesta(p.substr(0, dv), s), s));
  if (priecinok == "." && dv > 2) return vol + Oddelovac(s);
  return vol + priecinok;
}

std::string MenoSuboru(std::string_view p, StylCesty s) {
  if (p.empty()) return ".";
  while (!p.empty() && JeOddelovac(p.back(), s)) p.remove_suffix(1);
  p.remove_prefix(DlzkaVolume(p, s));
  std::size_t i = p.size();
  while (i > 0 && !JeOddelovac(p[i - 1], s)) --i;
  p.remove_prefix(i);
  if (p.empty()) return std::string(1, Oddelovac(s));
  return std::string(p);
}

std::string_view MenoZaLomkou(std::string_view p) {
  auto k = p.find_last_of("/\\");
  return k == std::string_view::npos ? p : p.substr(k + 1);
}

std::string AbsolutnaCestaOd(std::string_view pracovny, std::string_view p, StylCesty s) {
  if (JeAbsolutna(p, s)) return CistaCesta(p, s);
  std::string_view vol = VolumeCesty(p, s);
  std::string_view volPracovneho = VolumeCesty(pracovny, s);
  if (!vol.empty()) {
    // "D:x" on another drive than the working folder's: from that drive's
    // root, the only folder of it this process knows.
    if (!RovnakeMeno(vol, volPracovneho, s))
      return CistaCesta(std::string(vol) + Oddelovac(s) + std::string(p.substr(2)), s);
    return SpojCesty(pracovny, p.substr(2), s);
  }
  // "\x": the root of the working folder's drive.
  if (!p.empty() && JeOddelovac(p[0], s)) return CistaCesta(std::string(volPracovneho) + std::string(p), s);
  return SpojCesty(pracovny, p, s);
}

std::string AbsolutnaCesta(std::string_view p) {
  if (JeAbsolutna(p)) return CistaCesta(p);
  std::string pracovny = PracovnyPriecinok();
  if (pracovny.empty()) return std::string(p);
  return AbsolutnaCestaOd(pracovny, p);
}

std::optional<std::string> RelativnaCesta(std::string_view zaklad, std::string_view ciel, StylCesty s) {
  std::string z = CistaCesta(zaklad, s), c = CistaCesta(ciel, s);
  if (JeAbsolutna(z, s) != JeAbsolutna(c, s)) return std::nullopt;
  if (!RovnakeMeno(VolumeCesty(z, s), VolumeCesty(c, s), s)) return std::nullopt;
  if (RovnakoZapisane(z, c, s)) return ".";
  auto zc = Casti(std::string_view(z).substr(DlzkaVolume(z, s)), s);
  auto cc = Casti(std::string_view(c).substr(DlzkaVolume(c, s)), s);
  std::size_t i = 0;
  while (i < zc.size() && i < cc.size() && RovnakeMeno(zc[i], cc[i], s)) ++i;
  for (std::size_t k = i; k < zc.size(); ++k) {
    if (zc[k] == "..") return std::nullopt;
  }
  std::string o;
  auto pridaj = [&](std::string_view x) {
    if (!o.empty()) o += Oddelovac(s);
    o += x;
  };
  for (std::size_t k = i; k < zc.size(); ++k) pridaj("..");
  for (std::size_t k = i; k < cc.size(); ++k) pridaj(cc[k]);
  if (o.empty()) return ".";
  return o;
}

bool RovnakoZapisane(std::string_view a, std::string_view b, StylCesty s) { return RovnakeMeno(a, b, s); }

}  // namespace brevlin
