#pragma once
// A small PBX stand-in for the push collectors' tests, over loopback: the
// PBX's end of a connection that it dials to the collector (from a chosen
// local address), and a PBX that listens for the collector to dial it and
// sends its lines to every connection. Every wait has a limit that only a
// hang reaches.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace brevlin::test {

inline sockaddr_in AdresaIPv4(const char* ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// A port that nothing on this computer listens on at this moment.
inline int VolnyPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = AdresaIPv4("127.0.0.1", 0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A port held by a listener on every interface, as another program would
// hold it, until Uvolni; Port() is 0 when no listener could be opened.
class DrzanyPort {
public:
  DrzanyPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = AdresaIPv4("0.0.0.0", 0);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  DrzanyPort(const DrzanyPort&) = delete;
  DrzanyPort& operator=(const DrzanyPort&) = delete;
  ~DrzanyPort() { Uvolni(); }
  int Port() const { return port_; }
  void Uvolni() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// The PBX's end of one connection to the collector.
class SpojenieUstredne {
public:
  // Dials 127.0.0.1:port from the local address `zdroj`; retries a refused
  // dial for a while, since the collector opens its port on its own thread.
  // While nobody listens there yet, the system may give the dialling socket
  // that very port as its own, and the dial then reaches itself (a
  // simultaneous open): what is sent waits in its own buffer, and the
  // collector cannot open the port so taken. Such a connection is reset
  // (a plain close would hold the port for a minute) and the dial tried again.
  static std::optional<SpojenieUstredne> Pripoj(int port, const char* zdroj = "127.0.0.1") {
    auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < koniec) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in z = AdresaIPv4(zdroj, 0);
      sockaddr_in c = AdresaIPv4("127.0.0.1", port);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&z), sizeof z) == 0 &&
          ::connect(fd, reinterpret_cast<sockaddr*>(&c), sizeof c) == 0) {
        if (!SamaSebe(fd, c)) return SpojenieUstredne(fd);
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      }
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  SpojenieUstredne(SpojenieUstredne&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  ~SpojenieUstredne() { Zavri(); }

  // False once the collector has closed the connection.
  bool Posli(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // True when the collector closed the connection (end of stream or reset).
  bool CakajNaZatvorenie(std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto koniec = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    while (std::chrono::steady_clock::now() < koniec) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
    return false;
  }
  // What the collector sent until it closed the connection.
  std::string CitajDoKonca(std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto koniec = std::chrono::steady_clock::now() + limit;
    std::string v;
    char buf[4096];
    while (std::chrono::steady_clock::now() < koniec) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      v.append(buf, static_cast<std::size_t>(n));
    }
    return v;
  }
  // The local port, as the collector sees the peer.
  int MiestnyPort() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  void Zavri() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Ends the connection with a reset, as a PBX whose end is gone answers.
  void Resetuj() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Zavri();
  }

private:
  explicit SpojenieUstredne(int fd) : fd_(fd) {}
  // Whether the connected socket's own address is the one it dialled.
  static bool SamaSebe(int fd, const sockaddr_in& ciel) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0 && a.sin_port == ciel.sin_port &&
           a.sin_addr.s_addr == ciel.sin_addr.s_addr;
  }
  int fd_ = -1;
};

// A PBX that listens on 127.0.0.1 and sends `riadky` to every connection,
// then closes it.
class UstrednaNaPorte {
public:
  explicit UstrednaNaPorte(std::string riadky) : riadky_(std::move(riadky)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int ano = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &ano, sizeof ano);
    sockaddr_in a = AdresaIPv4("127.0.0.1", 0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    vlakno_ = std::thread([this] { Prijimaj(); });
  }
  ~UstrednaNaPorte() {
    ::shutdown(fd_, SHUT_RDWR);
    vlakno_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }
  // True once n connections have been accepted and served.
  bool CakajNaPripojenia(int n, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock z(mu_);
    return cv_.wait_for(z, limit, [&] { return pripojeni_ >= n; });
  }
  int Pripojeni() {
    std::lock_guard z(mu_);
    return pripojeni_;
  }

private:
  void Prijimaj() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string_view d = riadky_;
      while (!d.empty()) {
        ssize_t n = ::send(c, d.data(), d.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        d.remove_prefix(static_cast<std::size_t>(n));
      }
      ::shutdown(c, SHUT_WR);
      // Waits for the collector to finish reading before the close, so that
      // no unread byte turns the close into a reset.
      char buf[256];
      pollfd p{c, POLLIN, 0};
      while (::poll(&p, 1, 30000) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) {}
      ::close(c);
      {
        std::lock_guard z(mu_);
        ++pripojeni_;
      }
      cv_.notify_all();
    }
  }

  std::string riadky_;
  int fd_ = -1;
  int port_ = 0;
  std::thread vlakno_;
  std::mutex mu_;
  std::condition_variable cv_;
  int pripojeni_ = 0;
};

}  // namespace brevlin::test
