// The probe of a running copy through WinHTTP, against a server in the test
// that answers with fixed bytes.
#include <windows.h>
#include <winsock2.h>

#include <thread>

#include <gtest/gtest.h>

#include "windows/instancia.h"

namespace brevlin::platforma {
namespace {

class PevnyServer {
public:
  explicit PevnyServer(std::string odpoved) : odpoved_(std::move(odpoved)) {
    fd_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    int n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    vlakno_ = std::thread([this] {
      SOCKET c = accept(fd_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      char buf[4096];
      recv(c, buf, sizeof buf, 0);
      send(c, odpoved_.data(), static_cast<int>(odpoved_.size()), 0);
      shutdown(c, SD_SEND);
      closesocket(c);
    });
  }
  ~PevnyServer() {
    closesocket(fd_);
    vlakno_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  std::string odpoved_;
  SOCKET fd_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread vlakno_;
};

TEST(Probe, TellsARunningCopyOfThisInstallationFromAnyOtherAnswer) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  struct Pripad {
    const char* odpoved;
    const char* znamka;
    bool nasa;
    const char* verzia;
  };
  const Pripad pripady[] = {
      {"HTTP/1.1 200 OK\r\nX-Brevlin: brevlin-0011223344556677\r\nX-Brevlin-Verzia: 9.8.7\r\n"
       "Content-Length: 5\r\nConnection: close\r\n\r\nahoj\n",
       "brevlin-0011223344556677", true, "9.8.7"},
      {"HTTP/1.1 200 OK\r\nx-brevlin: brevlin-aa\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "brevlin-aa", true,
       ""},
      // Another installation's mark, or none at all.
      {"HTTP/1.1 200 OK\r\nX-Brevlin: brevlin-bb\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "brevlin-aa",
       false, ""},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "brevlin-aa", false, ""},
      // A redirect is the answer itself, not followed.
      {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nX-Brevlin: brevlin-aa\r\nX-Brevlin-Verzia: 0.1.11\r\n"
       "Content-Length: 0\r\nConnection: close\r\n\r\n",
       "brevlin-aa", true, "0.1.11"},
      // An empty expected mark matches nothing, not even a missing header.
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "", false, ""},
  };
  for (const auto& p : pripady) {
    PevnyServer s(p.odpoved);
    auto o = OdpovedaBrevlinVerzia(s.Url(), p.znamka, std::chrono::seconds(30));
    EXPECT_TRUE(o.bezi) << p.odpoved;
    EXPECT_EQ(o.nasa, p.nasa) << p.odpoved;
    EXPECT_EQ(o.verzia, p.verzia) << p.odpoved;
  }
  // Nobody listening: nothing runs there.
  SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  auto o = OdpovedaBrevlinVerzia("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", "brevlin-aa",
                                 std::chrono::seconds(30));
  closesocket(fd);
  EXPECT_FALSE(o.bezi);
  EXPECT_FALSE(o.nasa);
  WSACleanup();
}

}  // namespace
}  // namespace brevlin::platforma
