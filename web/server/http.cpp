#include "web/server/http.h"

#include "base/base64.h"
#include "base/retazce.h"

namespace brevlin {

namespace {
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> DekodujPercenta(std::string_view s, bool plusJeMedzera) {
  std::string o;
  o.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int a = Hex(s[i + 1]), b = Hex(s[i + 2]);
      if (a < 0 || b < 0) return std::nullopt;
      o += static_cast<char>(a * 16 + b);
      i += 2;
    } else if (c == '+' && plusJeMedzera) {
      o += ' ';
    } else {
      o += c;
    }
  }
  return o;
}

std::optional<std::string> Poziadavka::Hlavicka(std::string_view meno) const {
  for (const auto& [m, h] : Hlavicky_) {
    if (RovnakeBezVelkosti(m, meno)) return h;
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> Poziadavka::BasicAuth() const {
  auto h = Hlavicka("Authorization");
  if (!h) return std::nullopt;
  constexpr std::string_view predpona = "Basic ";
  if (h->size() < predpona.size() || !RovnakeBezVelkosti(std::string_view(*h).substr(0, predpona.size()), predpona)) {
    return std::nullopt;
  }
  auto d = ZBase64(std::string_view(*h).substr(predpona.size()));
  if (!d) return std::nullopt;
  auto k = d->find(':');
  if (k == std::string::npos) return std::nullopt;
  return std::make_pair(d->substr(0, k), d->substr(k + 1));
}

std::map<std::string, std::string> Poziadavka::Parametre() const {
  std::map<std::string, std::string> v;
  for (const auto& cast : Rozdel(Dotaz, '&')) {
    if (cast.empty()) continue;
    auto k = cast.find('=');
    auto meno = DekodujPercenta(std::string_view(cast).substr(0, k), true);
    auto hodnota = k == std::string::npos ? std::optional<std::string>("")
                                          : DekodujPercenta(std::string_view(cast).substr(k + 1), true);
    // A pair with a bad escape is left out, as if it were not there.
    if (!meno || !hodnota) continue;
    v.emplace(*meno, *hodnota);
  }
  return v;
}

void Odpoved::Nastav(std::string_view meno, std::string_view hodnota) {
  std::erase_if(Hlavicky_, [&](const auto& p) { return RovnakeBezVelkosti(p.first, meno); });
  Hlavicky_.emplace_back(std::string(meno), std::string(hodnota));
}

std::optional<std::string> Odpoved::Hlavicka(std::string_view meno) const {
  for (const auto& [m, h] : Hlavicky_) {
    if (RovnakeBezVelkosti(m, meno)) return h;
  }
  return std::nullopt;
}

void Smerovac::Registruj(std::string cesta, Handler h) { cesty_[std::move(cesta)] = std::move(h); }

bool Smerovac::Ma(std::string_view cesta) const { return cesty_.find(cesta) != cesty_.end(); }

void Smerovac::Obsluz(const Poziadavka& r, Odpoved& w) const {
  auto it = cesty_.find(r.Cesta);
  if (it == cesty_.end()) it = cesty_.find(std::string_view("/"));
  if (it == cesty_.end()) {
    w.Status = 404;
    w.Nastav("Content-Type", "text/plain; charset=utf-8");
    w.Nastav("X-Content-Type-Options", "nosniff");
    w.Telo = "404 page not found\n";
    return;
  }
  it->second(r, w);
}

}  // namespace brevlin
