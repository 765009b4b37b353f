#include <windows.h>
#include <winsock2.h>

#include <cerrno>

#include "base/siroke_texty_windows.h"
#include "windows/soket.h"

namespace brevlin::platforma {

int CakajNaSoket(std::intptr_t soket, bool citanie, int ms) {
  WSAPOLLFD p{};
  p.fd = static_cast<SOCKET>(soket);
  p.events = citanie ? POLLRDNORM : POLLWRNORM;
  int rc = WSAPoll(&p, 1, ms);
  if (rc == 0) {
    errno = ETIMEDOUT;
  } else if (rc < 0) {
    errno = WSAGetLastError() == WSAENOTSOCK ? EBADF : EIO;
  }
  return rc;
}

void PrerusSoket(std::intptr_t soket) { ::shutdown(static_cast<SOCKET>(soket), SD_BOTH); }

void NededitSoket(std::intptr_t soket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(soket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace brevlin::platforma
