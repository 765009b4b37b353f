#include "pbx/prenos/tcp_prijem.h"

#include <algorithm>
#include <array>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "base/retazce.h"
#include "pbx/prenos/riadky.h"
#include "windows/soket.h"

namespace brevlin {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Hodiny = std::chrono::steady_clock;

constexpr std::chrono::minutes kPrekladPlati{5};
constexpr std::chrono::minutes kNeprelozenyPlati{1};
constexpr std::chrono::seconds kOznamOdmietnutia{60};
constexpr std::size_t kMaxOdmietnutychHostov = 1000;
constexpr std::chrono::minutes kZabudniOdmietnuteho{10};
// What a connection may still hold unread when reception stops: read before
// it closes, but never more than this, so a flood cannot hold the stop.
constexpr std::size_t kDoberNajviac = 4 << 20;
// A connection whose last line is younger than this delivers: the limit on
// connections never closes it.
constexpr std::chrono::minutes kNedavnyRiadok{10};
// How soon a connection held back for a full receiver asks again.
constexpr std::chrono::milliseconds kOdkladCitania{5};

// A network error in the wording the rest of the program matches.
std::string TextChyby(const error_code& ec) {
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == asio::error::timed_out) return "i/o timeout";
  if (ec == asio::error::connection_reset) return "connection reset by peer";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again || ec == asio::error::no_data) {
    return "no such host";
  }
  return ec.message();
}

// An IPv4 address written as IPv4-mapped IPv6 is the IPv4 address.
asio::ip::address Normalizuj(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  return a;
}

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
void ZatvorPre(Spojenie& s, Chyba dovod) {
  if (s.zatvorene) return;
  s.dovod = std::move(dovod);
  s.zatvorene = true;
  error_code e;
  s.sock.close(e);
}

// Where `vyzva` (ASCII, any case) ends in `text`, searched from `od`; npos when not there.
std::size_t KoniecVyzvy(std::string_view text, std::string_view vyzva, std::size_t od) {
  if (vyzva.empty() || text.size() < vyzva.size()) return std::string_view::npos;
  for (std::size_t i = od; i + vyzva.size() <= text.size(); ++i) {
    if (RovnakeBezVelkosti(text.substr(i, vyzva.size()), vyzva)) return i + vyzva.size();
  }
  return std::string_view::npos;
}

// What a tail keeps after the answer: enough to hold a prompt.
constexpr std::size_t kChvostPoPrihlaseni = 256;

// An address or a network ("10.0.0.0/8", "2001:db8::/32") holding `a`.
bool ObsahujeAdresu(std::string_view zaznam, const asio::ip::address& a) {
  std::string_view text = zaznam;
  int bity = -1;
  if (auto lomka = zaznam.find('/'); lomka != std::string_view::npos) {
    text = zaznam.substr(0, lomka);
    std::string_view b = zaznam.substr(lomka + 1);
    if (b.empty() || b.size() > 3 || !SamCislice(b)) return false;
    bity = std::stoi(std::string(b));
  }
  error_code ec;
  auto s = asio::ip::make_address(std::string(text), ec);
  if (ec) return false;
  if (s.is_v6() && s.to_v6().is_v4_mapped()) {
    s = Normalizuj(s);
    if (bity >= 0) bity = bity >= 96 ? bity - 96 : -2;
  }
  if (bity == -2) return false;
  if (s.is_v4() != a.is_v4()) return false;
  std::vector<unsigned char> x, y;
  if (s.is_v4()) {
    auto p = s.to_v4().to_bytes(), q = a.to_v4().to_bytes();
    x.assign(p.begin(), p.end());
    y.assign(q.begin(), q.end());
  } else {
    auto p = s.to_v6().to_bytes(), q = a.to_v6().to_bytes();
    x.assign(p.begin(), p.end());
    y.assign(q.begin(), q.end());
  }
  int vsetky = static_cast<int>(x.size()) * 8;
  if (bity < 0) bity = vsetky;
  if (bity > vsetky) return false;
  for (int i = 0; i < bity; ++i) {
    int bajt = i / 8, bit = 7 - i % 8;
    if (((x[bajt] >> bit) & 1) != ((y[bajt] >> bit) & 1)) return false;
  }
  return true;
}

