#pragma once
// A Panasonic-like PBX for the SMDR login, over loopback. Its SMDR port
// listens on 127.0.0.1; on each connection it awaits the user name ended by
// a carriage return, prompts "Enter password:" with no line end, awaits the
// password the same way, and then sends its lines and closes. A wrong user
// name or password closes the connection at once, as the PBX does. Every
// wait has a limit that only a hang reaches.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "smdr_ustredna.h"

namespace brevlin::test {

class PanasonicUstredna {
public:
  struct Nastavenie {
    std::string pouzivatel = "SMDR";
    std::string heslo;
    std::string riadky;  // sent after a good login
    // The prompt goes out a byte at a time, each its own segment, so that
    // the collector reads it in pieces.
    bool vyzvaPoKusoch = false;
    // A PBX that never prompts: it holds the connection until the collector closes it.
    bool bezVyzvy = false;
  };
  // What one connection sent: the user name and the password, each without
  // its carriage return; none when the connection ended before it.
  struct Prihlasenie {
    std::optional<std::string> pouzivatel, heslo;
  };

  explicit PanasonicUstredna(Nastavenie n) : n_(std::move(n)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int ano = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &ano, sizeof ano);
    sockaddr_in a = AdresaIPv4("127.0.0.1", 0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t d = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &d);
    port_ = ntohs(a.sin_port);
    vlakno_ = std::thread([this] { Prijimaj(); });
  }
  ~PanasonicUstredna() {
    ::shutdown(fd_, SHUT_RDWR);
    vlakno_.join();
    ::close(fd_);
  }
  PanasonicUstredna(const PanasonicUstredna&) = delete;
  PanasonicUstredna& operator=(const PanasonicUstredna&) = delete;

  int Port() const { return port_; }

  // The logins of the first n connections, once they have been served
  // (fewer when the limit passed).
  std::vector<Prihlasenie> CakajNaPripojenia(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock z(mu_);
    cv_.wait_for(z, limit, [&] { return prihlasenia_.size() >= n; });
    return prihlasenia_;
  }

private:
  // Up to the carriage return (a line feed after it is left for the next read).
  static std::optional<std::string> CitajPoCR(int c) {
    std::string s;
    char z = 0;
    while (s.size() < 256) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 30000) <= 0 || ::recv(c, &z, 1, 0) != 1) return std::nullopt;
      if (z == '\r') return s;
      if (z != '\n') s += z;
    }
    return std::nullopt;
  }

  static void Posli(int c, std::string_view d) {
    while (!d.empty()) {
      ssize_t k = ::send(c, d.data(), d.size(), MSG_NOSIGNAL);
      if (k <= 0) return;
      d.remove_prefix(static_cast<std::size_t>(k));
    }
  }

  static void CakajNaKoniec(int c) {
    char buf[256];
    pollfd p{c, POLLIN, 0};
    while (::poll(&p, 1, 30000) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) {}
  }

  void Vyzvi(int c) {
    const std::string vyzva = "Enter password:";
    if (!n_.vyzvaPoKusoch) return Posli(c, vyzva);
    int ano = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &ano, sizeof ano);
    for (char z : vyzva) {
      Posli(c, std::string_view(&z, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Prihlasenie Obsluz(int c) {
    Prihlasenie p;
    p.pouzivatel = CitajPoCR(c);
    if (n_.bezVyzvy) {
      CakajNaKoniec(c);
      return p;
    }
    if (p.pouzivatel != n_.pouzivatel) return p;
    Vyzvi(c);
    p.heslo = CitajPoCR(c);
    if (p.heslo != n_.heslo) return p;
    Posli(c, "\r\n" + n_.riadky);
    ::shutdown(c, SHUT_WR);
    // The collector reads to the end before the close, so no unread byte
    // turns the close into a reset.
    CakajNaKoniec(c);
    return p;
  }

  void Prijimaj() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      Prihlasenie p = Obsluz(c);
      ::close(c);
      {
        std::lock_guard z(mu_);
        prihlasenia_.push_back(std::move(p));
      }
      cv_.notify_all();
    }
  }

  Nastavenie n_;
  int fd_ = -1;
  int port_ = 0;
  std::thread vlakno_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Prihlasenie> prihlasenia_;
};

}  // namespace brevlin::test
