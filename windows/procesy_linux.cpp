// Processes on Linux: posix_spawn without a shell, a pidfd for the stop of an
// old copy so that a recycled process id can never be signalled.
#include "windows/procesy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "windows/porty.h"

extern char** environ;

namespace brevlin::platforma {

const char* const kSuborProgramu = "brevlin";

namespace {

// The descriptors of the child are set up by posix_spawn's file actions; a
// signal mask or ignored signal of this process is not passed on.
struct AtributySpustenia {
  posix_spawnattr_t a;
  AtributySpustenia() { posix_spawnattr_init(&a); }
  ~AtributySpustenia() { posix_spawnattr_destroy(&a); }
  void Priprav(short dalsie) {
    sigset_t prazdna, predvolene;
    sigemptyset(&prazdna);
    sigemptyset(&predvolene);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&predvolene, s);
    posix_spawnattr_setsigmask(&a, &prazdna);
    posix_spawnattr_setsigdefault(&a, &predvolene);
    posix_spawnattr_setflags(&a, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | dalsie));
  }
};

struct AkcieSuborov {
  posix_spawn_file_actions_t f;
  AkcieSuborov() { posix_spawn_file_actions_init(&f); }
  ~AkcieSuborov() { posix_spawn_file_actions_destroy(&f); }
};

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& argumenty) {
  std::vector<char*> v;
  v.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : argumenty) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

int Pid(std::string_view s) {
  int p = 0;
  auto [kon, ec] = std::from_chars(s.data(), s.data() + s.size(), p);
  if (s.empty() || ec != std::errc() || kon != s.data() + s.size() || p <= 0) return -1;
  return p;
}

// The real and effective user of a process, from its status file.
bool PatriTomutoPouzivatelovi(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string riadok;
  while (std::getline(f, riadok)) {
    if (riadok.rfind("Uid:", 0) != 0) continue;
    std::istringstream in(riadok.substr(4));
    long skutocny = -1, efektivny = -1;
    in >> skutocny >> efektivny;
    return skutocny == static_cast<long>(::getuid()) && efektivny == static_cast<long>(::getuid());
  }
  return false;
}

std::string SuborProcesu(int pid) {
  char buf[PATH_MAX];
  std::string odkaz = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(odkaz.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<std::size_t>(n));
  constexpr std::string_view zmazany = " (deleted)";
  if (exe.size() > zmazany.size() && exe.compare(exe.size() - zmazany.size(), zmazany.size(), zmazany) == 0) {
    exe.resize(exe.size() - zmazany.size());
  }
  return exe.substr(exe.rfind('/') + 1);
}

// Waits until the process behind the pidfd has ended, at most `ms`.
bool CakajNaKoniec(int pidfd, int ms) {
  pollfd p{pidfd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// A write into a pipe whose reader has gone fails with EPIPE and raises no
// SIGPIPE in this thread (a pending one is taken back).
ssize_t ZapisBezSigpipe(int fd, std::string_view data) {
  sigset_t pipe, stary;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &stary);
  ssize_t w = ::write(fd, data.data(), data.size());
  if (w < 0 && errno == EPIPE) {
    timespec nic{0, 0};
    while (sigtimedwait(&pipe, nullptr, &nic) < 0 && errno == EINTR) {}
    errno = EPIPE;
  }
  int e = errno;
  pthread_sigmask(SIG_SETMASK, &stary, nullptr);
  errno = e;
  return w;
}

class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Zavri(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Zavri() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

}  // namespace

Vysledok<int> SpustiOddelene(const std::string& program, const std::vector<std::string>& argumenty,
                             const std::string& priecinok) {
  AtributySpustenia atr;
  atr.Priprav(POSIX_SPAWN_SETSID);
  AkcieSuborov akcie;
  posix_spawn_file_actions_addopen(&akcie.f, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&akcie.f, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&akcie.f, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&akcie.f, priecinok.c_str());
  auto argv = Argv(program, argumenty);
  pid_t pid = 0;
  int r = ::posix_spawn(&pid, program.c_str(), &akcie.f, &atr.a, argv.data(), environ);
  if (r != 0) return Zlyhanie(ChybaSystemu(r, "spustenie", program));
  return pid;
}

bool PotomokSkoncil(int pid) {
  int stav = 0;
  pid_t r = ::waitpid(pid, &stav, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

Hotovo UkonciStaruKopiu(std::string_view pidText, std::string_view port) {
  int pid = Pid(pidText);
  if (pid < 0) return Zlyhanie("proces {} neexistuje", pidText);
  // From here on the descriptor names this process and no other, even if
  // the id is given to a new process meanwhile.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd.get() < 0) {
    if (errno == ESRCH) return {};  // already gone
    return Zlyhanie(ChybaSystemu(errno, "pidfd_open", std::string(pidText)));
  }
  if (!PatriTomutoPouzivatelovi(pid)) return Zlyhanie("proces {} patri inemu pouzivatelovi - neukoncuje sa", pidText);
  if (std::string s = SuborProcesu(pid); s != kSuborProgramu) {
    return Zlyhanie("proces {} je {}, nie {} - neukoncuje sa", pidText, s.empty() ? "neznamy program" : s,
                    kSuborProgramu);
  }
  if (pidDrzitelaPortu(port).pid != pidText) return Zlyhanie("proces {} uz nedrzi port {}", pidText, port);

  // SIGTERM first: the program stores a push collector's queue before it ends.
  for (int signal : {SIGTERM, SIGKILL}) {
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), signal, nullptr, 0) != 0) {
      if (errno == ESRCH) return {};
      return Zlyhanie(ChybaSystemu(errno, "signal procesu", std::string(pidText)));
    }
    if (CakajNaKoniec(pidfd.get(), 10000)) return {};
  }
  return Zlyhanie("proces {} sa do 10 s neukoncil", pidText);
}

