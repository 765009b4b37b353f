#pragma once
// What both sides of the TCP transport share: one connection with its line
// cutter and timers, the attempts with their pauses, the reading of a
// connection into lines, its drain when reception stops and its end. Dialling
// out with the login (tcp_vytacanie.cpp) and listening with the allow-list
// (tcp_pocuvanie.cpp) build on it. Only the transport's own files include
// this header, so that the network library stays inside them.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/chyba.h"
#include "pbx/prenos/riadky.h"
#include "pbx/prenos/tcp_prijem.h"

namespace brevlin::prenos_tcp {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Hodiny = std::chrono::steady_clock;

// A network error in the wording the rest of the program matches.
std::string TextChyby(const error_code& ec);

// An IPv4 address written as IPv4-mapped IPv6 is the IPv4 address.
asio::ip::address Normalizuj(const asio::ip::address& a);

// Where a client connection's login stands.
enum class FazaPrihlasenia {
  Ziadna,      // lines are read
  Vyzva,       // the prompt is awaited
  Potvrdenie,  // answered; no line has come since
};

struct Spojenie {
  Spojenie(tcp::socket s, std::string a, std::size_t max)
      : sock(std::move(s)),
        adresa(std::move(a)),
        delic(max),
        dozvuk(sock.get_executor()),
        odklad(sock.get_executor()),
        lehota(sock.get_executor()) {}
  Spojenie(asio::io_context& io, std::string a, std::size_t max)
      : sock(io), adresa(std::move(a)), delic(max), dozvuk(io), odklad(io), lehota(io) {}
  tcp::socket sock;
  std::string adresa;
  DelicRiadkov delic;
  std::array<char, 64 * 1024> buf{};
  bool zatvorene = false;  // closed by us to make room or for a cause: nothing more is read
  std::uint64_t riadkov = 0;
  Hodiny::time_point poslednyRiadok{};  // of the last read that completed a line
  asio::steady_timer dozvuk;            // the quiet of the last reads once reception stops
  std::uint64_t kolaDozvuku = 0;        // which of those reads the timer belongs to
  std::size_t dozvukBajtov = 0;
  Hodiny::time_point dozvukDo{};
  asio::steady_timer odklad;  // the next read waits for room in the receiver
  asio::steady_timer lehota;  // the login's time limit
  FazaPrihlasenia prihlasenie = FazaPrihlasenia::Ziadna;
  // While the prompt is awaited, what came since connecting; once answered,
  // what followed the last line feed (a second prompt has none either).
  std::string predVyzvou;
  std::optional<Chyba> dovod;  // why we closed it, when for a cause of our own
};

// Closes a connection for a cause: nothing more is read, and its reader
// ends it with that cause.
void ZatvorPre(Spojenie& s, Chyba dovod);

// The transport's state on its thread: the attempts and the reading of
// connections, the parts both sides share. A side adds its attempt, what it
// cancels on a stop, and, through the hooks below, what it does around the
// reading (the client's login) and at a connection's end.
class ZakladPrijmu {
public:
  ZakladPrijmu(NastaveniePrijmu nn, UdalostiPrijmu& uu) : n(std::move(nn)), u(uu) {}
  virtual ~ZakladPrijmu() = default;
  ZakladPrijmu(const ZakladPrijmu&) = delete;
  ZakladPrijmu& operator=(const ZakladPrijmu&) = delete;

  // One attempt of the side, unless stopped.
  void Pokus();
  // No further attempt; every connection reads what it holds and ends.
  void Zastav();

  NastaveniePrijmu n;
  UdalostiPrijmu& u;
  asio::io_context io;

protected:
  // The side's attempt: a dial, or opening the port.
  virtual void Zacni() = 0;
  // What the side cancels when reception stops.
  virtual void ZastavStranu() = 0;
  // Bytes read before they are cut into lines; may consume some of `data`.
  // False: the connection is being closed.
  virtual bool PredRiadkami(const std::shared_ptr<Spojenie>& s, std::string_view& data);
  // One line of the connection, before it is delivered.
  virtual void PredRiadkom(Spojenie& s, std::string_view riadok);
  // After the lines of one read; false: the connection is being closed.
  virtual bool PoRiadkoch(Spojenie& s, std::string_view data);
  // Why a connection that the peer ended was a failure, when it was one.
  virtual std::optional<Chyba> PricinaKonca(const Spojenie& s) const;
  // Whether a connection is ended at once when reception stops, unread.
  virtual bool KonciBezDozvuku(const Spojenie& s) const;
  // A connection ends: before its Zatvorene, and after it.
  virtual void Odober(const std::shared_ptr<Spojenie>& s);
  virtual void PoKonci(const std::shared_ptr<Spojenie>& s, const std::optional<Chyba>& chyba);

  Hodiny::time_point Teraz() const { return n.hodiny ? n.hodiny() : Hodiny::now(); }
  // The pause after an attempt, then the next one.
  void Dalsi();
  void ZapniKeepAlive(tcp::socket& sock);
  // Reads the connection until it ends.
  void Citaj(const std::shared_ptr<Spojenie>& s);
  void Ukonci(const std::shared_ptr<Spojenie>& s, const std::optional<Chyba>& chyba);

  tcp::resolver resolver{io};
  asio::steady_timer pauza{io};
  bool stop = false;
  Hodiny::time_point zaciatokPokusu{};

private:
  bool Spracuj(Spojenie& s, std::string_view data);
  void CitajDalej(const std::shared_ptr<Spojenie>& s);
  void Dozni(const std::shared_ptr<Spojenie>& s);
  void CitajDozvuk(const std::shared_ptr<Spojenie>& s);
};

// The two sides: dialling the PBX (with its login), listening for it (with
// the allow-list).
std::unique_ptr<ZakladPrijmu> NovePrijimanieVytacanim(NastaveniePrijmu n, UdalostiPrijmu& u);
std::unique_ptr<ZakladPrijmu> NovePrijimaniePocuvanim(NastaveniePrijmu n, UdalostiPrijmu& u);

}  // namespace brevlin::prenos_tcp
