#include "base/adresa.h"

namespace brevlin {

[[nodiscard]] Vysledok<HostPort> RozdelHostPort(std::string_view a) {
  if (!a.empty() && a[0] == '[') {
    auto z = a.find(']');
    if (z == std::string_view::npos || z + 1 >= a.size() || a[z + 1] != ':') {
      return Zlyhanie("adresa nema tvar host:port");
    }
    return HostPort{std::string(a.substr(1, z - 1)), std::string(a.substr(z + 2))};
  }
  auto k = a.rfind(':');
  if (k == std::string_view::npos) return Zlyhanie("v adrese chyba port");
  if (a.substr(0, k).find(':') != std::string_view::npos) {
    return Zlyhanie("adresu IPv6 treba zapisat v hranatych zatvorkach");
  }
  return HostPort{std::string(a.substr(0, k)), std::string(a.substr(k + 1))};
}

std::string PortZAdresy(std::string_view a) {
  if (auto hp = RozdelHostPort(a)) return hp->port;
  if (!a.empty() && a[0] == ':') a.remove_prefix(1);
  return std::string(a);
}

}  // namespace brevlin