// The address of "ip:port", "[ip]:port" or a bare "ip".
std::string_view HostPeera(std::string_view peer) {
  if (!peer.empty() && peer.front() == '[') {
    auto z = peer.find(']');
    if (z != std::string_view::npos && z + 1 < peer.size() && peer[z + 1] == ':') return peer.substr(1, z - 1);
    return peer;
  }
  auto d = peer.rfind(':');
  if (d != std::string_view::npos && peer.find(':') == d) return peer.substr(0, d);
  return peer;
}

struct Odmietnutie {
  int pocet = 0;
  Hodiny::time_point oznamene{};
  bool bolOznamene = false;
};

}  // namespace

bool JePovolenyPeer(std::string_view peer, const std::vector<std::string>& povoleneIP,
                    const std::vector<std::string>& adresyHosta) {
  error_code ec;
  auto a = asio::ip::make_address(std::string(HostPeera(peer)), ec);
  if (ec) return false;
  a = Normalizuj(a);
  if (!povoleneIP.empty()) {
    for (const auto& z : povoleneIP) {
      std::string_view o = Orez(z);
      if (!o.empty() && ObsahujeAdresu(o, a)) return true;
    }
    return false;
  }
  for (const auto& h : adresyHosta) {
    auto b = asio::ip::make_address(h, ec);
    if (!ec && Normalizuj(b) == a) return true;
  }
  return false;
}

