#pragma once
// Starts one of the PBX simulators under tests/pbx (a Python script built on
// simulator_http.py) on 127.0.0.1 and talks to its control port: what the PBX
// holds and answers, and every request it received.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cesty_testov.h"
#include "web/klient.h"

extern char** environ;

namespace brevlin::test {

class SimulatorPBX {
public:
  // skript: the file name under tests/pbx; argumenty: what follows it.
  SimulatorPBX(const std::string& skript, const std::vector<std::string>& argumenty) {
    int rura[2], vstup[2];
    if (pipe2(rura, O_CLOEXEC) != 0) return;
    // The simulator ends when its standard input closes, so that a test that
    // crashes leaves no server behind.
    if (pipe2(vstup, O_CLOEXEC) != 0) {
      ::close(rura[0]);
      ::close(rura[1]);
      return;
    }
    vstup_ = vstup[1];
    std::vector<std::string> arg = {"/usr/bin/python3", test::PriecinokTestov() + "/pbx/" + skript,
                                    "--koniec-so-vstupom"};
    arg.insert(arg.end(), argumenty.begin(), argumenty.end());
    std::vector<char*> argv;
    for (auto& a : arg) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_adddup2(&akcie, rura[1], 1);
    posix_spawn_file_actions_adddup2(&akcie, vstup[0], 0);
    if (posix_spawn(&pid_, argv[0], &akcie, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&akcie);
    ::close(rura[1]);
    ::close(vstup[0]);
    // The first line names the ports; a simulator that never starts is a hang.
    std::string riadok;
    auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && riadok.find('\n') == std::string::npos && std::chrono::steady_clock::now() < koniec) {
      pollfd p{rura[0], POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(rura[0], buf, sizeof buf);
      if (n <= 0) break;
      riadok.append(buf, static_cast<std::size_t>(n));
    }
    ::close(rura[0]);
    if (std::sscanf(riadok.c_str(), "PORT %d %d", &port_, &riadenie_) != 2) port_ = riadenie_ = 0;
  }
  ~SimulatorPBX() {
    if (vstup_ >= 0) ::close(vstup_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
  }
  SimulatorPBX(const SimulatorPBX&) = delete;
  SimulatorPBX& operator=(const SimulatorPBX&) = delete;

  bool Bezi() const { return port_ > 0; }
  int Port() const { return port_; }

  // Settings merged into the simulator's current ones.
  void Nastav(const nlohmann::json& n) {
    Ziadost z;
    z.url = Riadenie("/set");
    z.metoda = "POST";
    z.telo = n.dump();
    Posli(z);
  }
  // Forgets the recorded requests.
  void Zabudni() {
    Ziadost z;
    z.url = Riadenie("/clear");
    z.metoda = "POST";
    z.telo = "{}";
    Posli(z);
  }
  // Every request so far, as the simulator recorded it.
  nlohmann::json Ziadosti() { return nlohmann::json::parse(Ziadaj(Riadenie("/requests")).telo, nullptr, false); }

protected:
  std::string Riadenie(const std::string& cesta) const {
    return "http://127.0.0.1:" + std::to_string(riadenie_) + cesta;
  }

private:
  pid_t pid_ = -1;
  int vstup_ = -1;
  int port_ = 0;
  int riadenie_ = 0;
};

// A self-signed certificate for 127.0.0.1 and localhost.
inline bool CertifikatPreLoopback(const std::string& cert, const std::string& kluc) {
  std::string prikaz =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost "
      "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
      kluc + "' -out '" + cert + "' >/dev/null 2>&1";
  return std::system(prikaz.c_str()) == 0;
}

// A port nothing listens on: bound, never listened to, then closed.
inline int ZatvorenyPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t d = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &d);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace brevlin::test
