#pragma once
// The TCP side of a push source: it either dials the PBX and reads the one
// connection (client), or listens on every interface and reads each PBX
// connection (server), cutting the stream into bounded lines. After an
// attempt ends (a failed dial, a connection the PBX closed, a listener that
// failed) it waits its pause and tries again, until it is stopped. Everything
// runs on one thread of its own, which also delivers the events; the network
// library stays inside the transport's own files (tcp_spojenie.h, shared by
// the client side tcp_vytacanie.cpp and the server side tcp_pocuvanie.cpp).

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/chyba.h"

namespace brevlin {

namespace prenos_tcp {
class ZakladPrijmu;
}

enum class DruhChyby {
  Vytacanie,   // the dial failed (name lookup, refusal, time limit)
  Pocuvanie,   // the port could not be opened
  Prijimanie,  // accepting a connection failed; the listener was closed
  Citanie,     // client mode: reading the connection failed
};

// What the transport reports. Every call comes from the transport's thread,
// one at a time; every Otvorene is followed by exactly one Zatvorene.
class UdalostiPrijmu {
public:
  virtual ~UdalostiPrijmu() = default;
  // One received line, its line feed and a carriage return before it removed.
  virtual void Riadok(std::string_view riadok) = 0;
  // Whether more lines may be read now; while not, every connection waits
  // unread (the peer's sending stops at its TCP window) and asks again
  // shortly after.
  virtual bool MaMiesto() { return true; }
  // What followed the last line feed when the peer ended the stream: a line
  // cut off, never to be read as a whole one (a carriage return before the
  // end removed).
  virtual void Nedokonceny(std::string_view kus) = 0;
  // A connection opened: client mode names the dialled address, server mode
  // the peer's address and port.
  virtual void Otvorene(const std::string& adresa) = 0;
  // The connection ended; `chyba` says why when it was a failure (a read
  // error, a line over the bound), none when the PBX closed it or we did.
  virtual void Zatvorene(const std::string& adresa, const std::optional<Chyba>& chyba) = 0;
  // An attempt failed; the next one follows after the pause. `adresa` is the
  // dialled address, or the port in server mode.
  virtual void ChybaPokusu(DruhChyby druh, const std::string& adresa, const Chyba& pricina) = 0;
  // Server mode listens; `povolene` describes who may connect, empty when anyone may.
  virtual void Pocuva(int port, const std::string& povolene) {
    (void)port;
    (void)povolene;
  }
  // A refused peer, reported at most once a minute per host with the number
  // of refusals since the last report.
  virtual void Odmietnute(const std::string& host, int pocet, const std::string& povolene) {
    (void)host;
    (void)pocet;
    (void)povolene;
  }
  // The name of the allowed PBX could not be resolved; nobody may connect
  // for a minute.
  virtual void NeprelozenyHost(const std::string& host, const Chyba& chyba) {
    (void)host;
    (void)chyba;
  }
  // More connections than allowed: the one at this address, silent longest
  // (possibly the newcomer, closed before it is opened), is closed.
  virtual void NajstarsieZatvorene(const std::string& adresa, std::size_t max) {
    (void)adresa;
    (void)max;
  }
  // Reception stopped and this connection ended after its last read: when
  // `ustrednaZavrela`, the peer answered our end with its own, so nothing it
  // sent is lost; otherwise it went on, and what it writes after our close
  // is answered with a reset that its sender never sees. Zatvorene follows.
  virtual void UkonceneZastavenim(const std::string& adresa, bool ustrednaZavrela) {
    (void)adresa;
    (void)ustrednaZavrela;
  }
};

// Client mode: a PBX that asks for a login before it sends its lines. On
// connecting `uvod` is sent; the PBX's prompt is then awaited, read from the
// stream as it comes (it has no line end), and answered with `odpoved`.
// Until the first line after the answer, the PBX closing the connection or
// prompting again means the login was refused.
struct PrihlasenieKlienta {
  std::string uvod;                        // "SMDR\r"
  std::string vyzva;                       // found in any case: "password:"
  std::optional<std::string> odpoved;      // a secret, never logged; none: not set up
  std::chrono::milliseconds limit{15000};  // from the connection to the prompt
  std::size_t maxPredVyzvou = 4096;        // bytes that may come before the prompt

