#include "core/cesty.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "base/cesty.h"
#include "base/retazce.h"
#include "windows/platforma.h"

namespace brevlin {

std::string PriecinokProgramu() {
  std::string p = platforma::CestaProgramu();
  if (p.empty()) return ".";
  return PriecinokCesty(AbsolutnaCesta(p));
}

std::string PriecinokDat() {
  std::string spol = platforma::SpolocnyPriecinokDat();
  if (!spol.empty()) return SpojCesty(spol, "Brevlin");
  std::string konf = platforma::PouzivatelskyKonfiguracnyPriecinok();
  if (!konf.empty()) return SpojCesty(konf, "Brevlin");
  return SpojCesty(PriecinokProgramu(), "data");
}

Chyba ChybaZapisu(std::string_view ucel, std::string_view cesta, const Chyba& err) {
  std::string c = cesta.empty() ? std::string() : AbsolutnaCesta(cesta);
  if (err.Je(EACCES) || err.Je(EPERM)) {
    return Chyba(
        fmt::format("do {} sa neda zapisat ({}): Windows tam zapis nepovolil.\n"
                    "Ak je Brevlin nainstalovany v Program Files, data tam nepatria - patria do {}.\n"
                    "Skontrolujte, ci ten priecinok existuje a ci mate na neho pravo zapisu.\n"
                    "Povodna chyba: {}",
                    ucel, c, PriecinokDat(), err.text()));
  }
  return Chyba(fmt::format("do {} sa neda zapisat ({}): {}", ucel, c, err.text()));
}

bool jeTenIsty(std::string_view a, std::string_view b) {
  auto norm = [](std::string_view p) {
    std::string abs = AbsolutnaCesta(p);
    char buf[PATH_MAX];
    if (::realpath(abs.c_str(), buf) != nullptr) abs = buf;
    return MaleAscii(CistaCesta(abs));
  };
  return norm(a) == norm(b);
}

namespace {

// An open file descriptor, closed when it goes out of scope. A writer closes
// it with Zatvor() to learn whether the data reached the file.
class Deskriptor {
public:
  Deskriptor() = default;
  explicit Deskriptor(int fd) : fd_(fd) {}
  Deskriptor(Deskriptor&& d) noexcept : fd_(std::exchange(d.fd_, -1)) {}
  Deskriptor& operator=(Deskriptor&& d) noexcept {
    if (this != &d) {
      Zatvor();
      fd_ = std::exchange(d.fd_, -1);
    }
    return *this;
  }
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;
  ~Deskriptor() { Zatvor(); }

