#include <windows.h>
#include <winsock2.h>

// After the Winsock types it uses.
#include <mstcpip.h>

#include <algorithm>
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

bool PripravPocuvanie(std::intptr_t soket) {
  BOOL ano = TRUE;
  return setsockopt(static_cast<SOCKET>(soket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&ano),
                    sizeof ano) == 0;
}

bool ZapniKeepAlive(std::intptr_t soket, std::chrono::milliseconds necinnost, std::chrono::milliseconds interval,
                    int pokusov) {
  SOCKET s = static_cast<SOCKET>(soket);
  auto ms = [](std::chrono::milliseconds d) { return static_cast<u_long>(std::max<std::int64_t>(1000, d.count())); };
  tcp_keepalive k{};
  k.onoff = 1;
  k.keepalivetime = ms(necinnost);
  k.keepaliveinterval = ms(interval);
  DWORD vratene = 0;
  if (WSAIoctl(s, SIO_KEEPALIVE_VALS, &k, sizeof k, nullptr, 0, &vratene, nullptr, nullptr) != 0) return false;
  // The number of questions can be set from Windows 10 on; the headers of
  // the cross build do not name the option. Older systems ask ten times.
  constexpr int kPocetOtazok = 16;
  DWORD cnt = static_cast<DWORD>(std::max(1, pokusov));
  setsockopt(s, IPPROTO_TCP, kPocetOtazok, reinterpret_cast<const char*>(&cnt), sizeof cnt);
  return true;
}

}  // namespace brevlin::platforma
