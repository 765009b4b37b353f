#pragma once
// Mail servers for the sender's tests, all on loopback addresses and with
// every wait bounded:
// - SkriptovanyServer: an in-process raw TCP server that plays a fixed
//   script of replies and records every line it reads, for byte-exact cases;
// - TichySMTPServer: an in-process server that accepts and never says a
//   word, telling when it has accepted a connection and when a client left;
// - TestovaciSMTPServer: a real SMTP server (tests/billing/smtp_server.py on
//   Debian's python3-aiosmtpd) in its own process, recording logins and
//   messages to a file;
// - Certifikat: a self-signed certificate made with `openssl req`.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cesty_testov.h"
#include "pomocky.h"

extern char** environ;

namespace brevlin::test {

// How long the scripted server waits for the client: only a hang reaches it,
// since every client closes its end when it is done.
inline constexpr int kCakanieMs = 60000;

// A listening socket on 127.0.0.1 at a free port.
inline int Pocuvaj(int& port, int backlog = 8) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    port = 0;
    return -1;
  }
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  port = ntohs(a.sin_port);
  return fd;
}

// A port on which nothing listens (bound once, then released).
inline int VolnyPort() {
  int port = 0;
  int fd = Pocuvaj(port);
  if (fd >= 0) close(fd);
  return port;
}

class SkriptovanyServer {
public:
  enum class Druh { Posli, Citaj, CitajData, Zavri };
  struct Krok {
    Druh druh;
    std::string text;
  };
  static Krok Posli(std::string t) { return {Druh::Posli, std::move(t)}; }
  static Krok Citaj() { return {Druh::Citaj, {}}; }
  static Krok CitajData() { return {Druh::CitajData, {}}; }
  static Krok Zavri() { return {Druh::Zavri, {}}; }

  explicit SkriptovanyServer(std::vector<Krok> skript) : skript_(std::move(skript)) {
    fd_ = Pocuvaj(port_);
    if (fd_ >= 0) vlakno_ = std::thread([this] { Bez(); });
  }
  ~SkriptovanyServer() { Dokonci(); }

  int port() const { return port_; }

  // Waits (bounded) until the session has ended; afterwards the records hold.
  void Dokonci() {
    koniec_ = true;
    if (vlakno_.joinable()) vlakno_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  const std::vector<std::string>& Prijate() const { return prijate_; }
  const std::string& Data() const { return data_; }
  int Spojeni() const { return spojeni_; }

private:
  bool Cakaj(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }

  // Reads more bytes into the buffer; false on end, error or time-out.
  bool Dopln(int k) {
    if (!Cakaj(k, kCakanieMs)) return false;
    char b[4096];
    ssize_t n = read(k, b, sizeof b);
    if (n <= 0) return false;
    buf_.append(b, static_cast<std::size_t>(n));
    return true;
  }

  void Bez() {
    int k = -1;
    // Accept one connection; give up once the test has finished without one.
    for (int i = 0; i < kCakanieMs / 20 && k < 0; ++i) {
      if (Cakaj(fd_, 20)) {
        k = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      } else if (koniec_) {
        return;
      }
    }
    if (k < 0) return;
    ++spojeni_;
    for (const auto& krok : skript_) {
      if (krok.druh == Druh::Posli) {
        if (send(k, krok.text.data(), krok.text.size(), MSG_NOSIGNAL) < 0) break;
      } else if (krok.druh == Druh::Citaj) {
        std::size_t lf;
        while ((lf = buf_.find("\r\n")) == std::string::npos) {
          if (!Dopln(k)) break;
        }
        if (lf == std::string::npos) break;
        prijate_.push_back(buf_.substr(0, lf));
        buf_.erase(0, lf + 2);
      } else if (krok.druh == Druh::CitajData) {
        std::size_t koniec;
        while ((koniec = buf_.find("\r\n.\r\n")) == std::string::npos) {
          if (!Dopln(k)) break;
        }
        if (koniec == std::string::npos) break;
        data_ = buf_.substr(0, koniec + 5);
        buf_.erase(0, koniec + 5);
      } else {
        break;
      }
    }
    // Whatever else comes (until the client closes) stays in the buffer.
    if (skript_.empty() || skript_.back().druh != Druh::Zavri) {
      while (Dopln(k)) {}
    }
    close(k);
  }

  std::vector<Krok> skript_;
  int fd_ = -1;
  int port_ = 0;
  std::thread vlakno_;
  std::atomic<bool> koniec_{false};
  std::string buf_;
  std::vector<std::string> prijate_;
  std::string data_;
  int spojeni_ = 0;
};

class TichySMTPServer {
public:
  TichySMTPServer() {
    fd_ = Pocuvaj(port_);
    if (fd_ >= 0) vlakno_ = std::thread([this] { Bez(); });
  }
  ~TichySMTPServer() {
    koniec_ = true;
    if (vlakno_.joinable()) vlakno_.join();
    for (int k : klienti_) close(k);
    if (fd_ >= 0) close(fd_);
  }
  TichySMTPServer(const TichySMTPServer&) = delete;
  TichySMTPServer& operator=(const TichySMTPServer&) = delete;

  int port() const { return port_; }
  // Waits until `n` connections have been accepted, or until only a hang
  // would keep it waiting (false).
  bool CakajNaSpojenia(int n) {
    return Cakaj([&] { return prijatych_ >= n; });
  }
  // The same for `n` clients that have closed their end.
  bool CakajNaZatvorenia(int n) {
    return Cakaj([&] { return zatvorenych_ >= n; });
  }
  int Prijatych() const {
    std::lock_guard z(mu_);
    return prijatych_;
  }
  int Zatvorenych() const {
    std::lock_guard z(mu_);
    return zatvorenych_;
  }

private:
  template <class P> bool Cakaj(P podmienka) {
    std::unique_lock z(mu_);
    return cv_.wait_for(z, std::chrono::milliseconds(kCakanieMs), podmienka);
  }

