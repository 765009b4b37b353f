#pragma once
// The HTTP(S) server under the web interface: one listener, every connection
// served on its own (an idle or slow client never holds up another), and
// handlers run on a pool of their own, so a slow handler does not stop the
// server from reading, writing and timing out other connections.
//
// Bounds: the request line with the headers, and the body, have a size
// limit (a chunk's size line and the trailer have that of the headers);
// reading the headers, the whole request and writing the answer have
// deadlines; a keep-alive connection waiting for its next request is closed
// when it stays idle too long.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/chyba.h"
#include "web/server/http.h"

namespace brevlin {

struct CasyServera {
  std::chrono::milliseconds Hlavicky{std::chrono::seconds(10)};  // from the first byte of a request to its last header
  std::chrono::milliseconds Poziadavka{std::chrono::seconds(30)};  // from the first byte to the end of the body
  // From the end of the request to the end of the answer; of a streamed
  // answer, to the end of its headers and then for each piece's write.
  std::chrono::milliseconds Zapis{std::chrono::seconds(300)};
  std::chrono::milliseconds Necinnost{std::chrono::seconds(120)};  // a kept-alive connection waiting for a request
};

inline constexpr std::size_t kMaxHlavicka = 64 * 1024;  // request line and headers
inline constexpr std::size_t kMaxTelo = 1024 * 1024;    // request body

struct NastaveniaServera {
  std::string Adresa;  // "host:port"; an empty host listens on every interface
  CasyServera Casy;
  std::size_t MaxHlavicka = kMaxHlavicka;
  std::size_t MaxTelo = kMaxTelo;
  // The write limit counts from the moment the answer is ready, so that a
  // handler's own long work (reading a year of calls from a PBX) is not
  // cut off; by default it counts from the end of the request.
  bool ZapisOdOdpovede = false;
  // Set on every answer before the handler runs, and on the answers the
  // server gives itself (a malformed or oversized request).
  Hlavicky StaleHlavicky;
  int VlaknaSiete = 2;
  int VlaknaObsluhy = 16;
  // The requests whose handler neither waits nor works long (an icon): run
  // on the network thread that read them, without the hand-over to the
  // handler pool and back, which costs more than such an answer. A handler
  // that streams its answer still streams from the pool; such a handler
  // must not ask KlientOdisiel (the network thread would wait for itself).
  // Empty: every request goes to the pool.
  std::function<bool(const Poziadavka&)> NaSieti;
  // Open connections at most, in total and from one client address; 0
  // means a bound below the process's descriptor limit that leaves enough
  // descriptors for the collector, the store and the logs. When a bound is
  // reached, the oldest connection that waits for a request (of that
  // address first) is closed; when none waits, the new one is.
  std::size_t MaxSpojeni = 0;
  std::size_t MaxSpojeniZAdresy = 0;
  // Told on a network thread each time a connection has written its answer
  // and waits for the next request (from then on it counts as idle): the
  // client has the answer before the server has seen its write end, so a
  // test learns here when the server counts the connection idle. Empty: no
  // one is told.
  std::function<void()> PriNecinnosti;
};

// The bounds of open connections that a descriptor limit leaves (0: none known).
std::pair<std::size_t, std::size_t> HraniceSpojeni(std::size_t limitDeskriptorov);

class WebServer {
public:
  // Opens the listener (no port sharing: a port in use is an error that
  // keeps the errno EADDRINUSE).
  [[nodiscard]] static Vysledok<std::unique_ptr<WebServer>> Otvor(NastaveniaServera n);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  std::uint16_t Port() const;

  // Serves HTTPS with the PEM certificate (chain) and key files from now on.
  [[nodiscard]] Hotovo PouziTLS(const std::string& certifikat, const std::string& kluc);

  // Serves until Zastav is called (then no error) or until accepting fails.
  [[nodiscard]] Hotovo Obsluhuj(Handler handler);

  // Ends Obsluhuj; callable from any thread, also before Obsluhuj runs.
  void Zastav();

  struct Impl;

private:
  explicit WebServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevlin
