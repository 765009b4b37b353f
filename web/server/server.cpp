// With the reading of a request (web/server/citanie_poziadavky.cpp), the only file
// that sees Boost.Beast and Asio: everything else talks to the server through
// web/server/server.h and web/server/http.h.
#include "web/server/server.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "base/adresa.h"
#include "base/retazce.h"
#include "core/log.h"
#include "web/server/citanie_poziadavky_beast.h"
#include "windows/pocitac.h"
#include "windows/soket.h"

namespace brevlin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Hodiny = std::chrono::steady_clock;

namespace {

void ZavriPriSpusteni(tcp::acceptor::native_handle_type h) { platforma::NededitSoket(static_cast<std::intptr_t>(h)); }

// "127.0.0.1:50312" or "[::1]:50312"; an IPv4 client on a dual-stack
// listener is shown by its IPv4 address.
std::string TextAdresy(const tcp::endpoint& ep) {
  auto a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  if (a.is_v6()) return "[" + a.to_string() + "]:" + std::to_string(ep.port());
  return a.to_string() + ":" + std::to_string(ep.port());
}

bool MaKonecRiadku(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Errors of accept that pass (no descriptors left, an aborted handshake...):
// the server waits a moment and accepts again.
bool TrvalaChybaPrijatia(const error_code& ec) {
  return ec == asio::error::bad_descriptor || ec == asio::error::not_socket || ec == asio::error::invalid_argument;
}

}  // namespace

std::pair<std::size_t, std::size_t> HraniceSpojeni(std::size_t limitDeskriptorov) {
  // Descriptors kept back for everything else: the collector's connections,
  // the store, the logs, mail, listeners.
  constexpr std::size_t kRezerva = 128;
  constexpr std::size_t kNajviacSpolu = 1000, kNajviacZAdresy = 64;
  std::size_t spolu = kNajviacSpolu;
  if (limitDeskriptorov > 0) {
    spolu = limitDeskriptorov > 2 * kRezerva ? std::min(kNajviacSpolu, (limitDeskriptorov - kRezerva) / 2) : 16;
  }
  return {spolu, std::min(spolu, kNajviacZAdresy)};
}

namespace {

// What the server knows of each open connection, to close idle ones when
// the bounds are reached.
class SledovaneSpojenie {
public:
  virtual ~SledovaneSpojenie() = default;
  // Closes the connection from any thread (on its own executor).
  virtual void ZavriZvonka() = 0;
  // Waiting for a request (none being handled or answered); `od` is when
  // its last request came (or it was opened), the oldest goes first.
  bool Necinne(Hodiny::time_point& od) const {
    std::lock_guard<std::mutex> g(muStavu_);
    od = poslednaPoziadavka_;
    return necinne_;
  }

protected:
  void NastavNecinne(bool n) {
    std::lock_guard<std::mutex> g(muStavu_);
    necinne_ = n;
    if (!n) poslednaPoziadavka_ = Hodiny::now();
  }

private:
  mutable std::mutex muStavu_;
  bool necinne_ = true;
  Hodiny::time_point poslednaPoziadavka_ = Hodiny::now();
};

}  // namespace

struct WebServer::Impl {
  NastaveniaServera n;
  // Open connections by client address (without the port). Declared before
  // io, so that connections that io still holds can sign off when it goes.
  struct Zaznam {
    SledovaneSpojenie* spojenie;
    std::weak_ptr<SledovaneSpojenie> slabe;
    bool zatvara;  // picked for closing
  };
  using Zoznam = std::list<Zaznam>;
  std::mutex muSpojeni;
  std::map<std::string, Zoznam> spojenia;
  std::size_t otvorenych = 0, zatvaranych = 0;

  // Registers a new connection; false when it must be refused. Closes the
  // oldest idle connection (of the same address first) when a bound is reached.
  bool Prihlas(const std::string& host, const std::shared_ptr<SledovaneSpojenie>& s, Zoznam::iterator& kde);
  void Odhlas(const std::string& host, Zoznam::iterator kde);

  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer pauza{io};
  std::chrono::milliseconds oneskorenie{0};
  std::shared_ptr<ssl::context> tls;
  Handler handler;
  // Declared after io so that it is joined before io goes away.
  std::unique_ptr<asio::thread_pool> obsluha;

  std::mutex mu;
  bool zastavit = false;
  std::optional<Chyba> chyba;

  ~Impl() {
    if (obsluha) {
      obsluha->stop();
      obsluha->join();
    }
  }

  void Prijimaj();
  void ZacniSpojenie(tcp::socket s);
};

namespace {

template <class Stream>
class Spojenie : public SledovaneSpojenie, public std::enable_shared_from_this<Spojenie<Stream>> {
public:
  template <class... A>
  Spojenie(WebServer::Impl& srv, std::string adresa, std::string host, A&&... a)
      : srv_(srv),
        stream_(std::forward<A>(a)...),
        adresa_(std::move(adresa)),
        host_(std::move(host)),
        buf_(citanie::NovyBuffer(srv.n.MaxHlavicka)) {}

  ~Spojenie() override {
    if (prihlasene_) srv_.Odhlas(host_, kde_);
  }

  // False when the bounds refuse it (then it is closed at once).
  bool Prihlas() {
    std::shared_ptr<SledovaneSpojenie> ja = this->shared_from_this();
    prihlasene_ = srv_.Prihlas(host_, ja, kde_);
    return prihlasene_;
  }

  void ZavriZvonka() override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->ZavriHned(); });
  }

  void Zacni() {
    zaciatok_ = Hodiny::now();
    if constexpr (kTLS) {
      Tcp().expires_at(zaciatok_ + srv_.n.Casy.Hlavicky);
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (ec) return self->ZavriHned();
        self->CitajHlavicku();
      });
    } else {
      CitajHlavicku();
    }
  }

private:
  static constexpr bool kTLS = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

  void CitajHlavicku() {
    citanie::NovyParser(parser_, srv_.n.MaxHlavicka);
    Tcp().expires_at(zaciatok_ + srv_.n.Casy.Hlavicky);
    http::async_read_header(stream_, buf_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t n) {
      self->PoHlavicke(ec, n);
    });
  }

  // Every step of reading but the body: the server's own answer, the
  // handler, or closing.
  void Pokracuj(citanie::Krok k) {
    switch (k) {
      case citanie::Krok::Odpoved431: return OdpovedzSama(431, "431 Request Header Fields Too Large");
      case citanie::Krok::Odpoved400: return OdpovedzSama(400, "400 Bad Request");
      case citanie::Krok::Zavri: return ZavriHned();
      case citanie::Krok::ObsluzPrilisVelke: return Obsluz(true);
      case citanie::Krok::Obsluz: return Obsluz(false);
      case citanie::Krok::CitajTelo: return;
    }
  }

  void PoHlavicke(error_code ec, std::size_t hlavicka) {
    auto krok = citanie::PoHlavicke(ec, *parser_, hlavicka, srv_.n.MaxHlavicka, srv_.n.MaxTelo);
    if (krok != citanie::Krok::CitajTelo) return Pokracuj(krok);

    auto pokracuj = [self = this->shared_from_this()] { self->CitajTelo(); };
    auto& h = parser_->get();
    auto ocakava = h[http::field::expect];
    if (h.version() >= 11 &&
        RovnakeBezVelkosti(Orez(std::string_view(ocakava.data(), ocakava.size())), "100-continue")) {
      static const std::string kPokracuj = "HTTP/1.1 100 Continue\r\n\r\n";
      Tcp().expires_at(zaciatok_ + srv_.n.Casy.Poziadavka);
      asio::async_write(stream_, asio::buffer(kPokracuj),
                        [self = this->shared_from_this(), pokracuj](error_code e, std::size_t) {
                          if (e) return self->ZavriHned();
                          pokracuj();
                        });
      return;
    }
    pokracuj();
  }

  void CitajTelo() {
    citanie::LimitTela(*parser_, srv_.n.MaxTelo);
    Tcp().expires_at(zaciatok_ + srv_.n.Casy.Poziadavka);
    if (citanie::ChybaNaZaciatokTela(*parser_, buf_.size()) > 0) {
      stream_.async_read_some(citanie::DalsieCitanie(buf_),
                              [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                self->buf_.commit(n);
                                if (ec) return self->ZavriHned();  // the connection ended before the body began
                                self->CitajTelo();
                              });
      return;
    }
    http::async_read(stream_, buf_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->Pokracuj(citanie::PoTele(ec));
    });
  }

  void Obsluz(bool prilisVelke) {
    auto r = std::make_shared<Poziadavka>();
    SposobOdpovede s;
    if (!citanie::Prevezmi(*parser_, prilisVelke, *r, s)) return OdpovedzSama(400, "400 Bad Request");
    r->VzdialenaAdresa = adresa_;
    r->TLS = kTLS;
    r->KlientOdisiel = [slabe = this->weak_from_this()] {
      auto self = slabe.lock();
      return !self || self->Odisiel();
    };
    verzia_ = s.Verzia;
    head_ = s.Head;
    ponechat_ = s.Ponechat;
    parser_.reset();

    NastavNecinne(false);
    // The write deadline counts from the end of the request: handler and
    // writing; or, where asked, from the answer alone (the handler is then
    // bounded by its own time limits). A streamed answer has it up to its
    // headers, then anew for each piece.
    if (srv_.n.ZapisOdOdpovede) {
      Tcp().expires_never();
    } else {
      Tcp().expires_after(srv_.n.Casy.Zapis);
    }
    if (srv_.n.NaSieti && srv_.n.NaSieti(*r)) {
      Odpoved o = Vybav(*r);
      if (o.Prud) {
        asio::post(*srv_.obsluha,
                   [self = this->shared_from_this(), o = std::move(o)]() mutable { self->PosliPrud(o); });
        return;
      }
      if (srv_.n.ZapisOdOdpovede) Tcp().expires_after(srv_.n.Casy.Zapis);
      return Zapis(o);
    }
    asio::post(*srv_.obsluha, [self = this->shared_from_this(), r] {
      auto o = std::make_shared<Odpoved>(self->Vybav(*r));
      if (o->Prud) return self->PosliPrud(*o);
      asio::post(self->stream_.get_executor(), [self, o] {
        if (self->srv_.n.ZapisOdOdpovede) self->Tcp().expires_after(self->srv_.n.Casy.Zapis);
        self->Zapis(*o);
      });
    });
  }

  // The handler's answer; an exception it throws is answered 500.
  Odpoved Vybav(const Poziadavka& r) {
    Odpoved o;
    o.Hlavicky_ = srv_.n.StaleHlavicky;
    try {
      srv_.handler(r, o);
      return o;
    } catch (const std::exception& e) {
      Loguj("Web: poziadavka {} {} zlyhala: {}", r.Metoda, Citat(r.Cesta), e.what());
    } catch (...) {
      Loguj("Web: poziadavka {} {} zlyhala", r.Metoda, Citat(r.Cesta));
    }
    o = Odpoved{};
    o.Hlavicky_ = srv_.n.StaleHlavicky;
    o.Status = 500;
    o.Nastav("Content-Type", "text/plain; charset=utf-8");
    o.Telo = "500 Internal Server Error\n";
    return o;
  }

  // Runs `zacni(hotovo)` on the connection's executor and waits, on the
  // handler's thread, until it calls hotovo; false also when the server
  // stops meanwhile.
  bool NaSpojeni(std::function<void(std::function<void(bool)>)> zacni) {
    auto slub = std::make_shared<std::promise<bool>>();
    auto vysledok = slub->get_future();
    asio::post(stream_.get_executor(),
               [zacni = std::move(zacni), slub] { zacni([slub](bool ok) { slub->set_value(ok); }); });
    while (vysledok.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (srv_.io.stopped()) return false;
    }
    return vysledok.get();
  }

  // Whether the client has closed the connection: a look at the socket that
  // does not wait (a request sent behind this one is left where it is).
  bool Odisiel() {
    auto slub = std::make_shared<std::promise<bool>>();
    auto vysledok = slub->get_future();
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), slub] {
      auto& socket = self->Tcp().socket();
      if (!socket.is_open()) return slub->set_value(true);
      error_code ec, ec2;
      bool blokuje = !socket.non_blocking();
      socket.non_blocking(true, ec);
      char b = 0;
      socket.receive(asio::buffer(&b, 1), tcp::socket::message_peek, ec);
      if (blokuje) socket.non_blocking(false, ec2);
      slub->set_value(ec == asio::error::eof || ec == asio::error::connection_reset);
    });
    // A connection too busy to answer at once is taken as still there.
    if (vysledok.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return false;
    return vysledok.get();
  }

  // The headers of a streamed answer, then its pieces as the handler's
  // stream makes them, each written before the next is made: a slow reader
  // slows the stream instead of filling memory, and a gone one ends it.
  // The write limit bounds each piece, not the whole: a long export to a
  // slow but reading client arrives whole, one that stops reading is cut
  // within the limit. Runs on the handler's thread.
  void PosliPrud(Odpoved& o) {
    auto res = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(o.Status), verzia_);
    for (const auto& [meno, hodnota] : o.Hlavicky_) {
      if (meno.empty() || MaKonecRiadku(meno) || MaKonecRiadku(hodnota)) continue;
      res->insert(meno, hodnota);
    }
    // HTTP/1.0 knows no chunks: its body ends with the connection.
    const bool kusy = verzia_ >= 11;
    if (!kusy) ponechat_ = false;
    res->keep_alive(ponechat_);
    if (kusy) res->chunked(true);
    auto self = this->shared_from_this();
    bool ok = NaSpojeni([self, res](std::function<void(bool)> hotovo) {
      if (self->srv_.n.ZapisOdOdpovede) self->Tcp().expires_after(self->srv_.n.Casy.Zapis);
      auto sr = std::make_shared<http::response_serializer<http::empty_body>>(*res);
      http::async_write_header(self->stream_, *sr, [res, sr, hotovo](error_code ec, std::size_t) { hotovo(!ec); });
    });
    if (ok && !head_) ok = PosliKusy(o.Prud, kusy);
    asio::post(stream_.get_executor(), [self, ok] {
      if (!ok) return self->ZavriHned();
      if (!self->ponechat_) return self->Zavri();
      self->CakajNaDalsiu();
    });
  }

  bool PosliKusy(const PrudTela& prud, bool kusy) {
    auto self = this->shared_from_this();
    ZapisKusu zapis = [&](std::string_view kus) {
      if (kus.empty()) return true;
      auto d = std::make_shared<std::string>(kus);
      return NaSpojeni([self, d, kusy](std::function<void(bool)> hotovo) {
        self->Tcp().expires_after(self->srv_.n.Casy.Zapis);
        auto koniec = [d, hotovo](error_code ec, std::size_t) { hotovo(!ec); };
        if (kusy) {
          asio::async_write(self->stream_, http::make_chunk(asio::buffer(*d)), koniec);
        } else {
          asio::async_write(self->stream_, asio::buffer(*d), koniec);
        }
      });
    };
    bool cely = false;
    try {
      cely = prud(zapis);
    } catch (const std::exception& e) {
      Loguj("Web: posielanie odpovede zlyhalo: {}", e.what());
    }
    if (!cely || !kusy) return cely;
    return NaSpojeni([self](std::function<void(bool)> hotovo) {
      self->Tcp().expires_after(self->srv_.n.Casy.Zapis);
      asio::async_write(self->stream_, http::make_chunk_last(), [hotovo](error_code ec, std::size_t) { hotovo(!ec); });
    });
  }

  // An answer the server gives itself, before any handler: the connection
  // is closed after it.
  void OdpovedzSama(int status, std::string_view text) {
    parser_.reset();
    verzia_ = 11;
    head_ = false;
    ponechat_ = false;
    Odpoved o;
    o.Hlavicky_ = srv_.n.StaleHlavicky;
    o.Status = status;
    o.Nastav("Content-Type", "text/plain; charset=utf-8");
    o.Telo = std::string(text);
    Tcp().expires_after(srv_.n.Casy.Zapis);
    Zapis(o);
  }

  void Zapis(Odpoved& o) {
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(o.Status), verzia_);
    for (const auto& [meno, hodnota] : o.Hlavicky_) {
      if (meno.empty() || MaKonecRiadku(meno) || MaKonecRiadku(hodnota)) continue;
      res->insert(meno, hodnota);
    }
    res->keep_alive(ponechat_);
    if (head_) {
      res->content_length(o.Telo.size());
    } else {
      res->body() = std::move(o.Telo);
      res->prepare_payload();
    }
    http::async_write(stream_, *res, [self = this->shared_from_this(), res](error_code ec, std::size_t) {
      if (ec) return self->ZavriHned();
      if (!res->keep_alive()) return self->Zavri();
      self->CakajNaDalsiu();
    });
  }

  void CakajNaDalsiu() {
    NastavNecinne(true);
    if (srv_.n.PriNecinnosti) srv_.n.PriNecinnosti();
    if (buf_.size() > 0) {
      zaciatok_ = Hodiny::now();
      return CitajHlavicku();
    }
    Tcp().expires_after(srv_.n.Casy.Necinnost);
    stream_.async_read_some(citanie::DalsieCitanie(buf_),
                            [self = this->shared_from_this()](error_code ec, std::size_t n) {
                              if (ec || n == 0) return self->ZavriHned();
                              self->buf_.commit(n);
                              self->zaciatok_ = Hodiny::now();
                              self->CitajHlavicku();
                            });
  }

  // Closes after an answer: the client gets what was written before the
  // socket goes, and whatever it still sends is read and dropped for a moment
  // so that the close does not reset the answer away.
  void Zavri() {
    Tcp().expires_after(std::chrono::seconds(1));
    if constexpr (kTLS) {
      stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->ZavriHned(); });
    } else {
      error_code ec;
      Tcp().socket().shutdown(tcp::socket::shutdown_send, ec);
      Dobehni();
    }
  }

  void Dobehni() {
    zahodene_.resize(4096);
    Tcp().async_read_some(asio::buffer(zahodene_), [self = this->shared_from_this()](error_code ec, std::size_t n) {
      self->zahodenych_ += n;
      if (ec || self->zahodenych_ > 256 * 1024) return self->ZavriHned();
      self->Dobehni();
    });
  }

  void ZavriHned() { Tcp().close(); }

  WebServer::Impl& srv_;
  Stream stream_;
  std::string adresa_;
  std::string host_;
  bool prihlasene_ = false;
  WebServer::Impl::Zoznam::iterator kde_;
  beast::flat_buffer buf_;
  std::optional<citanie::ParserPoziadavky> parser_;
  Hodiny::time_point zaciatok_;
  unsigned verzia_ = 11;
  bool head_ = false;
  bool ponechat_ = true;
  std::vector<char> zahodene_;
  std::size_t zahodenych_ = 0;
};

}  // namespace

void WebServer::Impl::Prijimaj() {
  acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket s) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      if (TrvalaChybaPrijatia(ec)) {
        std::lock_guard<std::mutex> g(mu);
        chyba = Chyba::ZErrno(ec.value(), "prijimanie spojeni webu zlyhalo: " + ec.message());
        io.stop();
        return;
      }
      oneskorenie = oneskorenie.count() == 0
                        ? std::chrono::milliseconds(5)
                        : std::min<std::chrono::milliseconds>(oneskorenie * 2, std::chrono::seconds(1));
      pauza.expires_after(oneskorenie);
      pauza.async_wait([this](error_code e) {
        if (!e) Prijimaj();
      });
      return;
    }
    oneskorenie = std::chrono::milliseconds(0);
    ZacniSpojenie(std::move(s));
    Prijimaj();
  });
}

bool WebServer::Impl::Prihlas(const std::string& host, const std::shared_ptr<SledovaneSpojenie>& s,
                              Zoznam::iterator& kde) {
  // The last hold on a connection picked for closing may be this one: it
  // goes after the lock, since the connection signs off under it.
  std::vector<std::shared_ptr<SledovaneSpojenie>> zatvarane;
  std::lock_guard<std::mutex> g(muSpojeni);
  // Connections picked for closing no longer count: their place is free.
  auto pocet = [](const Zoznam& z) {
    return static_cast<std::size_t>(std::count_if(z.begin(), z.end(), [](const Zaznam& x) { return !x.zatvara; }));
  };
  // Picks the oldest idle connection of one address, or of all, and closes it.
  auto uvolni = [&](const std::string* lenAdresa) {
    Zaznam* vybrany = nullptr;
    Hodiny::time_point kedy{};
    for (auto& [h, zoznam] : spojenia) {
      if (lenAdresa != nullptr && h != *lenAdresa) continue;
      for (auto& x : zoznam) {
        Hodiny::time_point od;
        if (x.zatvara || !x.spojenie->Necinne(od) || (vybrany != nullptr && od >= kedy)) continue;
        vybrany = &x;
        kedy = od;
      }
    }
    if (vybrany == nullptr) return false;
    vybrany->zatvara = true;
    ++zatvaranych;
    if (auto p = vybrany->slabe.lock()) {
      p->ZavriZvonka();
      zatvarane.push_back(std::move(p));
    }
    return true;
  };
  auto it = spojenia.find(host);
  std::size_t zAdresy = it == spojenia.end() ? 0 : pocet(it->second);
  if (zAdresy >= n.MaxSpojeniZAdresy && !uvolni(&host)) return false;
  if (otvorenych - zatvaranych >= n.MaxSpojeni && !uvolni(&host) && !uvolni(nullptr)) return false;
  Zoznam& z = spojenia[host];
  kde = z.insert(z.end(), Zaznam{s.get(), s, false});
  ++otvorenych;
  return true;
}

