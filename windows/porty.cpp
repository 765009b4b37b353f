// The parts of the port lookup that are the same on every platform.
#include "windows/porty.h"

#include "base/adresa.h"
#include "windows/rady.h"

#ifndef _WIN32
#include <cerrno>
#endif

namespace brevlin::platforma {

namespace {
#ifdef _WIN32
constexpr int kKodAdresaObsadena = 10048;  // WSAEADDRINUSE
#else
constexpr int kKodAdresaObsadena = EADDRINUSE;
#endif
}  // namespace

std::string drzitelPortu(std::string_view port) {
  auto d = pidDrzitelaPortu(port);
  if (d.pid.empty()) return {};
  if (d.meno.empty()) return "proces " + d.pid;
  return d.meno + " (proces " + d.pid + ")";
}

std::string vysvetleniePortu(const Chyba& chyba, std::string_view listen) {
  if (!chyba.Je(kKodAdresaObsadena)) return {};
  std::string port = PortZAdresy(listen);
  std::string s = "\n\nPort " + port + " uz pouziva iny program";
  if (std::string d = drzitelPortu(port); !d.empty()) s += ": " + d;
  s += kRadaObsadenyPort;
  return s;
}

}  // namespace brevlin::platforma
