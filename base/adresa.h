#pragma once
// Network addresses written as "host:port", the host of an IPv6 address in
// square brackets ("[::1]:8088"), as the listen setting and peers' addresses
// are written.

#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

struct HostPort {
  std::string host;  // without the brackets; empty for every interface
  std::string port;  // as written; may be empty
};

// Splits "host:port" or "[v6]:port". The error says what the text lacks: the
// port, the form inside brackets, or the brackets around an IPv6 address.
[[nodiscard]] Vysledok<HostPort> RozdelHostPort(std::string_view adresa);

// The port of a "host:port" text ("8088" for ":8088", "127.0.0.1:8088",
// "[::1]:8088"); a text that does not split keeps its value without a
// leading colon.
std::string PortZAdresy(std::string_view adresa);

}  // namespace brevlin