void WebServer::Impl::Odhlas(const std::string& host, Zoznam::iterator kde) {
  std::lock_guard<std::mutex> g(muSpojeni);
  auto it = spojenia.find(host);
  if (it == spojenia.end()) return;
  if (kde->zatvara) --zatvaranych;
  it->second.erase(kde);
  --otvorenych;
  if (it->second.empty()) spojenia.erase(it);
}

void WebServer::Impl::ZacniSpojenie(tcp::socket s) {
  ZavriPriSpusteni(s.native_handle());
  error_code ec;
  auto ep = s.remote_endpoint(ec);
  if (ec) return;  // the client is already gone
  s.set_option(tcp::no_delay(true), ec);
  std::string adresa = TextAdresy(ep);
  auto a = ep.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  std::string host = a.to_string();
  auto zacni = [](auto spojenie) {
    // A refused connection is closed as it goes out of scope.
    if (spojenie->Prihlas()) spojenie->Zacni();
  };
  if (tls) {
    zacni(std::make_shared<Spojenie<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(adresa), std::move(host),
                                                                           std::move(s), *tls));
  } else {
    zacni(std::make_shared<Spojenie<beast::tcp_stream>>(*this, std::move(adresa), std::move(host), std::move(s)));
  }
}

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebServer::~WebServer() = default;

