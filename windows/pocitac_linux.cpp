#include "windows/pocitac.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/retazce.h"

namespace brevlin::platforma {

std::vector<std::string> MenaPocitaca() {
  std::vector<std::string> mena;
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return mena;
  std::string meno = MaleAscii(buf);
  mena.push_back(meno);
  if (auto b = meno.find('.'); b != std::string::npos) mena.push_back(meno.substr(0, b));
  addrinfo rada{};
  rada.ai_flags = AI_CANONNAME;
  rada.ai_family = AF_UNSPEC;
  addrinfo* vysledok = nullptr;
  if (::getaddrinfo(buf, nullptr, &rada, &vysledok) == 0) {
    if (vysledok != nullptr && vysledok->ai_canonname != nullptr && vysledok->ai_canonname[0] != '\0') {
      mena.push_back(MaleAscii(vysledok->ai_canonname));
    }
    ::freeaddrinfo(vysledok);
  }
  std::sort(mena.begin(), mena.end());
  mena.erase(std::unique(mena.begin(), mena.end()), mena.end());
  return mena;
}

void ZvysLimitDeskriptorov() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur >= l.rlim_max) return;
  l.rlim_cur = l.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &l);
}

std::size_t LimitDeskriptorov() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY) return 0;
  return l.rlim_cur;
}

std::string IdStartuSystemu() {
  int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[64] = {};
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return {};
  return std::string(Orez(std::string_view(buf, static_cast<std::size_t>(n))));
}

}  // namespace brevlin::platforma
