// The logon start on Linux: an XDG autostart entry, "brevlin.desktop" in the
// user's autostart folder, which desktop sessions run at login.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>

#include "windows/platforma.h"
#include "windows/systemd.h"
#include "windows/zaznam_spustania.h"

namespace brevlin::platforma {

namespace {

constexpr const char* kSubor = "brevlin.desktop";

// One argument in the desktop entry's Exec form: quoted, with the quote, the
// backtick, the dollar and the backslash
// escaped by a backslash and % doubled; then the string escape of the key
// file, which doubles every backslash once more.
std::string ArgumentExec(std::string_view a) {
  std::string q = "\"";
  for (char c : a) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  std::string o;
  for (char c : q) {
    if (c == '\\') {
      o += "\\\\";
    } else if (c == '\t') {
      o += "\\t";
    } else {
      o += c;
    }
  }
  return o;
}

class XdgAutostart : public ZaznamSpustania {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    std::string o;
    for (const auto& a : argumenty) {
      // A line break would end the key file's line and start another key.
      if (a.find_first_of("\r\n") != std::string::npos) {
        return Zlyhanie("argument {} obsahuje koniec riadku - do zaznamu spustania sa neda zapisat", a);
      }
      if (!o.empty()) o += ' ';
      o += ArgumentExec(a);
    }
    return o;
  }

  Vysledok<std::string> Citaj() override {
    auto cesta = Cesta();
    if (!cesta) return Zlyhanie(cesta.error());
    int fd = ::open(cesta->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::string();
      return Zlyhanie(ChybaSystemu(errno, "open", *cesta));
    }
    // An autostart entry is a few lines; a larger file is read up to 64 KiB.
    std::string data;
    char buf[4096];
    ssize_t n = 0;
    while (data.size() < 65536 && (n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
    int e = errno;
    ::close(fd);
    if (n < 0) return Zlyhanie(ChybaSystemu(e, "read", *cesta));
    std::istringstream f(data);
    std::string riadok;
    bool vSkupine = false;
    while (std::getline(f, riadok)) {
      if (!riadok.empty() && riadok.back() == '\r') riadok.pop_back();
      if (!riadok.empty() && riadok[0] == '[') {
        vSkupine = riadok == "[Desktop Entry]";
      } else if (vSkupine && riadok.rfind("Exec=", 0) == 0) {
        return riadok.substr(5);
      }
    }
    return std::string();
  }

  Hotovo Zapis(const std::vector<std::string>& argumenty) override {
    auto prikaz = Prikaz(argumenty);
    if (!prikaz) return Zlyhanie(prikaz.error());
    auto cesta = Cesta();
    if (!cesta) return Zlyhanie(cesta.error());
    std::string priecinok = cesta->substr(0, cesta->rfind('/'));
    std::string rodic = priecinok.substr(0, priecinok.rfind('/'));
    if (::mkdir(rodic.c_str(), 0700) != 0 && errno != EEXIST) return Zlyhanie(ChybaSystemu(errno, "mkdir", rodic));
    if (::mkdir(priecinok.c_str(), 0755) != 0 && errno != EEXIST) {
      return Zlyhanie(ChybaSystemu(errno, "mkdir", priecinok));
    }
    std::string obsah =
        "[Desktop Entry]\nType=Application\nName=Brevlin\nComment=Rozuctovanie telefonnych hovorov\nExec=" + *prikaz +
        "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    // Written beside the entry and renamed over it: a session that logs in
    // meanwhile reads the old entry or the new one, never half of one.
    std::string docasny = priecinok + "/.brevlin-XXXXXX";
    int fd = ::mkostemp(docasny.data(), O_CLOEXEC);
    if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "create", priecinok));
    ::fchmod(fd, 0644);
    bool ok = ::write(fd, obsah.data(), obsah.size()) == static_cast<ssize_t>(obsah.size()) && ::fsync(fd) == 0;
    int e = errno;
    ::close(fd);
    if (!ok || ::rename(docasny.c_str(), cesta->c_str()) != 0) {
      if (ok) e = errno;
      ::unlink(docasny.c_str());
      return Zlyhanie(ChybaSystemu(e, "write", *cesta));
    }
    return {};
  }

  Hotovo Zmaz() override {
    auto cesta = Cesta();
    if (!cesta) return Zlyhanie(cesta.error());
    if (::unlink(cesta->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
      return Zlyhanie(ChybaSystemu(errno, "unlink", *cesta));
    }
    return {};
  }

private:
  static Vysledok<std::string> Cesta() {
    std::string k = PouzivatelskyKonfiguracnyPriecinok();
    if (k.empty()) return Zlyhanie("pouzivatel nema priecinok s nastaveniami (HOME nie je nastavene)");
    return k + "/autostart/" + kSubor;
  }
};

}  // namespace

// Where systemd runs, its unit starts the program at boot; elsewhere the
// desktop session starts it at the login.
ZaznamSpustania& ZaznamSpustaniaSystemu() {
  static const std::unique_ptr<ZaznamSpustania> z =
      SystemdBezi() ? NovaJednotkaSystemd(NastaveniaSystemduUctu()) : std::make_unique<XdgAutostart>();
  return *z;
}

}  // namespace brevlin::platforma