namespace {

// The bounds of open connections that the settings leave to the descriptor limit.
void DoplnHraniceSpojeni(NastaveniaServera& n) {
  auto [spolu, zAdresy] = HraniceSpojeni(platforma::LimitDeskriptorov());
  if (n.MaxSpojeni == 0) n.MaxSpojeni = spolu;
  if (n.MaxSpojeniZAdresy == 0) n.MaxSpojeniZAdresy = std::min(zAdresy, n.MaxSpojeni);
}

tl::unexpected<Chyba> ChybaPocuvania(const std::string& adresa, const error_code& ec, std::string_view operacia) {
  std::string text = "web nemoze pocuvat na " + adresa + ": ";
  if (!operacia.empty()) text += std::string(operacia) + ": ";
  text += ec.message();
  return Zlyhanie(Chyba::ZErrno(ec.category() == boost::system::system_category() ? ec.value() : 0, text));
}

struct Kandidat {
  tcp::endpoint ep;
  bool dvojity = false;  // IPv6 that takes IPv4 too
};

// Where "host:port" listens: every interface is IPv6 with IPv4 and, without
// IPv6, IPv4 alone; a name is resolved to its first address, IPv4 first.
Vysledok<std::vector<Kandidat>> KandidatiPocuvania(const std::string& adresa, asio::io_context& io) {
  auto hp = RozdelHostPort(adresa);
  if (!hp) return Zlyhanie("web nemoze pocuvat na {}: {}", adresa, hp.error());
  const std::string& host = hp->host;
  const std::string& port = hp->port;
  unsigned cislo = 0;
  auto [kon, chp] = std::from_chars(port.data(), port.data() + port.size(), cislo);
  if (port.empty() || chp != std::errc() || kon != port.data() + port.size() || cislo > 65535) {
    return Zlyhanie("web nemoze pocuvat na {}: neplatny port {}", adresa, Citat(port));
  }
  auto p = static_cast<unsigned short>(cislo);

  std::vector<Kandidat> kandidati;
  if (host.empty()) {
    kandidati.push_back({tcp::endpoint(tcp::v6(), p), true});
    kandidati.push_back({tcp::endpoint(tcp::v4(), p), false});
    return kandidati;
  }
  error_code ec;
  auto a = asio::ip::make_address(host, ec);
  if (!ec) {
    kandidati.push_back({tcp::endpoint(a, p), false});
    return kandidati;
  }
  tcp::resolver resolver(io);
  auto vysledky = resolver.resolve(host, port, asio::ip::resolver_base::numeric_service, ec);
  if (ec) return ChybaPocuvania(adresa, ec, "lookup " + host);
  // An IPv4 address first, as a name like "localhost" usually means it.
  for (const auto& v : vysledky) {
    if (v.endpoint().address().is_v4()) kandidati.push_back({v.endpoint(), false});
  }
  for (const auto& v : vysledky) {
    if (v.endpoint().address().is_v6()) kandidati.push_back({v.endpoint(), false});
  }
  if (kandidati.empty()) return Zlyhanie("web nemoze pocuvat na {}: adresa {} sa nenasla", adresa, host);
  kandidati.resize(1);
  return kandidati;
}

// Opens, binds and listens on the first candidate that a computer without
// IPv6 does not refuse at once.
Hotovo Pocuvaj(tcp::acceptor& acc, const std::vector<Kandidat>& kandidati, const std::string& adresa) {
  error_code ec;
  std::string_view operacia;
  for (std::size_t i = 0; i < kandidati.size(); ++i) {
    const auto& [ep, dvojity] = kandidati[i];
    ec.clear();
    acc.open(ep.protocol(), ec);
    if (ec) {
      operacia = "socket";
      // No IPv6 on this computer: every interface means every IPv4 one.
      if (dvojity && i + 1 < kandidati.size()) continue;
      break;
    }
    ZavriPriSpusteni(acc.native_handle());
    // A port another socket listens on is refused, never shared.
    platforma::PripravPocuvanie(static_cast<std::intptr_t>(acc.native_handle()));
    if (dvojity) acc.set_option(asio::ip::v6_only(false), ec);
    ec.clear();
    acc.bind(ep, ec);
    if (ec) {
      operacia = "bind";
      acc.close();
      break;
    }
    acc.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      operacia = "listen";
      acc.close();
    }
    break;
  }
  if (ec) return ChybaPocuvania(adresa, ec, operacia);
  return {};
}

}  // namespace

