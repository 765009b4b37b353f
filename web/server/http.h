#pragma once
// The web server's own small interface: a request as the handlers see it, the
// answer they fill in, and the table of routes. No HTTP library shows through
// here, so that every route file compiles quickly.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlin {

using Hlavicky = std::vector<std::pair<std::string, std::string>>;

struct Poziadavka {
  std::string Metoda;  // as sent, case kept ("POST", "post", "PROPFIND" ...)
  std::string Ciel;    // the request target as sent
  std::string Cesta;   // the path of the target, percent-decoded
  std::string Dotaz;   // the query after "?", as sent
  Hlavicky Hlavicky_;
  std::string Telo;
  // The body was longer than the server accepts; Telo is then empty and the
  // connection is closed after the answer.
  bool TeloPrilisVelke = false;
  std::string VzdialenaAdresa;  // "127.0.0.1:50312", "[::1]:50312"
  bool TLS = false;
  // True when the client has closed its connection (asked of the socket
  // without waiting); set by the server, so a long read can be skipped for
  // a client that is gone.
  std::function<bool()> KlientOdisiel;

  // The first value of a header, its name compared without regard to case.
  std::optional<std::string> Hlavicka(std::string_view meno) const;
  // The user name and password of Basic authentication, when the request has them.
  std::optional<std::pair<std::string, std::string>> BasicAuth() const;
  // The query parameters, percent-decoded ("+" is a blank), the first value of each name.
  std::map<std::string, std::string> Parametre() const;
};

// Sends one piece of a streamed body and waits until the client took it;
// false when it did not (gone, or past the write deadline): the stream
// must stop.
using ZapisKusu = std::function<bool(std::string_view kus)>;
// A body made while it is sent, so that its size costs no memory: run once
// the headers are out (never for HEAD); true when the body is whole. A
// stream that ends early closes the connection without the body's end,
// so that the client sees the answer cut.
using PrudTela = std::function<bool(const ZapisKusu& zapis)>;

struct Odpoved {
  int Status = 200;
  Hlavicky Hlavicky_;
  std::string Telo;
  // When set, the body comes from here instead of Telo, in chunks (to an
  // HTTP/1.0 client until the connection closes).
  PrudTela Prud;

  // Sets a header, replacing every earlier value of that name.
  void Nastav(std::string_view meno, std::string_view hodnota);
  std::optional<std::string> Hlavicka(std::string_view meno) const;
};

using Handler = std::function<void(const Poziadavka&, Odpoved&)>;

// The route table: each registration names an exact path; "/" also takes
// every path that no other route names.
class Smerovac {
public:
  void Registruj(std::string cesta, Handler h);
  void Obsluz(const Poziadavka& r, Odpoved& w) const;
  bool Ma(std::string_view cesta) const;

private:
  std::map<std::string, Handler, std::less<>> cesty_;
};

// Decodes %XX escapes (and, for query text, "+" as a blank); none for a bad escape.
std::optional<std::string> DekodujPercenta(std::string_view s, bool plusJeMedzera);

}  // namespace brevlin
