// TCP keep-alive as the socket layer sets it, read back from the system.
#include "windows/soket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevlin::platforma {
namespace {

int Volba(int fd, int uroven, int volba) {
  int v = -1;
  socklen_t n = sizeof v;
  if (::getsockopt(fd, uroven, volba, &v, &n) != 0) return -1;
  return v;
}

TEST(KeepAlive, TheSystemAsksAfterTheIdleTimeAtTheIntervalAsOftenAsSet) {
  using namespace std::chrono_literals;
  struct Pripad {
    std::chrono::milliseconds necinnost, interval;
    int pokusov;
    int idle, intvl, cnt;  // what the system holds, in seconds and questions
  };
  for (const Pripad& p : {Pripad{60s, 10s, 5, 60, 10, 5}, Pripad{1500ms, 200ms, 0, 2, 1, 1}}) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Volba(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
    EXPECT_TRUE(ZapniKeepAlive(fd, p.necinnost, p.interval, p.pokusov));
    EXPECT_EQ(Volba(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(Volba(fd, IPPROTO_TCP, TCP_KEEPIDLE), p.idle);
    EXPECT_EQ(Volba(fd, IPPROTO_TCP, TCP_KEEPINTVL), p.intvl);
    EXPECT_EQ(Volba(fd, IPPROTO_TCP, TCP_KEEPCNT), p.cnt);
    ::close(fd);
  }
  EXPECT_FALSE(ZapniKeepAlive(-1, 60s, 10s, 5));
}

}  // namespace
}  // namespace brevlin::platforma