  void Bez() {
    while (!koniec_) {
      std::vector<pollfd> p = {{fd_, POLLIN, 0}};
      for (int k : klienti_) p.push_back({k, POLLIN, 0});
      if (poll(p.data(), p.size(), 20) <= 0) continue;
      if (p[0].revents & POLLIN) {
        int k = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (k >= 0) {
          klienti_.push_back(k);
          Zapocitaj(prijatych_);
        }
      }
      for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i].revents == 0) continue;
        char b[4096];
        // Whatever a client writes is read and dropped; its end closes the connection.
        if (read(p[i].fd, b, sizeof b) > 0) continue;
        close(p[i].fd);
        std::erase(klienti_, p[i].fd);
        Zapocitaj(zatvorenych_);
      }
    }
  }
  void Zapocitaj(int& kolko) {
    {
      std::lock_guard z(mu_);
      ++kolko;
    }
    cv_.notify_all();
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> koniec_{false};
  std::vector<int> klienti_;  // only the server's thread touches them until it ends
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int prijatych_ = 0;
  int zatvorenych_ = 0;
  std::thread vlakno_;
};

// A self-signed certificate for 127.0.0.1 and 127.0.0.2 (and no host name).
struct Certifikat {
  DocasnyPriecinok priecinok;
  std::string cert = priecinok / "cert.pem";
  std::string kluc = priecinok / "kluc.pem";

  bool Vyrob() {
    std::string prikaz =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=brevlin-test -addext subjectAltName=IP:127.0.0.1,IP:127.0.0.2 -keyout '" +
        kluc + "' -out '" + cert + "' >/dev/null 2>&1";
    return std::system(prikaz.c_str()) == 0 && !Precitaj(cert).empty();
  }
};

class TestovaciSMTPServer {
public:
  struct Volby {
    std::string mod;  // "starttls", "implicit", "plain"
    std::string host = "127.0.0.1";
    std::string user;
    std::string heslo;
    bool bezPlain = false;
    int port = 0;  // 0: a free port
  };

  TestovaciSMTPServer(const Volby& v, const Certifikat& c) {
    zaznam_ = priecinok_ / "zaznam.jsonl";
    std::vector<std::string> arg = {"/usr/bin/python3",
                                    test::PriecinokTestov() + "/billing/smtp_server.py",
                                    "--mode",
                                    v.mod,
                                    "--host",
                                    v.host,
                                    "--cert",
                                    c.cert,
                                    "--key",
                                    c.kluc,
                                    "--user",
                                    v.user,
                                    "--password",
                                    v.heslo,
                                    "--zaznam",
                                    zaznam_,
                                    "--port",
                                    std::to_string(v.port)};
    if (v.bezPlain) arg.push_back("--bez-plain");
    std::vector<char*> argv;
    for (auto& a : arg) argv.push_back(a.data());
    argv.push_back(nullptr);

    int vstup[2], vystup[2];
    if (pipe2(vstup, O_CLOEXEC) != 0) return;
    if (pipe2(vystup, O_CLOEXEC) != 0) {
      close(vstup[0]);
      close(vstup[1]);
      return;
    }
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_adddup2(&akcie, vstup[0], 0);
    posix_spawn_file_actions_adddup2(&akcie, vystup[1], 1);
    int r = posix_spawn(&pid_, argv[0], &akcie, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&akcie);
    close(vstup[0]);
    close(vystup[1]);
    vstup_ = vstup[1];
    if (r != 0) {
      pid_ = -1;
      close(vystup[0]);
      return;
    }
    // The server prints its port once it listens; Python needs a moment.
    std::string vypis;
    auto termin = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // only a hang reaches it
    while (vypis.find('\n') == std::string::npos && std::chrono::steady_clock::now() < termin) {
      pollfd p{vystup[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char b[256];
      ssize_t n = read(vystup[0], b, sizeof b);
      if (n <= 0) break;
      vypis.append(b, static_cast<std::size_t>(n));
    }
    close(vystup[0]);
    if (vypis.rfind("PORT ", 0) == 0) port_ = std::atoi(vypis.c_str() + 5);
  }

  ~TestovaciSMTPServer() {
    if (vstup_ >= 0) close(vstup_);  // the server ends when its input closes
    if (pid_ <= 0) return;
    int stav = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &stav, WNOHANG) == pid_) return;
      if (i == 50) kill(pid_, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &stav, 0);
  }

  TestovaciSMTPServer(const TestovaciSMTPServer&) = delete;
  TestovaciSMTPServer& operator=(const TestovaciSMTPServer&) = delete;

  int port() const { return port_; }

  // Every login attempt ("udalost": "auth") and accepted message ("sprava"), in order.
  std::vector<nlohmann::json> Udalosti() const {
    std::vector<nlohmann::json> o;
    std::ifstream f(zaznam_);
    std::string riadok;
    while (std::getline(f, riadok)) {
      if (!riadok.empty()) o.push_back(nlohmann::json::parse(riadok));
    }
    return o;
  }

private:
  DocasnyPriecinok priecinok_;
  std::string zaznam_;
  pid_t pid_ = -1;
  int vstup_ = -1;
  int port_ = 0;
};

}  // namespace brevlin::test
