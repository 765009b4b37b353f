#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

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

}  // namespace brevlin::platforma