std::string SpojHostPort(std::string_view host, int port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

struct PrijemRiadkov::Stav {
  Stav(NastaveniePrijmu nn, UdalostiPrijmu& uu) : n(std::move(nn)), u(uu) {}

  NastaveniePrijmu n;
  UdalostiPrijmu& u;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::resolver resolver{io};
  asio::steady_timer pauza{io};
  asio::steady_timer termin{io};
  std::shared_ptr<Spojenie> klient;
  std::list<std::shared_ptr<Spojenie>> spojenia;  // server mode, oldest first
  bool stop = false;
  Hodiny::time_point zaciatokPokusu{};
  std::vector<asio::ip::address> povolene;
  Hodiny::time_point povoleneDo{};
  bool povoleneZname = false;
  bool prekladaSa = false;
  std::function<void()> poPreklade;
  std::unordered_map<std::string, Odmietnutie> odmietnute;

  Hodiny::time_point Teraz() const { return n.hodiny ? n.hodiny() : Hodiny::now(); }

  void Pokus() {
    if (stop) return;
    zaciatokPokusu = Hodiny::now();
    if (n.server) {
      Pocuvaj();
    } else {
      Vytacaj();
    }
  }

  void Dalsi() {
    if (stop) return;
    auto trvanie = std::chrono::duration_cast<std::chrono::milliseconds>(Hodiny::now() - zaciatokPokusu);
    pauza.expires_after(n.pauza ? n.pauza(trvanie) : std::chrono::milliseconds(15000));
    pauza.async_wait([this](const error_code& ec) {
      if (!ec) Pokus();
    });
  }

  // ---- client mode

  void Vytacaj() {
    std::string adresa = SpojHostPort(n.host, n.port);
    resolver.async_resolve(n.host, std::to_string(n.port),
                           [this, adresa](const error_code& ec, tcp::resolver::results_type vysledky) {
                             if (stop) return;
                             if (ec) {
                               u.ChybaPokusu(DruhChyby::Vytacanie, adresa, Chyba(TextChyby(ec)));
                               Dalsi();
                               return;
                             }
                             Pripoj(adresa, std::move(vysledky));
                           });
  }

  void Pripoj(const std::string& adresa, tcp::resolver::results_type vysledky) {
    auto s = std::make_shared<Spojenie>(io, adresa, n.maxRiadok);
    klient = s;
    auto vyprsalo = std::make_shared<bool>(false);
    termin.expires_after(n.limitVytacania);
    termin.async_wait([s, vyprsalo](const error_code& ec) {
      if (ec) return;
      *vyprsalo = true;
      error_code e;
      s->sock.close(e);
    });
    asio::async_connect(s->sock, vysledky, [this, s, adresa, vyprsalo](const error_code& ec, const tcp::endpoint&) {
      termin.cancel();
      if (stop) {
        klient.reset();
        return;
      }
      if (ec) {
        klient.reset();
        u.ChybaPokusu(DruhChyby::Vytacanie, adresa, Chyba(*vyprsalo ? "i/o timeout" : TextChyby(ec)));
        Dalsi();
        return;
      }
      ZapniKeepAlive(s->sock);
      u.Otvorene(adresa);
      if (n.prihlasenie) ZacniPrihlasenie(s);
      Citaj(s);
    });
  }

  void ZapniKeepAlive(tcp::socket& sock) {
    if (!n.keepAlive) return;
    // A system that refuses it leaves a dead peer to the connection limit.
    platforma::ZapniKeepAlive(static_cast<std::intptr_t>(sock.native_handle()), n.keepAlive->necinnost,
                              n.keepAlive->interval, n.keepAlive->pokusov);
  }

  // ---- the login of a client connection

  void ZacniPrihlasenie(const std::shared_ptr<Spojenie>& s) {
    const PrihlasenieKlienta& p = *n.prihlasenie;
    s->prihlasenie = FazaPrihlasenia::Vyzva;
    s->lehota.expires_after(p.limit);
    s->lehota.async_wait([s, limit = p.limit](const error_code& ec) {
      if (ec || s->prihlasenie != FazaPrihlasenia::Vyzva) return;
      auto sekundy = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      ZatvorPre(*s, Chyba(fmt::format("ustredna do {} s nevyzvala na zadanie hesla", sekundy)));
    });
    if (!p.uvod.empty()) Posli(s, p.uvod);
  }

  static void Posli(const std::shared_ptr<Spojenie>& s, std::string text) {
    auto b = std::make_shared<std::string>(std::move(text));
    asio::async_write(s->sock, asio::buffer(*b), [s, b](const error_code& ec, std::size_t) {
      if (ec && ec != asio::error::operation_aborted)
        ZatvorPre(*s, Chyba("zapis do spojenia zlyhal: " + TextChyby(ec)));
    });
  }

  // Looks for the prompt in what came so far and answers it; `data` then
  // holds what followed the prompt, else nothing. False: the login failed
  // and the connection is being closed.
  bool CakajVyzvu(const std::shared_ptr<Spojenie>& s, std::string_view& data) {
    const PrihlasenieKlienta& p = *n.prihlasenie;
    std::size_t pred = s->predVyzvou.size();
    s->predVyzvou.append(data);
    std::size_t od = pred >= p.vyzva.size() ? pred - p.vyzva.size() + 1 : 0;
    std::size_t koniec = KoniecVyzvy(s->predVyzvou, p.vyzva, od);
    if (koniec == std::string_view::npos) {
      data = {};
      if (s->predVyzvou.size() <= p.maxPredVyzvou) return true;
      ZatvorPre(*s, Chyba(fmt::format("ustredna poslala pred vyzvou na heslo viac ako {} bajtov", p.maxPredVyzvou)));
      return false;
    }
    if (!p.odpoved) {
      ZatvorPre(*s, Chyba("ustredna ziada heslo, ale v nastaveni nie je zadane"));
      return false;
    }
    data.remove_prefix(koniec - pred);
    s->predVyzvou.clear();
    s->predVyzvou.shrink_to_fit();
    s->prihlasenie = FazaPrihlasenia::Potvrdenie;
    s->lehota.cancel();
    Posli(s, *p.odpoved);
    return true;
  }

  // After the answer and before the first line: a second prompt means the
  // login was refused.
  bool SledujPotvrdenie(Spojenie& s, std::string_view data) {
    if (s.prihlasenie != FazaPrihlasenia::Potvrdenie) return true;
    auto lf = data.rfind('\n');
    if (lf != std::string_view::npos) {
      s.predVyzvou.assign(data.substr(lf + 1));
    } else {
      s.predVyzvou.append(data);
    }
    if (s.predVyzvou.size() > kChvostPoPrihlaseni) s.predVyzvou.erase(0, s.predVyzvou.size() - kChvostPoPrihlaseni);
    if (KoniecVyzvy(s.predVyzvou, n.prihlasenie->vyzva, 0) == std::string_view::npos) return true;
    ZatvorPre(s, Chyba("ustredna znova ziada heslo - meno alebo heslo nesedi"));
    return false;
  }

  // ---- reading one connection

  bool Spracuj(Spojenie& s, std::string_view data) {
    std::uint64_t pred = s.riadkov;
    bool v_poriadku = s.delic.Pridaj(data, [this, &s](std::string_view r) {
      ++s.riadkov;
      // The first line with something in it after the answer: the PBX took the login.
      if (s.prihlasenie == FazaPrihlasenia::Potvrdenie && !BezKoncovychMedzier(r).empty()) {
        s.prihlasenie = FazaPrihlasenia::Ziadna;
      }
      u.Riadok(r);
    });
    if (s.riadkov != pred) s.poslednyRiadok = Teraz();
    return v_poriadku;
  }

  void Citaj(const std::shared_ptr<Spojenie>& s) {
    s->sock.async_read_some(asio::buffer(s->buf), [this, s](const error_code& ec, std::size_t dlzka) {
      bool v_poriadku = true;
      std::string_view data(s->buf.data(), dlzka);
      if (dlzka > 0 && s->prihlasenie == FazaPrihlasenia::Vyzva && !s->zatvorene) v_poriadku = CakajVyzvu(s, data);
      if (!data.empty() && v_poriadku && !s->zatvorene) {
        v_poriadku = Spracuj(*s, data) && SledujPotvrdenie(*s, data);
      }
      if (!ec && v_poriadku && !stop) {
        CitajDalej(s);
        return;
      }
      std::optional<Chyba> chyba;
      if (s->dovod) {
        chyba = s->dovod;
      } else if (!v_poriadku) {
        chyba = Chyba(fmt::format("riadok je dlhsi ako {} bajtov", s->delic.MaxDlzka()));
      } else if (ec == asio::error::eof) {
        s->delic.Koniec([this](std::string_view r) { u.Nedokonceny(r); });
        chyba = PrihlasenieNedokoncene(*s);
      } else if (stop && !s->zatvorene && (!ec || ec == asio::error::operation_aborted)) {
        Dozni(s);
        return;
      } else if (ec && ec != asio::error::operation_aborted) {
        // A PBX may refuse a login with a reset rather than a close.
        chyba = PrihlasenieNedokoncene(*s);
        if (!chyba) chyba = Chyba(TextChyby(ec));
      }
      Ukonci(s, chyba);
    });
  }

  // A PBX that closed before the login was through refused it.
  static std::optional<Chyba> PrihlasenieNedokoncene(const Spojenie& s) {
    if (s.prihlasenie == FazaPrihlasenia::Vyzva) return Chyba("ustredna zavrela spojenie skor, ako vyzvala na heslo");
    if (s.prihlasenie == FazaPrihlasenia::Potvrdenie) {
      return Chyba("ustredna zavrela spojenie hned po zadani hesla - meno alebo heslo zrejme nesedi");
    }
    return std::nullopt;
  }

  // The next read, once the receiver has room for more lines. A stop while
  // waiting reads what the connection holds, as a stop during a read does.
  void CitajDalej(const std::shared_ptr<Spojenie>& s) {
    if (stop || s->zatvorene || u.MaMiesto()) {
      Citaj(s);
      return;
    }
    s->odklad.expires_after(kOdkladCitania);
    s->odklad.async_wait([this, s](const error_code&) {
      if (stop && !s->zatvorene) {
        Dozni(s);
        return;
      }
      CitajDalej(s);
    });
  }

  // Reception stops: our end is closed for sending, so that the peer sees it
  // and may close its own, and the connection is read until the peer does,
  // or until it has been quiet for a moment. A peer that writes after the
  // close would lose that write to a reset it never sees; what it sent
  // before is read here.
  void Dozni(const std::shared_ptr<Spojenie>& s) {
    // Before the prompt nothing that came is a line.
    if (s->prihlasenie == FazaPrihlasenia::Vyzva) {
      Ukonci(s, std::nullopt);
      return;
    }
    error_code e;
    s->sock.shutdown(tcp::socket::shutdown_send, e);
    s->dozvukDo = Hodiny::now() + n.dozvukNajviac;
    CitajDozvuk(s);
  }

  void CitajDozvuk(const std::shared_ptr<Spojenie>& s) {
    auto kolo = ++s->kolaDozvuku;
    auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(s->dozvukDo - Hodiny::now());
    s->dozvuk.expires_after(std::clamp(zostava, std::chrono::milliseconds(0), n.dozvuk));
    s->dozvuk.async_wait([s, kolo](const error_code& ec) {
      if (ec || s->kolaDozvuku != kolo) return;
      error_code e;
      s->sock.cancel(e);
    });
    s->sock.async_read_some(asio::buffer(s->buf), [this, s](const error_code& ec, std::size_t dlzka) {
      ++s->kolaDozvuku;
      s->dozvuk.cancel();
      bool v_poriadku = dlzka == 0 || Spracuj(*s, std::string_view(s->buf.data(), dlzka));
      s->dozvukBajtov += dlzka;
      if (!ec && v_poriadku && s->dozvukBajtov < kDoberNajviac && Hodiny::now() < s->dozvukDo) {
        CitajDozvuk(s);
        return;
      }
      bool zavrela = ec == asio::error::eof;
      if (zavrela) s->delic.Koniec([this](std::string_view r) { u.Nedokonceny(r); });
      u.UkonceneZastavenim(s->adresa, zavrela);
      std::optional<Chyba> chyba;
      if (!v_poriadku) chyba = Chyba(fmt::format("riadok je dlhsi ako {} bajtov", s->delic.MaxDlzka()));
      Ukonci(s, chyba);
    });
  }

  void Ukonci(const std::shared_ptr<Spojenie>& s, const std::optional<Chyba>& chyba) {
    s->dozvuk.cancel();
    s->odklad.cancel();
    s->lehota.cancel();
    error_code e;
    s->sock.shutdown(tcp::socket::shutdown_both, e);
    s->sock.close(e);
    spojenia.remove(s);
    u.Zatvorene(s->adresa, chyba);
    if (s == klient) {
      klient.reset();
      if (chyba && !stop) u.ChybaPokusu(DruhChyby::Citanie, s->adresa, *chyba);
      Dalsi();
    }
  }

  // ---- server mode

  bool Otvor(const tcp::endpoint& ep, error_code& ec) {
    acceptor.open(ep.protocol(), ec);
    if (ec) return false;
    if (ep.protocol() == tcp::v6()) acceptor.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error_code e;
      acceptor.close(e);
      return false;
    }
    return true;
  }

  void Pocuvaj() {
    auto port = static_cast<unsigned short>(n.port);
    error_code ec;
    // Every interface: IPv6 with IPv4 mapped into it, else IPv4 alone where
    // the computer has no IPv6.
    if (!Otvor(tcp::endpoint(asio::ip::address_v6::any(), port), ec) && ec != asio::error::address_in_use) {
      Otvor(tcp::endpoint(asio::ip::address_v4::any(), port), ec);
    }
    if (ec) {
      u.ChybaPokusu(DruhChyby::Pocuvanie, std::to_string(n.port), Chyba(TextChyby(ec)));
      Dalsi();
      return;
    }
    auto zacni = [this] {
      u.Pocuva(n.port, PopisPovolenych());
      Prijimaj();
    };
    if (n.lenHost && n.povoleneIP.empty()) {
      Prekladaj(zacni);
    } else {
      zacni();
    }
  }

  void Prijimaj() {
    acceptor.async_accept([this](const error_code& ec, tcp::socket sock) {
      if (stop) return;
      if (ec) {
        error_code e;
        acceptor.close(e);
        u.ChybaPokusu(DruhChyby::Prijimanie, std::to_string(n.port), Chyba(TextChyby(ec)));
        Dalsi();
        return;
      }
      Prijmi(std::move(sock));
      Prijimaj();
    });
  }

  void Prijmi(tcp::socket sock) {
    error_code ec;
    tcp::endpoint druhy = sock.remote_endpoint(ec);
    if (ec) return;
    asio::ip::address a = Normalizuj(druhy.address());
    if ((n.lenHost || !n.povoleneIP.empty()) && !Povoleny(a)) {
      // Counted before the close, so the peer sees its refusal only once it is on record.
      Odmietni(a.to_string());
      sock.close(ec);
      return;
    }
    std::string adresa = SpojHostPort(a.to_string(), druhy.port());
    if (n.maxSpojeni > 0 && spojenia.size() >= n.maxSpojeni) {
      // A peer that only holds connections open must not push out the PBX:
      // room is made by the connection silent longest, and when every one
      // delivered lines lately the newcomer, which has sent none yet, goes.
      auto obet = NajdlhsieMlciace();
      if (!obet) {
        u.NajstarsieZatvorene(adresa, n.maxSpojeni);
        sock.close(ec);
        return;
      }
      spojenia.remove(obet);
      u.NajstarsieZatvorene(obet->adresa, n.maxSpojeni);
      obet->zatvorene = true;
      obet->sock.close(ec);  // its reader ends it
    }
    auto s = std::make_shared<Spojenie>(std::move(sock), adresa, n.maxRiadok);
    spojenia.push_back(s);
    ZapniKeepAlive(s->sock);
    u.Otvorene(adresa);
    Citaj(s);
  }

  // The oldest connection that never sent a line, else the one whose last
  // line is oldest when that is no recent one; none when all delivered lately.
  std::shared_ptr<Spojenie> NajdlhsieMlciace() {
    for (const auto& s : spojenia) {
      if (s->riadkov == 0) return s;
    }
    auto najdlhsie = std::min_element(spojenia.begin(), spojenia.end(), [](const auto& x, const auto& y) {
      return x->poslednyRiadok < y->poslednyRiadok;
    });
    if (najdlhsie == spojenia.end() || Teraz() - (*najdlhsie)->poslednyRiadok < kNedavnyRiadok) return nullptr;
    return *najdlhsie;
  }

  // The resolved addresses of `host`, kept five minutes (a name that does
  // not resolve, one minute). The name is resolved by the resolver's own
  // thread, never on this one, which serves every connection: until a fresh
  // answer comes, peers are judged by the last one.
  const std::vector<asio::ip::address>& Povolene() {
    if (povoleneZname && Teraz() >= povoleneDo) Prekladaj({});
    return povolene;
  }

  // Resolves `host` and then calls `potom` (for the first answer, before
  // anyone is accepted); an IP address is its own answer at once.
  void Prekladaj(std::function<void()> potom) {
    if (potom) poPreklade = std::move(potom);
    error_code ec;
    auto ip = asio::ip::make_address(n.host, ec);
    if (!ec) {
      povolene = {Normalizuj(ip)};
      povoleneZname = true;
      povoleneDo = Hodiny::time_point::max();
      if (auto p = std::exchange(poPreklade, nullptr)) p();
      return;
    }
    if (prekladaSa) return;
    prekladaSa = true;
    resolver.async_resolve(n.host, "", [this](const error_code& e, tcp::resolver::results_type vysledky) {
      prekladaSa = false;
      if (stop || e == asio::error::operation_aborted) return;
      povolene.clear();
      povoleneZname = true;
      if (e) {
        u.NeprelozenyHost(n.host, Chyba(TextChyby(e)));
        povoleneDo = Teraz() + kNeprelozenyPlati;
      } else {
        for (const auto& v : vysledky) {
          auto a = Normalizuj(v.endpoint().address());
          if (std::find(povolene.begin(), povolene.end(), a) == povolene.end()) povolene.push_back(a);
        }
        povoleneDo = Teraz() + kPrekladPlati;
      }
      if (auto p = std::exchange(poPreklade, nullptr)) p();
    });
  }

  bool Povoleny(const asio::ip::address& a) {
    if (!n.povoleneIP.empty()) return JePovolenyPeer(a.to_string(), n.povoleneIP, {});
    const auto& p = Povolene();
    return std::find(p.begin(), p.end(), a) != p.end();
  }

  std::string PopisPovolenych() {
    if (!n.povoleneIP.empty()) return Spoj(n.povoleneIP, ", ");
    if (!n.lenHost) return {};
    const auto& p = Povolene();
    if (p.empty()) return n.host + " (adresu sa nepodarilo preložiť)";
    std::vector<std::string> texty;
    for (const auto& a : p) texty.push_back(a.to_string());
    return n.host + " → " + Spoj(texty, ", ");
  }

  void Odmietni(const std::string& host) {
    auto teraz = Teraz();
    if (odmietnute.size() > kMaxOdmietnutychHostov) {
      std::erase_if(odmietnute, [&](const auto& z) { return teraz - z.second.oznamene > kZabudniOdmietnuteho; });
    }
    // However many refused hosts were logged lately, no more are remembered.
    if (n.maxOdmietnutych > 0 && odmietnute.size() >= n.maxOdmietnutych && !odmietnute.contains(host)) {
      auto najstarsi = std::min_element(odmietnute.begin(), odmietnute.end(), [](const auto& x, const auto& y) {
        return x.second.oznamene < y.second.oznamene;
      });
      odmietnute.erase(najstarsi);
    }
    Odmietnutie& o = odmietnute[host];
    ++o.pocet;
    if (o.bolOznamene && teraz - o.oznamene < kOznamOdmietnutia) return;
    int pocet = o.pocet;
    o.pocet = 0;
    o.oznamene = teraz;
    o.bolOznamene = true;
    u.Odmietnute(host, pocet, PopisPovolenych());
  }

  void Zastav() {
    stop = true;
    error_code e;
    acceptor.close(e);
    resolver.cancel();
    pauza.cancel();
    termin.cancel();
    if (klient) {
      klient->sock.cancel(e);
      klient->odklad.cancel();
      klient->lehota.cancel();
    }
    for (auto& s : spojenia) {
      s->sock.cancel(e);
      s->odklad.cancel();
    }
  }
};

PrijemRiadkov::PrijemRiadkov(NastaveniePrijmu n, UdalostiPrijmu& udalosti)
    : s_(std::make_unique<Stav>(std::move(n), udalosti)) {
  asio::post(s_->io, [s = s_.get()] { s->Pokus(); });
  vlakno_ = std::thread([s = s_.get()] { s->io.run(); });
}

PrijemRiadkov::~PrijemRiadkov() { Zastav(); }

void PrijemRiadkov::Zastav() {
  std::lock_guard z(mu_);
  if (zastavene_) return;
  zastavene_ = true;
  asio::post(s_->io, [s = s_.get()] { s->Zastav(); });
  if (vlakno_.joinable()) vlakno_.join();
}

}  // namespace brevlin