  bool operator==(const PrihlasenieKlienta&) const = default;
};

struct NastaveniePrijmu {
  bool server = false;
  std::string host;  // client: the PBX to dial; server: see lenHost
  int port = 0;
  // Server mode: only the resolved addresses of `host` may connect.
  bool lenHost = false;
  // Server mode: when not empty, only these addresses and networks ("10.0.0.0/8")
  // may connect, and `host` is not consulted.
  std::vector<std::string> povoleneIP;
  // Every connection is kept however long it is silent; TCP keep-alive
  // finds a peer that is gone: after `necinnost` without traffic the peer is
  // asked every `interval`, and `pokusov` questions without an answer end
  // the connection. None: off.
  struct KeepAlive {
    std::chrono::milliseconds necinnost{60000};
    std::chrono::milliseconds interval{10000};
    int pokusov = 5;
  };
  std::optional<KeepAlive> keepAlive = KeepAlive{};
  // When reception stops, each connection is half-closed (the peer sees our
  // end and may close its own) and read until the peer closes, or until it
  // has been quiet for `dozvuk`, `dozvukNajviac` at most.
  std::chrono::milliseconds dozvuk{1000};
  std::chrono::milliseconds dozvukNajviac{5000};
  // Refused hosts remembered for their once-a-minute log line; past this the
  // least recently logged is forgotten.
  std::size_t maxOdmietnutych = 10000;
  std::size_t maxSpojeni = 0;  // server mode; 0 = no cap
  std::size_t maxRiadok = 1 << 20;
  std::chrono::milliseconds limitVytacania{15000};
  // Client mode: the login the PBX asks for; none: its lines are read at once.
  std::optional<PrihlasenieKlienta> prihlasenie;
  // The pause before the next attempt, given how long the last one lasted.
  std::function<std::chrono::milliseconds(std::chrono::milliseconds trvanie)> pauza;
  // The clock of the refusal counts and the resolved-address cache; none: the real one.
  std::function<std::chrono::steady_clock::time_point()> hodiny;
};

class PrijemRiadkov {
public:
  // Starts at once; the first attempt runs on the transport's thread.
  PrijemRiadkov(NastaveniePrijmu n, UdalostiPrijmu& udalosti);
  ~PrijemRiadkov();
  PrijemRiadkov(const PrijemRiadkov&) = delete;
  PrijemRiadkov& operator=(const PrijemRiadkov&) = delete;

  // Stops: no further accept or dial; every open connection is half-closed
  // and read to its end (see `dozvuk`), its lines delivered, before it
  // closes. Returns when the thread has ended; a second call does nothing.
  void Zastav();

private:
  std::unique_ptr<prenos_tcp::ZakladPrijmu> s_;
  std::thread vlakno_;
  std::mutex mu_;
  bool zastavene_ = false;
};

// "host:port", a host with a colon in square brackets.
std::string SpojHostPort(std::string_view host, int port);

// Whether a peer ("ip:port", "[ip]:port" or a bare address) may connect: with
// entries, when one of them (an address, or a network with "/") holds it,
// unreadable entries skipped; without, when it is one of the host's resolved
// addresses. An IPv4 address equals itself written as IPv4-mapped IPv6.
bool JePovolenyPeer(std::string_view peer, const std::vector<std::string>& povoleneIP,
                    const std::vector<std::string>& adresyHosta);

// The pauses between attempts: from `najmenej`, doubled after each attempt up
// to `najviac`, and back to `najmenej` after an attempt that ran longer than
// `obnovaPo` (a link that worked for a while is retried soon).
class OdstupPokusov {
public:
  OdstupPokusov(std::chrono::milliseconds najmenej, std::chrono::milliseconds najviac,
                std::chrono::milliseconds obnovaPo)
      : min_(najmenej), max_(najviac), obnova_(obnovaPo), dalsia_(najmenej) {}
  std::chrono::milliseconds Dalsia(std::chrono::milliseconds trvaniePokusu) {
    if (trvaniePokusu > obnova_) dalsia_ = min_;
    auto p = dalsia_;
    dalsia_ = std::min(dalsia_ * 2, max_);
    return p;
  }

private:
  std::chrono::milliseconds min_, max_, obnova_, dalsia_;
};

}  // namespace brevlin