Vysledok<VystupPrikazu> SpustiPrikaz(const std::vector<std::string>& argumenty, std::string_view vstup,
                                     std::chrono::milliseconds limit) {
  if (argumenty.empty()) return Zlyhanie("prazdny prikaz");
  constexpr std::size_t kNajviac = 1 << 20;
  int dnu[2], von[2];
  if (::pipe2(dnu, O_CLOEXEC) != 0) return Zlyhanie(ChybaSystemu(errno, "pipe", argumenty[0]));
  Fd dnuCitaj(dnu[0]), dnuPis(dnu[1]);
  if (::pipe2(von, O_CLOEXEC) != 0) return Zlyhanie(ChybaSystemu(errno, "pipe", argumenty[0]));
  Fd vonCitaj(von[0]), vonPis(von[1]);

  AtributySpustenia atr;
  atr.Priprav(0);
  AkcieSuborov akcie;
  posix_spawn_file_actions_adddup2(&akcie.f, dnuCitaj.get(), 0);
  posix_spawn_file_actions_adddup2(&akcie.f, vonPis.get(), 1);
  posix_spawn_file_actions_adddup2(&akcie.f, vonPis.get(), 2);
  std::vector<std::string> zvysok(argumenty.begin() + 1, argumenty.end());
  auto argv = Argv(argumenty[0], zvysok);
  pid_t pid = 0;
  int r = ::posix_spawnp(&pid, argumenty[0].c_str(), &akcie.f, &atr.a, argv.data(), environ);
  if (r != 0) return Zlyhanie(ChybaSystemu(r, "spustenie", argumenty[0]));
  dnuCitaj.Zavri();
  vonPis.Zavri();
  ::fcntl(dnuPis.get(), F_SETFL, O_NONBLOCK);

  VystupPrikazu v;
  std::size_t zapisane = 0;
  if (vstup.empty()) dnuPis.Zavri();
  auto koniec = std::chrono::steady_clock::now() + limit;
  bool vcas = true;
  while (vonCitaj.get() >= 0) {
    auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
    if (zostava.count() <= 0) {
      vcas = false;
      break;
    }
    pollfd p[2] = {{vonCitaj.get(), POLLIN, 0}, {dnuPis.get(), POLLOUT, 0}};
    int n = ::poll(p, dnuPis.get() >= 0 ? 2 : 1, static_cast<int>(zostava.count()));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (dnuPis.get() >= 0 && (p[1].revents & (POLLERR | POLLHUP))) {
      dnuPis.Zavri();  // the program stopped reading
    } else if (dnuPis.get() >= 0 && (p[1].revents & POLLOUT)) {
      ssize_t w = ZapisBezSigpipe(dnuPis.get(), vstup.substr(zapisane));
      if (w > 0) zapisane += static_cast<std::size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) dnuPis.Zavri();
      if (zapisane == vstup.size()) dnuPis.Zavri();
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      ssize_t c = ::read(vonCitaj.get(), buf, sizeof buf);
      if (c > 0) {
        if (v.vystup.size() < kNajviac) v.vystup.append(buf, std::min<std::size_t>(c, kNajviac - v.vystup.size()));
      } else if (c == 0 || (errno != EINTR && errno != EAGAIN)) {
        vonCitaj.Zavri();
      }
    }
  }
  // The program may keep running after it closed its output: it gets what
  // is left of the time limit.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (vcas && pidfd.get() >= 0) {
    auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
    vcas = CakajNaKoniec(pidfd.get(), static_cast<int>(std::max<long long>(zostava.count(), 0)));
  }
  if (!vcas) ::kill(pid, SIGKILL);
  int stav = 0;
  while (::waitpid(pid, &stav, 0) < 0 && errno == EINTR) {}
  if (!vcas) return Zlyhanie("{} neskoncil do {} s", argumenty[0], limit.count() / 1000);
  v.kod = WIFEXITED(stav) ? WEXITSTATUS(stav) : 128 + (WIFSIGNALED(stav) ? WTERMSIG(stav) : 0);
  return v;
}

}  // namespace brevlin::platforma
