#pragma once
// The real program started by a benchmark: in a folder of its own (its
// home and configuration there), its output in a log file, its memory read
// from /proc, ended with SIGTERM.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "meranie.h"

namespace brevlin::bench {

// The processor time of a process and all its threads so far (user and
// system), in seconds, from /proc; none when its file cannot be read.
inline std::optional<double> CpuProcesu(pid_t pid) {
  std::ifstream f(fmt::format("/proc/{}/stat", pid));
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold spaces: utime and
  // stime are the 12th and 13th of them.
  auto z = s.rfind(')');
  if (z == std::string::npos) return std::nullopt;
  std::istringstream pole(s.substr(z + 2));
  std::string x;
  double utime = 0, stime = 0;
  for (int i = 1; i <= 13 && pole >> x; ++i) {
    if (i == 12) utime = std::atof(x.c_str());
    if (i == 13) stime = std::atof(x.c_str());
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class Program {
public:
  // Starts BREVLIN_PROGRAM with `dir`/config.json.
  explicit Program(const std::filesystem::path& dir) : log_(dir / "out.log") {
    // A log of an earlier run in the same folder must not announce this one.
    std::filesystem::remove(log_);
    std::filesystem::create_directories(dir / "home" / "run");
    std::filesystem::permissions(dir / "home" / "run", std::filesystem::perms::owner_all);
    std::fflush(nullptr);  // what the benchmark printed is not printed again by the child
    pid_ = ::fork();
    if (pid_ < 0) Zlyhaj("fork");
    if (pid_ == 0) {
      std::string home = (dir / "home").string();
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
      if (std::freopen(log_.c_str(), "w", stdout) == nullptr || std::freopen(log_.c_str(), "a", stderr) == nullptr) {
        _exit(126);
      }
      std::string cfg = (dir / "config.json").string();
      execl(BREVLIN_PROGRAM, BREVLIN_PROGRAM, "-config", cfg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False once the program has ended.
  bool Bezi() {
    int st = 0;
    if (pid_ > 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

  std::string Log() const {
    std::ifstream f(log_);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  // Waits (up to a minute) for a text in the log.
  void CakajNa(const std::string& text) {
    auto koniec = Hodiny::now() + std::chrono::seconds(60);
    while (Log().find(text) == std::string::npos) {
      if (!Bezi() || Hodiny::now() > koniec) Zlyhaj("the program did not log \"" + text + "\":\n" + Log());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The processor time of all its threads so far (user and system), in ms.
  double Cpu() const { return CpuProcesu(pid_).value_or(0) * 1000.0; }

  // VmRSS and VmHWM (the peak) in MB.
  std::pair<double, double> Pamat() const { return DvePolozky("VmRSS:", "VmHWM:"); }

  // The resident size by kind: the program's own memory (RssAnon) and the
  // pages of its files (RssFile: the program, its libraries), in MB.
  std::pair<double, double> PamatPodlaDruhu() const { return DvePolozky("RssAnon:", "RssFile:"); }

  // Starts the peak (VmHWM) anew from the current resident size, so that
  // the peak of one answer can be read.
  void NovaSpicka() const { std::ofstream(fmt::format("/proc/{}/clear_refs", pid_)) << "5"; }

private:
  // Two sizes of the program's /proc status, in MB.
  std::pair<double, double> DvePolozky(std::string_view a, std::string_view b) const {
    std::ifstream f(fmt::format("/proc/{}/status", pid_));
    std::string riadok;
    double va = 0, vb = 0;
    while (std::getline(f, riadok)) {
      if (riadok.rfind(a, 0) == 0) va = std::atof(riadok.c_str() + a.size()) / 1024;
      if (riadok.rfind(b, 0) == 0) vb = std::atof(riadok.c_str() + b.size()) / 1024;
    }
    return {va, vb};
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
};

// Processes that keep the processor busy beside a measurement, on the
// cores the benchmark may use (they inherit its taskset), until Skonci or
// the end of the object.
class Zataz {
public:
  explicit Zataz(int n) {
    for (int i = 0; i < n; ++i) {
      std::fflush(nullptr);
      pid_t p = ::fork();
      if (p < 0) Zlyhaj("fork");
      if (p == 0) {
        volatile std::uint64_t x = 0;
        for (;;) x = x + 1;
      }
      deti_.push_back(p);
    }
  }
  ~Zataz() { Skonci(); }
  Zataz(const Zataz&) = delete;
  Zataz& operator=(const Zataz&) = delete;
  void Skonci() {
    for (pid_t p : deti_) ::kill(p, SIGKILL);
    for (pid_t p : deti_) ::waitpid(p, nullptr, 0);
    deti_.clear();
  }

private:
  std::vector<pid_t> deti_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
inline int VolnyPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t d = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &d) != 0) {
    Zlyhaj("no free port");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace brevlin::bench
