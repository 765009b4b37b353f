#pragma once
// One-off TCP probes: whether a port can be opened for listening on every
// interface, and whether a peer accepts a connection. Their errors use the
// phrases that the explanations of network errors match ("connection
// refused", "no such host", "i/o timeout", "address already in use").

#include <chrono>
#include <string>
#include <vector>

#include "base/chyba.h"

namespace brevlin {

// Opens a TCP connection to host:port within `limit` and closes it again.
// The error is the phrase alone; a host that does not resolve gives
// "no such host".
[[nodiscard]] Hotovo SkusSpojenieTCP(const std::string& host, int port, std::chrono::milliseconds limit);

// Listens on the port on every interface (IPv6 with IPv4 mapped into it,
// else IPv4 alone) as a push source would, and closes the port at once.
// The error carries the errno ("address already in use", say).
[[nodiscard]] Hotovo SkusPocuvanieTCP(int port);

// The addresses a host name resolves to, as text, each once, in the
// resolver's order; empty when it does not resolve.
std::vector<std::string> AdresyHostu(const std::string& host);

}  // namespace brevlin
