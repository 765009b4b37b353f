#pragma once
// The server's reading of one request, driven from bytes instead of a
// connection: the same parser with the same bounds, and the same steps after
// the header and after the body (web/server/citanie_poziadavky_beast.h), with the
// bytes standing for what the client sent before it closed its side.

#include <cstddef>
#include <string_view>

#include "web/server/http.h"

namespace brevlin {

// What the server does with a request, once read, or when reading it failed.
enum class KoniecCitania {
  Obsluha,    // the request goes to the handler
  Odpoved,    // the server answers it itself (Status) and closes
  Zatvorenie  // the connection is closed without an answer
};

// How the answer to a request that reaches the handler goes out.
struct SposobOdpovede {
  unsigned Verzia = 11;
  bool Head = false;      // the answer carries the length of its body, not the body
  bool Ponechat = false;  // the connection carries another request after it
};

struct PrecitanaPoziadavka {
  KoniecCitania Koniec = KoniecCitania::Zatvorenie;
  int Status = 0;      // of the server's own answer: 400 or 431
  Poziadavka Ziadost;  // with Obsluha (without the client's address and TLS)
  SposobOdpovede Odpoved;
  std::size_t Precitane = 0;  // bytes the request took; the next one begins behind them
};

// Reads the request at the front of `bajty` as the server reads it from a
// connection that gives at most `kus` bytes a read (0: all at once) and is
// closed by the client behind the last byte.
PrecitanaPoziadavka CitajPoziadavku(std::string_view bajty, std::size_t maxHlavicka, std::size_t maxTelo,
                                    std::size_t kus = 0);

}  // namespace brevlin
