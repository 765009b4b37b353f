#pragma once
// Starts the Yeastar API simulator (yeastar_simulator.py) on 127.0.0.1 and
// talks to its control port: what the PBX holds and answers, and every API
// request it received.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/klient.h"

extern char** environ;

namespace brevlin::test {

class SimulatorYeastar {
public:
  // cert and key empty: plain HTTP.
  explicit SimulatorYeastar(const std::string& cert = "", const std::string& kluc = "") {
    int rura[2];
    if (pipe2(rura, O_CLOEXEC) != 0) return;
    std::vector<std::string> arg = {"/usr/bin/python3", std::string(BREVLIN_TEST_DIR) + "/pbx/yeastar_simulator.py"};
    if (!cert.empty()) {
      arg.insert(arg.end(), {"--cert", cert, "--key", kluc});
    }
    std::vector<char*> argv;
    for (auto& a : arg) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_adddup2(&akcie, rura[1], 1);
    if (posix_spawn(&pid_, argv[0], &akcie, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&akcie);
    ::close(rura[1]);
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
  ~SimulatorYeastar() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
  }
  SimulatorYeastar(const SimulatorYeastar&) = delete;
  SimulatorYeastar& operator=(const SimulatorYeastar&) = delete;

  bool Bezi() const { return port_ > 0; }
  int Port() const { return port_; }

  void Nastav(const nlohmann::json& n) {
    Ziadost z;
    z.url = Riadenie("/set");
    z.metoda = "POST";
    z.telo = n.dump();
    Posli(z);
  }
  void Zabudni() {
    Ziadost z;
    z.url = Riadenie("/clear");
    z.metoda = "POST";
    z.telo = "{}";
    Posli(z);
  }
  // Every API request so far: "method", "path", "raw_query", "query", "headers", "body".
  nlohmann::json Ziadosti() { return nlohmann::json::parse(Ziadaj(Riadenie("/requests")).telo, nullptr, false); }
  // Only those to one path of the API ("/get_token", "/cdr/search", ...).
  std::vector<nlohmann::json> Ziadosti(const std::string& cesta) {
    std::vector<nlohmann::json> v;
    for (auto& z : Ziadosti()) {
      if (z["path"] == "/openapi/v1.0" + cesta) v.push_back(z);
    }
    return v;
  }
  nlohmann::json Klapky() { return nlohmann::json::parse(Ziadaj(Riadenie("/klapky")).telo, nullptr, false); }

private:
  std::string Riadenie(const std::string& cesta) const {
    return "http://127.0.0.1:" + std::to_string(riadenie_) + cesta;
  }
  pid_t pid_ = -1;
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

}  // namespace brevlin::test
