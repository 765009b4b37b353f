#include "pbx/prenos/tcp_skuska.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "windows/soket.h"

namespace brevlin {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string Pricina(const error_code& ec) {
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == asio::error::timed_out) return "i/o timeout";
  std::string t = ec.message();
  if (!t.empty()) t[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
  return t;
}

}  // namespace

Hotovo SkusSpojenieTCP(const std::string& host, int port, std::chrono::milliseconds limit) {
  if (port <= 0 || port > 65535) return Zlyhanie("neplatny port: {}", port);
  asio::io_context ioc;
  error_code ec;
  auto adresy = tcp::resolver(ioc).resolve(host, std::to_string(port), ec);
  if (ec || adresy.empty()) return Zlyhanie("no such host");
  auto koniec = std::chrono::steady_clock::now() + limit;
  std::string pricina = "no such host";
  // Every address the name has is tried in turn, all within the one limit.
  for (const auto& a : adresy) {
    tcp::socket s(ioc);
    error_code vysledok = asio::error::would_block;
    s.async_connect(a.endpoint(), [&vysledok](const error_code& e) { vysledok = e; });
    ioc.restart();
    auto zostava = koniec - std::chrono::steady_clock::now();
    if (zostava > std::chrono::steady_clock::duration::zero()) ioc.run_for(zostava);
    if (vysledok == asio::error::would_block) {
      // The attempt is given up; its handler runs before `vysledok` goes.
      s.close(ec);
      ioc.restart();
      ioc.run();
      return Zlyhanie(Chyba("i/o timeout"));
    }
    if (!vysledok) return {};
    pricina = Pricina(vysledok);
  }
  return Zlyhanie(Chyba(pricina));
}

Hotovo SkusPocuvanieTCP(int port) {
  if (port <= 0 || port > 65535) return Zlyhanie("neplatny port: {}", port);
  asio::io_context ioc;
  auto skus = [&](bool v6) -> error_code {
    tcp::acceptor a(ioc);
    error_code ec;
    tcp::endpoint kde(v6 ? tcp::v6() : tcp::v4(), static_cast<unsigned short>(port));
    if (a.open(kde.protocol(), ec)) return ec;
    if (v6 && a.set_option(asio::ip::v6_only(false), ec)) return ec;
    // As the push sources and the web listen: a port another socket listens
    // on is busy, one whose last connection is still closing is free.
    platforma::PripravPocuvanie(static_cast<std::intptr_t>(a.native_handle()));
    if (a.bind(kde, ec)) return ec;
    a.listen(1, ec);
    return ec;
  };
  error_code ec = skus(true);
  // A computer without IPv6 listens on IPv4 alone.
  if (ec == asio::error::address_family_not_supported || ec == boost::system::errc::address_not_available)
    ec = skus(false);
  if (!ec) return {};
  return Zlyhanie(Chyba::ZErrno(ec.value(), fmt::format("listen tcp :{}: {}", port, Pricina(ec))));
}

std::vector<std::string> AdresyHostu(const std::string& host) {
  std::vector<std::string> v;
  if (host.empty()) return v;
  asio::io_context ioc;
  error_code ec;
  auto adresy = tcp::resolver(ioc).resolve(host, "", ec);
  if (ec) return v;
  for (const auto& a : adresy) {
    std::string text = a.endpoint().address().to_string();
    if (std::find(v.begin(), v.end(), text) == v.end()) v.push_back(std::move(text));
  }
  return v;
}

}  // namespace brevlin
