#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "windows/soket.h"

namespace brevlin::platforma {

int CakajNaSoket(std::intptr_t soket, bool citanie, int ms) {
  pollfd p{};
  p.fd = static_cast<int>(soket);
  p.events = citanie ? POLLIN : POLLOUT;
  int rc = 0;
  do {
    rc = ::poll(&p, 1, ms);
  } while (rc == -1 && errno == EINTR);
  if (rc == 0) errno = ETIMEDOUT;
  return rc;
}

void PrerusSoket(std::intptr_t soket) { ::shutdown(static_cast<int>(soket), SHUT_RDWR); }

void NededitSoket(std::intptr_t soket) {
  int fd = static_cast<int>(soket);
  int f = ::fcntl(fd, F_GETFD);
  if (f >= 0) ::fcntl(fd, F_SETFD, f | FD_CLOEXEC);
}

bool PripravPocuvanie(std::intptr_t soket) {
  int ano = 1;
  return ::setsockopt(static_cast<int>(soket), SOL_SOCKET, SO_REUSEADDR, &ano, sizeof ano) == 0;
}

bool ZapniKeepAlive(std::intptr_t soket, std::chrono::milliseconds necinnost, std::chrono::milliseconds interval,
                    int pokusov) {
  int fd = static_cast<int>(soket);
  auto sekundy = [](std::chrono::milliseconds d) {
    return static_cast<int>(std::max<std::int64_t>(1, (d.count() + 999) / 1000));
  };
  int ano = 1, idle = sekundy(necinnost), intvl = sekundy(interval), cnt = std::max(1, pokusov);
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &ano, sizeof ano) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &cnt, sizeof cnt) == 0;
}

}  // namespace brevlin::platforma