Vysledok<std::unique_ptr<WebServer>> WebServer::Otvor(NastaveniaServera n) {
  auto impl = std::make_unique<Impl>();
  impl->n = std::move(n);
  DoplnHraniceSpojeni(impl->n);
  auto kandidati = KandidatiPocuvania(impl->n.Adresa, impl->io);
  if (!kandidati) return Zlyhanie(kandidati.error());
  if (auto r = Pocuvaj(impl->acceptor, *kandidati, impl->n.Adresa); !r) return Zlyhanie(r.error());
  return std::unique_ptr<WebServer>(new WebServer(std::move(impl)));
}

std::uint16_t WebServer::Port() const {
  error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

Hotovo WebServer::PouziTLS(const std::string& certifikat, const std::string& kluc) {
  std::shared_ptr<ssl::context> ctx;
  try {
    ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  } catch (const std::exception& e) {
    return Zlyhanie("TLS sa nepodarilo pripravit: {}", e.what());
  }
  error_code ec;
  ctx->set_options(
      ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::single_dh_use,
      ec);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  ctx->use_certificate_chain_file(certifikat, ec);
  if (ec) return Zlyhanie("certifikat {} sa nepodarilo nacitat: {}", certifikat, ec.message());
  ctx->use_private_key_file(kluc, ssl::context::pem, ec);
  if (ec) return Zlyhanie("kluc {} sa nepodarilo nacitat: {}", kluc, ec.message());
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
    return Zlyhanie("kluc {} nepatri k certifikatu {}", kluc, certifikat);
  }
  impl_->tls = std::move(ctx);
  return {};
}

Hotovo WebServer::Obsluhuj(Handler handler) {
  {
    std::lock_guard<std::mutex> g(impl_->mu);
    if (impl_->zastavit) return {};
    impl_->handler = std::move(handler);
  }
  impl_->obsluha = std::make_unique<asio::thread_pool>(static_cast<std::size_t>(std::max(1, impl_->n.VlaknaObsluhy)));
  impl_->Prijimaj();

  auto beh = [this] {
    for (;;) {
      try {
        impl_->io.run();
        return;
      } catch (const std::exception& e) {
        Loguj("Web: neocakavana chyba servera: {}", e.what());
      }
    }
  };
  std::vector<std::thread> vlakna;
  for (int i = 1; i < impl_->n.VlaknaSiete; ++i) vlakna.emplace_back(beh);
  beh();
  for (auto& t : vlakna) t.join();

  impl_->obsluha->stop();
  impl_->obsluha->join();
  std::lock_guard<std::mutex> g(impl_->mu);
  if (impl_->chyba) return Zlyhanie(*impl_->chyba);
  return {};
}

void WebServer::Zastav() {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->zastavit = true;
  impl_->io.stop();
}

}  // namespace brevlin
