#include "core/cesty.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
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
    return Chyba(fmt::format(
        "do {} sa neda zapisat ({}): Windows tam zapis nepovolil.\n"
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

Hotovo skopirujSubor(const std::string& zdroj, const std::string& ciel) {
  int in = ::open(zdroj.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Zlyhanie(ChybaSystemu(errno, "open", zdroj));
  int out = ::open(ciel.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return Zlyhanie(ChybaSystemu(e, "open", ciel));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(out);
      ::unlink(ciel.c_str());
      ::close(in);
      return Zlyhanie(ChybaSystemu(e, "read", zdroj));
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        int e = errno;
        ::close(out);
        ::unlink(ciel.c_str());
        ::close(in);
        return Zlyhanie(ChybaSystemu(e, "write", ciel));
      }
      off += w;
    }
  }
  ::close(in);
  if (::close(out) != 0) return Zlyhanie(ChybaSystemu(errno, "close", ciel));
  return {};
}

namespace {

std::string NahodnaCast() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return fmt::format("{:016x}", gen());
}

Hotovo ZapisVsetko(int fd, std::string_view obsah) {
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
  int fd = ::open(priecinok.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

Hotovo VytvorPriecinky(const std::string& cesta) {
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
        struct stat st{};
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
  struct stat st{};
  return ::stat(cesta.c_str(), &st) == 0;
}

Vysledok<std::string> CitajSubor(const std::string& cesta) {
  int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "open", cesta));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return Zlyhanie(ChybaSystemu(e, "read", cesta));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Hotovo zapisAtomicky(const std::string& cesta, std::string_view vzor, std::string_view obsah, unsigned mod,
                     std::string_view ucel) {
  std::string meno = ucel.empty() ? MenoSuboru(cesta) : std::string(ucel);
  std::string priecinok = PriecinokCesty(cesta);
  if (auto r = VytvorPriecinky(priecinok); !r) {
    return Zlyhanie(ChybaZapisu("priecinok pre " + MenoSuboru(cesta), priecinok, r.error()));
  }
  std::string v(vzor);
  auto hviezda = v.find('*');
  std::string docasny;
  int fd = -1;
  for (int pokus = 0; pokus < 100 && fd < 0; ++pokus) {
    std::string m = hviezda == std::string::npos ? v + NahodnaCast() : v.substr(0, hviezda) + NahodnaCast() + v.substr(hviezda + 1);
    docasny = SpojCesty(priecinok, m);
    fd = ::open(docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mod);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Zlyhanie(ChybaZapisu(meno, cesta, ChybaSystemu(errno, "open", docasny)));
  ::fchmod(fd, mod);
  auto odstran = [&]() { ::unlink(docasny.c_str()); };
  if (auto r = ZapisVsetko(fd, obsah); !r) {
    ::close(fd);
    odstran();
    return Zlyhanie(ChybaZapisu(meno, cesta, r.error()));
  }
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    odstran();
    return Zlyhanie(ChybaSystemu(e, "fsync", docasny));
  }
  if (::close(fd) != 0) {
    int e = errno;
    odstran();
    return Zlyhanie(ChybaSystemu(e, "close", docasny));
  }
  SynchronizujPriecinok(priecinok);
  if (::rename(docasny.c_str(), cesta.c_str()) != 0) {
    int e = errno;
    odstran();
    return Zlyhanie(ChybaZapisu(meno, cesta, ChybaSystemu(e, "rename", cesta)));
  }
  SynchronizujPriecinok(priecinok);
  return {};
}

}  // namespace brevlin
