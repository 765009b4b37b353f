#include "windows/porty.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "windows/platforma.h"

namespace brevlin::platforma {
namespace {

// A socket bound to a free port of 127.0.0.1 (or the IPv6 loopback),
// listening when asked.
struct Soket {
  explicit Soket(bool pocuvat, bool ipv6 = false) {
    fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (ipv6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      socklen_t n = sizeof a;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
      port = ntohs(a.sin6_port);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      socklen_t n = sizeof a;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
      port = ntohs(a.sin_port);
    }
    if (ok && pocuvat) ok = ::listen(fd, 4) == 0;
  }
  ~Soket() { ::close(fd); }
  int fd = -1;
  int port = 0;
  bool ok = false;
};

std::string MenoTohtoProgramu() {
  std::string p = CestaProgramu();
  return p.substr(p.rfind('/') + 1);
}

TEST(Porty, TheHolderIsThisProcess) {
  for (bool ipv6 : {false, true}) {
    Soket s(true, ipv6);
    if (!s.ok && ipv6) continue;  // no IPv6 loopback on this machine
    ASSERT_TRUE(s.ok);
    std::string port = std::to_string(s.port);
    auto d = pidDrzitelaPortu(port);
    EXPECT_EQ(d.pid, std::to_string(::getpid())) << (ipv6 ? "IPv6" : "IPv4");
    EXPECT_EQ(d.meno, MenoTohtoProgramu());
    EXPECT_EQ(drzitelPortu(port), MenoTohtoProgramu() + " (proces " + std::to_string(::getpid()) + ")");
    EXPECT_TRUE(portDrziTentoProces(s.port));
  }
}

TEST(Porty, WithoutAListenerNobodyHoldsThePort) {
  // Bound but not listening, and a connected client socket: neither counts.
  Soket viazany(false);
  ASSERT_TRUE(viazany.ok);
  EXPECT_EQ(pidDrzitelaPortu(std::to_string(viazany.port)).pid, "");
  EXPECT_EQ(drzitelPortu(std::to_string(viazany.port)), "");
  EXPECT_FALSE(portDrziTentoProces(viazany.port));

  Soket server(true);
  int klient = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server.port));
  ASSERT_EQ(::connect(klient, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  sockaddr_in m{};
  socklen_t n = sizeof m;
  ::getsockname(klient, reinterpret_cast<sockaddr*>(&m), &n);
  EXPECT_EQ(pidDrzitelaPortu(std::to_string(ntohs(m.sin_port))).pid, "");
  ::close(klient);

  // Looking for 8088 while this process listens on 18088 finds not this process.
  std::string dlhy = std::to_string(server.port);
  std::string kratky = dlhy.substr(1);
  if (!kratky.empty() && kratky[0] != '0') {
    EXPECT_NE(pidDrzitelaPortu(kratky).pid, std::to_string(::getpid()));
  }
  for (std::string zly : {"", "x", "0", "70000", "-1"}) EXPECT_EQ(pidDrzitelaPortu(zly).pid, "") << zly;
}

TEST(Porty, WhetherAProcessRuns) {
  EXPECT_TRUE(beziProces(std::to_string(::getpid())));
  EXPECT_TRUE(beziProces("1"));
  EXPECT_FALSE(beziProces(""));
  EXPECT_FALSE(beziProces("abc"));
  EXPECT_FALSE(beziProces("0"));
  EXPECT_FALSE(beziProces("999999999"));
}

TEST(Porty, ATakenPortIsExplainedWithItsHolder) {
  Soket s(true);
  ASSERT_TRUE(s.ok);
  std::string listen = "127.0.0.1:" + std::to_string(s.port);
  Chyba obsadeny = Chyba::Obal("web nemoze pocuvat", Chyba::ZErrno(EADDRINUSE, "bind: Address already in use"));
  std::string v = vysvetleniePortu(obsadeny, listen);
  std::string port = std::to_string(s.port);
  EXPECT_EQ(v, "\n\nPort " + port + " uz pouziva iny program: " + MenoTohtoProgramu() + " (proces " +
                   std::to_string(::getpid()) +
                   ").\nAk je to tiez brevlin, bezi pravdepodobne stara instalacia - skontrolujte riadky s brevlin "
                   "v crontab -l a zaznam ~/.config/autostart/brevlin.desktop.\nInak zmente port v nastaveni "
                   "\"listen\" v config.json.");

  // Without a known holder the sentence ends after "program".
  Soket volny(false);
  std::string bez = vysvetleniePortu(obsadeny, ":" + std::to_string(volny.port));
  EXPECT_EQ(bez.find("\n\nPort " + std::to_string(volny.port) + " uz pouziva iny program.\nAk je to"), 0u) << bez;

  EXPECT_EQ(vysvetleniePortu(Chyba::ZErrno(ETIMEDOUT, "i/o timeout"), listen), "");
  EXPECT_EQ(vysvetleniePortu(Chyba::ZErrno(EACCES, "bind: Permission denied"), listen), "");
  EXPECT_EQ(vysvetleniePortu(Chyba("ina chyba"), listen), "");
}

}  // namespace
}  // namespace brevlin::platforma
