#pragma once
// The HTTP client every HTTP collector shares (Yeastar, Grandstream, 3CX).
// libcurl stays inside http_klient.cpp; callers see requests and answers.
//
// One client per collector keeps a small pool of transfer handles that share
// their connections, so a web request that unblocks an extension can run
// beside a long fetch without a second TLS handshake per request. The pool's
// lock is held only to take or return a handle, never during a transfer.
//
// The client never follows a redirect (a followed 307 would send a login body
// with its secret to wherever the answer points), never authenticates by
// itself (a caller that needs Basic or Digest sends its own Authorization
// header and reads the 401's headers), ignores proxy settings of the
// environment and speaks only http and https.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chyba.h"
#include "verzia.h"

namespace brevlin {

inline constexpr std::size_t kMiB = 1024 * 1024;

struct HttpZiadost {
  std::string metoda = "GET";                                 // GET, POST, PATCH, DELETE
  std::string url;                                            // may carry a token in its query: never logged or shown
  std::vector<std::pair<std::string, std::string>> hlavicky;  // e.g. Content-Type, Authorization
  std::optional<std::string> telo;
  std::size_t najviacBajtov = kMiB;  // the answer's body is cut after this many bytes
};

struct HttpOdpoved {
  long status = 0;
  // The headers of the final answer, names in lower case; a repeated header
  // keeps its first value.
  std::map<std::string, std::string> hlavicky;
  std::string telo;
  bool orezane = false;  // the body went on beyond najviacBajtov

  std::string Hlavicka(std::string_view meno) const;
};

class HttpKlient {
public:
  struct Nastavenie {
    std::chrono::milliseconds limit{30000};  // the whole request, connecting included
    bool overitCertifikat = true;            // off: insecure_tls
    std::string caSubor;                     // certificates to trust instead of the system's (tests)
    std::string userAgent = std::string("Brevlin/") + kVerzia;
    std::size_t velkostZasobnika = 4;  // handles kept for reuse
  };

  // Only fails when libcurl cannot be set up at all.
  [[nodiscard]] static Vysledok<std::shared_ptr<HttpKlient>> Novy(Nastavenie n);
  ~HttpKlient();
  HttpKlient(const HttpKlient&) = delete;
  HttpKlient& operator=(const HttpKlient&) = delete;

  // One request. Any answer the server gives, 3xx, 4xx and 5xx included, is a
  // value; an error means no answer arrived, worded "<METHOD> <scheme>://
  // <host>:<port><path>: <cause>" with the causes the explanations of network
  // errors match ("connection refused", "no such host", "i/o timeout", "first
  // record does not look like a TLS handshake", "certificate verify failed:
  // ..."). The query is never part of an error text.
  [[nodiscard]] Vysledok<HttpOdpoved> Posli(const HttpZiadost& z);

  // Drops the idle connections; the next request opens a new one.
  void ZatvorNecinne();

  struct Stav;

private:
  explicit HttpKlient(std::unique_ptr<Stav> s);
  std::unique_ptr<Stav> s_;
};

// An address without its query and fragment (and any user part): scheme,
// host, port and path, safe for a log line or a message.
std::string BezpecnaAdresa(std::string_view url);

// A value escaped for a URL query or a form body: letters, digits and "-_.~"
// stay, a blank becomes "+", every other byte %XX.
std::string EscapeDotazu(std::string_view s);
// A value escaped for one segment of a URL path: letters, digits and
// "-_.~$&+:=@" stay, every other byte (blank, "/", "?", quotes) %XX.
std::string EscapeCesty(std::string_view s);
// "k1=v1&k2=v2" with the keys in alphabetical order.
std::string KodujDotaz(const std::map<std::string, std::string>& hodnoty);
// A form body in the order given (some servers read their fields in order).
std::string KodujFormular(const std::vector<std::pair<std::string, std::string>>& polia);

// The Authorization header's value for Basic authentication.
std::string BasicAutorizacia(std::string_view meno, std::string_view heslo);

// Whether a host name is this computer (loopback address or "localhost").
bool JeLoopback(std::string_view host);

// host for a URL: an IPv6 literal goes into square brackets.
std::string HostDoURL(std::string_view host);

}  // namespace brevlin