  bool Platny() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // close(2) now: 0, or -1 with errno set.
  int Zatvor() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

private:
  int fd_ = -1;
};

}  // namespace

[[nodiscard]] Hotovo skopirujSubor(const std::string& zdroj, const std::string& ciel) {
  Deskriptor in(::open(zdroj.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Platny()) return Zlyhanie(ChybaSystemu(errno, "open", zdroj));
  Deskriptor out(::open(ciel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out.Platny()) return Zlyhanie(ChybaSystemu(errno, "open", ciel));
  // A copy that broke off leaves no half file behind.
  auto zlyhanie = [&](int e, const char* operacia, const std::string& cesta) {
    out.Zatvor();
    ::unlink(ciel.c_str());
    return Zlyhanie(ChybaSystemu(e, operacia, cesta));
  };
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return zlyhanie(errno, "read", zdroj);
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out.fd(), buf + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return zlyhanie(errno, "write", ciel);
      off += w;
    }
  }
  if (out.Zatvor() != 0) return Zlyhanie(ChybaSystemu(errno, "close", ciel));
  return {};
}

namespace {

std::string NahodnaCast() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return fmt::format("{:016x}", gen());
}

[[nodiscard]] Hotovo ZapisVsetko(int fd, std::string_view obsah) {
  std::size_t off = 0;
  while (off < obsah.size()) {
    ssize_t w = ::write(fd, obsah.data() + off, obsah.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Zlyhanie(ChybaSystemu(errno, "write", ""));
    off += static_cast<std::size_t>(w);
  }
  return {};
}

void SynchronizujPriecinok(const std::string& priecinok) {
  Deskriptor d(::open(priecinok.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.Platny()) ::fsync(d.fd());
}

}  // namespace

[[nodiscard]] Hotovo VytvorPriecinky(const std::string& cesta) {
  std::string c = CistaCesta(cesta);
  std::string cur;
  std::size_t i = 0;
  if (JeAbsolutna(c)) {
    cur = "/";
    i = 1;
  }
  while (i <= c.size()) {
    std::size_t k = c.find('/', i);
    if (k == std::string::npos) k = c.size();
    if (k > i) {
      if (!cur.empty() && cur.back() != '/') cur += '/';
      cur += c.substr(i, k - i);
      if (::mkdir(cur.c_str(), 0755) != 0) {
        int e = errno;
        struct stat st {};
        if (e != EEXIST || ::stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          return Zlyhanie(ChybaSystemu(e == EEXIST ? ENOTDIR : e, "mkdir", cur));
        }
      }
    }
    i = k + 1;
  }
  return {};
}

bool Existuje(const std::string& cesta) {
  struct stat st {};
  return ::stat(cesta.c_str(), &st) == 0;
}

[[nodiscard]] Hotovo LenPreVlastnika(const std::string& cesta) {
  struct stat st {};
  if (::stat(cesta.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Zlyhanie(ChybaSystemu(errno, "stat", cesta));
  }
  const mode_t teraz = st.st_mode & 07777;
  const mode_t uzke = teraz & (S_ISDIR(st.st_mode) ? 0700 : 0600);
  if (uzke == teraz) return {};
  if (::chmod(cesta.c_str(), uzke) != 0) return Zlyhanie(ChybaSystemu(errno, "chmod", cesta));
  return {};
}

[[nodiscard]] Hotovo ZalozLenPreVlastnika(const std::string& cesta) {
  Deskriptor d(::open(cesta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  if (!d.Platny()) return Zlyhanie(ChybaSystemu(errno, "open", cesta));
  if (d.Zatvor() != 0) return Zlyhanie(ChybaSystemu(errno, "close", cesta));
  return LenPreVlastnika(cesta);
}

[[nodiscard]] Vysledok<std::string> CitajSubor(const std::string& cesta) {
  Deskriptor d(::open(cesta.c_str(), O_RDONLY | O_CLOEXEC));
  if (!d.Platny()) return Zlyhanie(ChybaSystemu(errno, "open", cesta));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(d.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Zlyhanie(ChybaSystemu(errno, "read", cesta));
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

[[nodiscard]] Hotovo zapisAtomicky(const std::string& cesta, std::string_view vzor, std::string_view obsah,
                                   unsigned mod, std::string_view ucel) {
  std::string meno = ucel.empty() ? MenoSuboru(cesta) : std::string(ucel);
  std::string priecinok = PriecinokCesty(cesta);
  if (auto r = VytvorPriecinky(priecinok); !r) {
    return Zlyhanie(ChybaZapisu("priecinok pre " + MenoSuboru(cesta), priecinok, r.error()));
  }
  std::string v(vzor);
  auto hviezda = v.find('*');
  std::string docasny;
  Deskriptor fd;
  for (int pokus = 0; pokus < 100 && !fd.Platny(); ++pokus) {
    std::string m =
        hviezda == std::string::npos ? v + NahodnaCast() : v.substr(0, hviezda) + NahodnaCast() + v.substr(hviezda + 1);
    docasny = SpojCesty(priecinok, m);
    fd = Deskriptor(::open(docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mod));
    if (!fd.Platny() && errno != EEXIST) break;
  }
  if (!fd.Platny()) return Zlyhanie(ChybaZapisu(meno, cesta, ChybaSystemu(errno, "open", docasny)));
  ::fchmod(fd.fd(), mod);
  // A write that fails leaves the target as it was and no temporary file.
  auto zlyhanie = [&](Chyba e) {
    fd.Zatvor();
    ::unlink(docasny.c_str());
    return Zlyhanie(std::move(e));
  };
  if (auto r = ZapisVsetko(fd.fd(), obsah); !r) return zlyhanie(ChybaZapisu(meno, cesta, r.error()));
  if (::fsync(fd.fd()) != 0) return zlyhanie(ChybaSystemu(errno, "fsync", docasny));
  if (fd.Zatvor() != 0) return zlyhanie(ChybaSystemu(errno, "close", docasny));
  SynchronizujPriecinok(priecinok);
  if (::rename(docasny.c_str(), cesta.c_str()) != 0)
    return zlyhanie(ChybaZapisu(meno, cesta, ChybaSystemu(errno, "rename", cesta)));
  SynchronizujPriecinok(priecinok);
  return {};
}

}  // namespace brevlin
