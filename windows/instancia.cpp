// The parts of the instance identity that are the same on every platform.
#include "windows/instancia.h"

namespace brevlin::platforma {

std::string AdresaKontroly(std::string_view listen, bool https) {
  auto orez = [](std::string_view s, std::string_view znaky) {
    auto z = s.find_first_not_of(znaky);
    if (z == std::string_view::npos) return std::string_view();
    auto k = s.find_last_not_of(znaky);
    return s.substr(z, k - z + 1);
  };
  std::string_view l = orez(listen, " \t\r\n");
  std::string host = "127.0.0.1";
  std::string port;
  auto k = l.rfind(':');
  if (k == std::string_view::npos) {
    port = std::string(l);
  } else {
    std::string h(orez(l.substr(0, k), " \t\r\n[]"));
    if (!h.empty() && h != "0.0.0.0" && h != "::") host = h;
    port = std::string(orez(l.substr(k + 1), " \t\r\n"));
  }
  if (port.empty()) port = "8088";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(https ? "https" : "http") + "://" + host + ":" + port + "/";
}

std::pair<bool, bool> OdpovedaBrevlin(const std::string& url, std::string_view znamka, std::chrono::milliseconds limit) {
  auto o = OdpovedaBrevlinVerzia(url, znamka, limit);
  return {o.bezi, o.nasa};
}

}  // namespace brevlin::platforma
