// The server side of the TCP transport: it listens on every interface and
// reads each PBX connection, accepting only the peers its allow-list names
// (addresses and networks, or the resolved addresses of the PBX's host),
// counting the refused ones for a once-a-minute report, and making room when
// more connections come than allowed.
#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/ip/v6_only.hpp>

#include "base/retazce.h"
#include "pbx/prenos/tcp_spojenie.h"
#include "windows/soket.h"

namespace brevlin {

namespace prenos_tcp {
namespace {

constexpr std::chrono::minutes kPrekladPlati{5};
constexpr std::chrono::minutes kNeprelozenyPlati{1};
constexpr std::chrono::seconds kOznamOdmietnutia{60};
constexpr std::size_t kMaxOdmietnutychHostov = 1000;
constexpr std::chrono::minutes kZabudniOdmietnuteho{10};
// A connection whose last line is younger than this delivers: the limit on
// connections never closes it.
constexpr std::chrono::minutes kNedavnyRiadok{10};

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

bool PovolenyPeer(std::string_view peer, const std::vector<std::string>& povoleneIP,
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

struct Odmietnutie {
  int pocet = 0;
  Hodiny::time_point oznamene{};
  bool bolOznamene = false;
};

class PocuvanieRiadkov final : public ZakladPrijmu {
public:
  using ZakladPrijmu::ZakladPrijmu;

private:
  tcp::acceptor acceptor_{io};
  std::list<std::shared_ptr<Spojenie>> spojenia_;  // oldest first
  std::vector<asio::ip::address> povolene_;
  Hodiny::time_point povoleneDo_{};
  bool povoleneZname_ = false;
  bool prekladaSa_ = false;
  std::function<void()> poPreklade_;
  std::unordered_map<std::string, Odmietnutie> odmietnute_;

  bool Otvor(const tcp::endpoint& ep, error_code& ec) {
    acceptor_.open(ep.protocol(), ec);
    if (ec) return false;
    if (ep.protocol() == tcp::v6()) acceptor_.set_option(asio::ip::v6_only(false), ec);
    // A port another socket listens on is refused, never shared.
    if (!ec) platforma::PripravPocuvanie(static_cast<std::intptr_t>(acceptor_.native_handle()));
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error_code e;
      acceptor_.close(e);
      return false;
    }
    return true;
  }

  void Zacni() override {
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
    acceptor_.async_accept([this](const error_code& ec, tcp::socket sock) {
      if (stop) return;
      if (ec) {
        error_code e;
        acceptor_.close(e);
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
    if (n.maxSpojeni > 0 && spojenia_.size() >= n.maxSpojeni) {
      // A peer that only holds connections open must not push out the PBX:
      // room is made by the connection silent longest, and when every one
      // delivered lines lately the newcomer, which has sent none yet, goes.
      auto obet = NajdlhsieMlciace();
      if (!obet) {
        u.NajstarsieZatvorene(adresa, n.maxSpojeni);
        sock.close(ec);
        return;
      }
      spojenia_.remove(obet);
      u.NajstarsieZatvorene(obet->adresa, n.maxSpojeni);
      obet->zatvorene = true;
      obet->sock.close(ec);  // its reader ends it
    }
    auto s = std::make_shared<Spojenie>(std::move(sock), adresa, n.maxRiadok);
    spojenia_.push_back(s);
    ZapniKeepAlive(s->sock);
    u.Otvorene(adresa);
    Citaj(s);
  }

  // The oldest connection that never sent a line, else the one whose last
  // line is oldest when that is no recent one; none when all delivered lately.
  std::shared_ptr<Spojenie> NajdlhsieMlciace() {
    for (const auto& s : spojenia_) {
      if (s->riadkov == 0) return s;
    }
    auto najdlhsie = std::min_element(spojenia_.begin(), spojenia_.end(), [](const auto& x, const auto& y) {
      return x->poslednyRiadok < y->poslednyRiadok;
    });
    if (najdlhsie == spojenia_.end() || Teraz() - (*najdlhsie)->poslednyRiadok < kNedavnyRiadok) return nullptr;
    return *najdlhsie;
  }

  // The resolved addresses of `host`, kept five minutes (a name that does
  // not resolve, one minute). The name is resolved by the resolver's own
  // thread, never on this one, which serves every connection: until a fresh
  // answer comes, peers are judged by the last one.
  const std::vector<asio::ip::address>& Povolene() {
    if (povoleneZname_ && Teraz() >= povoleneDo_) Prekladaj({});
    return povolene_;
  }

  // Resolves `host` and then calls `potom` (for the first answer, before
  // anyone is accepted); an IP address is its own answer at once.
  void Prekladaj(std::function<void()> potom) {
    if (potom) poPreklade_ = std::move(potom);
    error_code ec;
    auto ip = asio::ip::make_address(n.host, ec);
    if (!ec) {
      povolene_ = {Normalizuj(ip)};
      povoleneZname_ = true;
      povoleneDo_ = Hodiny::time_point::max();
      if (auto p = std::exchange(poPreklade_, nullptr)) p();
      return;
    }
    if (prekladaSa_) return;
    prekladaSa_ = true;
    resolver.async_resolve(n.host, "", [this](const error_code& e, tcp::resolver::results_type vysledky) {
      prekladaSa_ = false;
      if (stop || e == asio::error::operation_aborted) return;
      povolene_.clear();
      povoleneZname_ = true;
      if (e) {
        u.NeprelozenyHost(n.host, Chyba(TextChyby(e)));
        povoleneDo_ = Teraz() + kNeprelozenyPlati;
      } else {
        for (const auto& v : vysledky) {
          auto a = Normalizuj(v.endpoint().address());
          if (std::find(povolene_.begin(), povolene_.end(), a) == povolene_.end()) povolene_.push_back(a);
        }
        povoleneDo_ = Teraz() + kPrekladPlati;
      }
      if (auto p = std::exchange(poPreklade_, nullptr)) p();
    });
  }

  bool Povoleny(const asio::ip::address& a) {
    if (!n.povoleneIP.empty()) return PovolenyPeer(a.to_string(), n.povoleneIP, {});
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
    if (odmietnute_.size() > kMaxOdmietnutychHostov) {
      std::erase_if(odmietnute_, [&](const auto& z) { return teraz - z.second.oznamene > kZabudniOdmietnuteho; });
    }
    // However many refused hosts were logged lately, no more are remembered.
    if (n.maxOdmietnutych > 0 && odmietnute_.size() >= n.maxOdmietnutych && !odmietnute_.contains(host)) {
      auto najstarsi = std::min_element(odmietnute_.begin(), odmietnute_.end(), [](const auto& x, const auto& y) {
        return x.second.oznamene < y.second.oznamene;
      });
      odmietnute_.erase(najstarsi);
    }
    Odmietnutie& o = odmietnute_[host];
    ++o.pocet;
    if (o.bolOznamene && teraz - o.oznamene < kOznamOdmietnutia) return;
    int pocet = o.pocet;
    o.pocet = 0;
    o.oznamene = teraz;
    o.bolOznamene = true;
    u.Odmietnute(host, pocet, PopisPovolenych());
  }

  void Odober(const std::shared_ptr<Spojenie>& s) override { spojenia_.remove(s); }

  void ZastavStranu() override {
    error_code e;
    acceptor_.close(e);
    for (auto& s : spojenia_) {
      s->sock.cancel(e);
      s->odklad.cancel();
    }
  }
};

}  // namespace

std::unique_ptr<ZakladPrijmu> NovePrijimaniePocuvanim(NastaveniePrijmu n, UdalostiPrijmu& u) {
  return std::make_unique<PocuvanieRiadkov>(std::move(n), u);
}

}  // namespace prenos_tcp

bool JePovolenyPeer(std::string_view peer, const std::vector<std::string>& povoleneIP,
                    const std::vector<std::string>& adresyHosta) {
  return prenos_tcp::PovolenyPeer(peer, povoleneIP, adresyHosta);
}

}  // namespace brevlin
