// Files and folders on Linux: the system calls themselves.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "base/subory.h"

namespace brevlin {

namespace {

int Fd(std::intptr_t h) { return static_cast<int>(h); }

DruhPolozky Druh(mode_t m) {
  if (S_ISREG(m)) return DruhPolozky::Subor;
  if (S_ISDIR(m)) return DruhPolozky::Priecinok;
  if (S_ISLNK(m)) return DruhPolozky::Odkaz;
  return DruhPolozky::Ina;
}

}  // namespace

Vysledok<StavPolozky> StavCesty(const std::string& cesta, bool nasledovatOdkazy) {
  struct stat st {};
  int r = nasledovatOdkazy ? ::stat(cesta.c_str(), &st) : ::lstat(cesta.c_str(), &st);
  if (r != 0) return Zlyhanie(ChybaSystemu(errno, "stat", cesta));
  return StavPolozky{Druh(st.st_mode), static_cast<std::uint64_t>(st.st_size), st.st_mode & 07777u};
}

namespace {

TotoznostSuboru ZoStat(const struct stat& st) {
  TotoznostSuboru t;
  t.zvazok = static_cast<std::uint64_t>(st.st_dev);
  t.cislo = static_cast<std::uint64_t>(st.st_ino);
  t.mien = static_cast<std::uint64_t>(st.st_nlink);
  t.velkost = static_cast<std::uint64_t>(st.st_size);
  t.zmenenyNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return t;
}

}  // namespace

Vysledok<TotoznostSuboru> TotoznostCesty(const std::string& cesta) {
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) return Zlyhanie(ChybaSystemu(errno, "stat", cesta));
  return ZoStat(st);
}

Vysledok<TotoznostSuboru> OtvorenySubor::Totoznost() const {
  struct stat st {};
  if (::fstat(Fd(h_), &st) != 0) return Zlyhanie(ChybaSystemu(errno, "fstat", cesta_));
  return ZoStat(st);
}

bool Existuje(const std::string& cesta) {
  struct stat st {};
  return ::stat(cesta.c_str(), &st) == 0;
}

Vysledok<std::vector<std::string>> MenaVPriecinku(const std::string& cesta) {
  DIR* d = ::opendir(cesta.c_str());
  if (d == nullptr) return Zlyhanie(ChybaSystemu(errno, "opendir", cesta));
  std::vector<std::string> v;
  while (dirent* e = ::readdir(d)) {
    std::string m = e->d_name;
    if (m != "." && m != "..") v.push_back(std::move(m));
  }
  ::closedir(d);
  return v;
}

Vysledok<OtvorenySubor> OtvorenySubor::Otvor(const std::string& cesta, Rezim r, unsigned mod) {
  int priznaky = O_CLOEXEC;
  switch (r) {
    case Rezim::Citanie: priznaky |= O_RDONLY; break;
    case Rezim::NovyVylucne: priznaky |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Rezim::Pripojenie: priznaky |= O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY; break;
  }
  int fd = ::open(cesta.c_str(), priznaky, mod);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "open", cesta));
  OtvorenySubor s;
  s.h_ = fd;
  s.cesta_ = cesta;
  return s;
}

Vysledok<std::size_t> OtvorenySubor::Citaj(char* buf, std::size_t n) {
  for (;;) {
    ssize_t k = ::read(Fd(h_), buf, n);
    if (k >= 0) return static_cast<std::size_t>(k);
    if (errno != EINTR) return Zlyhanie(ChybaSystemu(errno, "read", cesta_));
  }
}

Hotovo OtvorenySubor::ZapisVsetko(std::string_view data) {
  std::size_t off = 0;
  while (off < data.size()) {
    ssize_t w = ::write(Fd(h_), data.data() + off, data.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Zlyhanie(ChybaSystemu(errno, "write", cesta_));
    off += static_cast<std::size_t>(w);
  }
  return {};
}

Hotovo OtvorenySubor::Synchronizuj() {
  if (::fsync(Fd(h_)) != 0) return Zlyhanie(ChybaSystemu(errno, "fsync", cesta_));
  return {};
}

Hotovo OtvorenySubor::NastavMod(unsigned mod) {
  if (::fchmod(Fd(h_), mod) != 0) return Zlyhanie(ChybaSystemu(errno, "chmod", cesta_));
  return {};
}

Hotovo NastavModCesty(const std::string& cesta, unsigned mod) {
  if (::chmod(cesta.c_str(), mod) != 0) return Zlyhanie(ChybaSystemu(errno, "chmod", cesta));
  return {};
}

Hotovo OtvorenySubor::Zatvor() {
  if (h_ == kZiadny) return {};
  if (::close(Fd(std::exchange(h_, kZiadny))) != 0) return Zlyhanie(ChybaSystemu(errno, "close", cesta_));
  return {};
}

Hotovo NahradSubor(const std::string& z, const std::string& na) {
  if (::rename(z.c_str(), na.c_str()) != 0) return Zlyhanie(ChybaSystemu(errno, "rename", na));
  return {};
}

Hotovo PresunBezNahradenia(const std::string& z, const std::string& na) {
  // A second name first: link(2) refuses a name that is taken.
  if (::link(z.c_str(), na.c_str()) != 0) return Zlyhanie(ChybaSystemu(errno, "link", na));
  if (::unlink(z.c_str()) != 0) return Zlyhanie(ChybaSystemu(errno, "unlink", z));
  return {};
}

Hotovo ZmazSubor(const std::string& cesta) {
  if (::unlink(cesta.c_str()) != 0) return Zlyhanie(ChybaSystemu(errno, "unlink", cesta));
  return {};
}

Hotovo VytvorJedenPriecinok(const std::string& cesta, unsigned mod) {
  if (::mkdir(cesta.c_str(), mod) != 0) return Zlyhanie(ChybaSystemu(errno, "mkdir", cesta));
  return {};
}

void SynchronizujPriecinok(const std::string& cesta) {
  int fd = ::open(cesta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Vysledok<std::string> SkutocnaCesta(const std::string& cesta) {
  char buf[PATH_MAX];
  if (::realpath(cesta.c_str(), buf) == nullptr) return Zlyhanie(ChybaSystemu(errno, "realpath", cesta));
  return std::string(buf);
}

std::string PracovnyPriecinok() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return {};
  return buf;
}

Hotovo ZmenPracovnyPriecinok(const std::string& cesta) {
  if (::chdir(cesta.c_str()) != 0) return Zlyhanie(ChybaSystemu(errno, "chdir", cesta));
  return {};
}

}  // namespace brevlin
