// The parts of the instance identity that are the same on every platform.
#include "windows/instancia.h"

#include "base/adresa.h"
#include "base/retazce.h"

namespace brevlin::platforma {

std::string AdresaKontroly(std::string_view listen, bool https) {
  std::string_view l = Orez(listen);
  std::string host = "127.0.0.1";
  std::string port;
  if (auto hp = RozdelHostPort(l)) {
    if (!hp->host.empty() && hp->host != "0.0.0.0" && hp->host != "::") host = hp->host;
    port = hp->port;
  } else {
    port = PortZAdresy(l);
  }
  if (port.empty()) port = "8088";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(https ? "https" : "http") + "://" + host + ":" + port + "/";
}

std::pair<bool, bool> OdpovedaBrevlin(const std::string& url, std::string_view znamka,
                                      std::chrono::milliseconds limit) {
  auto o = OdpovedaBrevlinVerzia(url, znamka, limit);
  return {o.bezi, o.nasa};
}

}  // namespace brevlin::platforma
