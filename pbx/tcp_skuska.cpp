#include "pbx/tcp_skuska.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fmt/format.h>

#include "base/pri_konci.h"

namespace brevlin {

namespace {

std::string PricinaErrno(int kod) {
  if (kod == ECONNREFUSED) return "connection refused";
  if (kod == ETIMEDOUT) return "i/o timeout";
  std::string t = TextErrno(kod);
  if (!t.empty()) t[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
  return t;
}

}  // namespace

Hotovo SkusSpojenieTCP(const std::string& host, int port, std::chrono::milliseconds limit) {
  if (port <= 0 || port > 65535) return Zlyhanie("neplatny port: {}", port);
  addrinfo rady{};
  rady.ai_family = AF_UNSPEC;
  rady.ai_socktype = SOCK_STREAM;
  addrinfo* adresy = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &rady, &adresy) != 0) return Zlyhanie("no such host");
  PriKonci uvolni([&] { freeaddrinfo(adresy); });
  auto koniec = std::chrono::steady_clock::now() + limit;
  std::string pricina = "no such host";
  // Every address the name has is tried in turn, all within the one limit.
  for (addrinfo* a = adresy; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      pricina = PricinaErrno(errno);
      continue;
    }
    int kod = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      kod = errno;
      if (kod == EINPROGRESS) {
        auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        int n = zostava.count() > 0 ? ::poll(&p, 1, static_cast<int>(zostava.count())) : 0;
        if (n == 0) {
          kod = ETIMEDOUT;
        } else if (n < 0) {
          kod = errno;
        } else {
          socklen_t dlzka = sizeof kod;
          if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &kod, &dlzka) != 0) kod = errno;
        }
      }
    }
    ::close(fd);
    if (kod == 0) return {};
    pricina = PricinaErrno(kod);
    if (kod == ETIMEDOUT) break;
  }
  return Zlyhanie(Chyba(pricina));
}

Hotovo SkusPocuvanieTCP(int port) {
  if (port <= 0 || port > 65535) return Zlyhanie("neplatny port: {}", port);
  auto skus = [port](bool v6) -> int {
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    PriKonci zavri([fd] { ::close(fd); });
    int ano = 1, nie = 0;
    if (v6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &nie, sizeof nie) != 0) return errno;
    // As the push sources listen: a port whose last connection is still
    // closing is free.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ano, sizeof ano) != 0) return errno;
    int r;
    if (v6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_any;
      a.sin6_port = htons(static_cast<uint16_t>(port));
      r = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(static_cast<uint16_t>(port));
      r = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (r != 0 || ::listen(fd, 1) != 0) return errno;
    return 0;
  };
  int kod = skus(true);
  // A computer without IPv6 listens on IPv4 alone.
  if (kod == EAFNOSUPPORT || kod == EADDRNOTAVAIL) kod = skus(false);
  if (kod == 0) return {};
  return Zlyhanie(Chyba::ZErrno(kod, fmt::format("listen tcp :{}: {}", port, PricinaErrno(kod))));
}

std::vector<std::string> AdresyHostu(const std::string& host) {
  std::vector<std::string> v;
  addrinfo rady{};
  rady.ai_family = AF_UNSPEC;
  rady.ai_socktype = SOCK_STREAM;
  addrinfo* adresy = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &rady, &adresy) != 0) return v;
  PriKonci uvolni([&] { freeaddrinfo(adresy); });
  for (addrinfo* a = adresy; a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* miesto = a->ai_family == AF_INET6
                             ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
                             : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    if (inet_ntop(a->ai_family, miesto, text, sizeof text) == nullptr) continue;
    if (std::find(v.begin(), v.end(), text) == v.end()) v.emplace_back(text);
  }
  return v;
}

}  // namespace brevlin
