// The holder of a port from the kernel's own tables: /proc/net/tcp and tcp6
// give the listening socket's inode, /proc/<pid>/fd the process that has it open.
#include "windows/porty.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "base/retazce.h"

namespace brevlin::platforma {

namespace {

std::vector<std::string> Polia(const std::string& riadok) {
  std::vector<std::string> v;
  std::istringstream in(riadok);
  std::string p;
  while (in >> p) v.push_back(p);
  return v;
}

// The inodes of the sockets that listen on the port (state 0A is LISTEN).
std::set<std::string> InodyPocuvajucich(unsigned port) {
  std::set<std::string> v;
  for (const char* subor : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(subor);
    std::string riadok;
    std::getline(f, riadok);  // the header
    while (std::getline(f, riadok)) {
      auto p = Polia(riadok);
      if (p.size() < 10 || p[3] != "0A") continue;
      auto k = p[1].rfind(':');
      if (k == std::string::npos) continue;
      unsigned lp = 0;
      const std::string& hex = p[1];
      auto [kon, ec] = std::from_chars(hex.data() + k + 1, hex.data() + hex.size(), lp, 16);
      if (ec != std::errc() || kon != hex.data() + hex.size() || lp != port) continue;
      if (p[9] != "0") v.insert(p[9]);
    }
  }
  return v;
}

std::string Odkaz(const std::string& cesta) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(cesta.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string MenoProcesu(const std::string& pid) {
  std::string exe = Odkaz("/proc/" + pid + "/exe");
  constexpr std::string_view zmazany = " (deleted)";
  if (exe.size() > zmazany.size() && exe.compare(exe.size() - zmazany.size(), zmazany.size(), zmazany) == 0) {
    exe.resize(exe.size() - zmazany.size());
  }
  if (!exe.empty()) return exe.substr(exe.rfind('/') + 1);
  // Another user's process: its file is hidden, its short name is not.
  std::ifstream f("/proc/" + pid + "/comm");
  std::string meno;
  std::getline(f, meno);
  return meno;
}

}  // namespace

DrzitelPortu pidDrzitelaPortu(std::string_view port) {
  unsigned p = 0;
  auto [kon, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
  if (port.empty() || ec != std::errc() || kon != port.data() + port.size() || p == 0 || p > 65535) return {};
  auto inody = InodyPocuvajucich(p);
  if (inody.empty()) return {};
  std::set<std::string> ciele;
  for (const auto& i : inody) ciele.insert("socket:[" + i + "]");

  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return {};
  DrzitelPortu d;
  while (dirent* e = ::readdir(proc)) {
    std::string pid = e->d_name;
    if (!SamCislice(pid)) continue;
    std::string priecinok = "/proc/" + pid + "/fd";
    DIR* fd = ::opendir(priecinok.c_str());
    if (fd == nullptr) continue;  // gone, or another user's
    bool najdeny = false;
    while (dirent* f = ::readdir(fd)) {
      if (f->d_name[0] == '.') continue;
      if (ciele.count(Odkaz(priecinok + "/" + f->d_name)) != 0) {
        najdeny = true;
        break;
      }
    }
    ::closedir(fd);
    if (najdeny) {
      d.pid = pid;
      d.meno = MenoProcesu(pid);
      break;
    }
  }
  ::closedir(proc);
  return d;
}

bool portDrziTentoProces(int port) { return pidDrzitelaPortu(std::to_string(port)).pid == std::to_string(::getpid()); }

bool beziProces(std::string_view pid) {
  if (!SamCislice(pid) || pid.size() > 9) return false;
  int cislo = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), cislo);
  if (cislo <= 0) return false;
  return ::kill(cislo, 0) == 0 || errno == EPERM;
}

}  // namespace brevlin::platforma
