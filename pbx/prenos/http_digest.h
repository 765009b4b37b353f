#pragma once
// HTTP Digest access authentication (MD5) as a client answers a server's
// challenge, built here rather than by the HTTP library so that the header
// has exactly the form the PBX expects.

#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

// The Authorization header's value that answers `vyzva` (the value of
// WWW-Authenticate) for one request: qop=auth with nonce count 00000001 and
// a fresh client nonce from the system's random source when the challenge's
// qop names auth, else the short form without qop. The challenge's opaque is
// echoed unchanged when it has one; its algorithm is not answered: the
// answer is always MD5. A challenge without a nonce is an error.
[[nodiscard]] Vysledok<std::string> digestHlavicka(std::string_view vyzva, std::string_view meno,
                                                   std::string_view heslo, std::string_view metoda,
                                                   std::string_view cesta);

// The same with a given client nonce (for checking against known answers).
[[nodiscard]] Vysledok<std::string> digestHlavickaS(std::string_view vyzva, std::string_view meno,
                                                    std::string_view heslo, std::string_view metoda,
                                                    std::string_view cesta, std::string_view cnonce);

// MD5 of a text as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view s);

// The request target for the Digest "uri": the path of an address and, when
// it has a query, "?" and the query exactly as written; the whole text when
// it is no absolute address.
std::string CielPoziadavky(std::string_view adresa);

}  // namespace brevlin
