#include "core/log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/cesty.h"
#include "base/retazce.h"
#include "core/cesty.h"

namespace brevlin {

namespace {

[[nodiscard]] Hotovo ZapisFd(int fd, std::string_view s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t w = ::write(fd, s.data() + off, s.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Zlyhanie(ChybaSystemu(errno, "write", ""));
    off += static_cast<std::size_t>(w);
  }
  return {};
}

struct Logger {
  std::mutex mu;
  std::shared_ptr<ZapisovacLogu> zapisovac = std::make_shared<ZapisovacStderr>();
  std::function<Cas()> hodiny;
};

Logger& L() {
  static Logger* l = new Logger();  // lives until exit: tasks may log at any time
  return *l;
}

}  // namespace

Hotovo ZapisovacStderr::Zapis(std::string_view riadok) { return ZapisFd(2, riadok); }

Vysledok<std::shared_ptr<RotujuciLog>> RotujuciLog::Novy(const std::string& priecinok, int dni, Hodiny hodiny) {
  if (auto r = VytvorPriecinky(priecinok); !r) {
    return Zlyhanie(ChybaZapisu("priecinok s logmi", priecinok, r.error()));
  }
  // The log names numbers and extensions: the owner's alone. A folder that
  // cannot be narrowed is still written (the data folder's start-up check
  // says so).
  (void)LenPreVlastnika(priecinok);
  std::shared_ptr<RotujuciLog> l(new RotujuciLog());
  l->priecinok_ = priecinok;
  l->dni_ = dni <= 0 ? 30 : dni;
  l->hodiny_ = hodiny ? std::move(hodiny) : Hodiny([] { return Cas::Teraz(); });
  if (auto r = l->OtvorDen(FormatujDatumISO(l->hodiny_())); !r) return Zlyhanie(r.error());
  l->ZmazStare();
  return l;
}

RotujuciLog::~RotujuciLog() {
  if (fd_ >= 0) ::close(fd_);
}

Hotovo RotujuciLog::OtvorDen(const std::string& den) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  std::string cesta = SpojCesty(priecinok_, "brevlin-" + den + ".log");
  int fd = ::open(cesta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "open", cesta));
  (void)LenPreVlastnika(cesta);  // a day's file an older version began
  fd_ = fd;
  den_ = den;
  return {};
}

void RotujuciLog::ZmazStare() {
  DIR* d = ::opendir(priecinok_.c_str());
  if (d == nullptr) return;
  Cas hranica = hodiny_().PridajDni(-dni_);
  while (dirent* e = ::readdir(d)) {
    std::string meno = e->d_name;
    if (!ZacinaNa(meno, "brevlin-") || !KonciNa(meno, ".log")) continue;
    std::string stred = meno.substr(8, meno.size() - 12);
    auto t = ParsujRFC3339(stred + "T00:00:00Z");
    if (stred.size() != 10 || !t) continue;
    std::string cesta = SpojCesty(priecinok_, meno);
    struct stat st {};
    if (::lstat(cesta.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (*t < hranica) ::unlink(cesta.c_str());
  }
  ::closedir(d);
}

Hotovo RotujuciLog::Zapis(std::string_view riadok) {
  std::lock_guard<std::mutex> g(mu_);
  if (priecinok_.empty()) return {};
  if (fd_ < 0 && den_.empty()) return {};  // closed: dropped, reported as written
  std::string dnes = FormatujDatumISO(hodiny_());
  if (dnes != den_ || fd_ < 0) {
    bool zmena = dnes != den_;
    if (auto r = OtvorDen(dnes); !r) return r;
    if (zmena) ZmazStare();
  }
  return ZapisFd(fd_, riadok);
}

Hotovo RotujuciLog::Close() {
  std::lock_guard<std::mutex> g(mu_);
  den_.clear();
  if (fd_ < 0) return {};
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) return Zlyhanie(ChybaSystemu(errno, "close", priecinok_));
  return {};
}

namespace {
class ZapisovacObom : public ZapisovacLogu {
public:
  explicit ZapisovacObom(std::shared_ptr<RotujuciLog> l) : log_(std::move(l)) {}
  Hotovo Zapis(std::string_view riadok) override {
    (void)konzola_.Zapis(riadok);
    return log_->Zapis(riadok);
  }

private:
  ZapisovacStderr konzola_;
  std::shared_ptr<RotujuciLog> log_;
};
}  // namespace

Ciastocne<CielLogu> VystupLogu(const std::string& priecinok, int dni, bool naKonzolu) {
  auto l = RotujuciLog::Novy(priecinok, dni);
  if (!l) {
    return {{std::make_shared<ZapisovacStderr>(), [] {}},
            Chyba::Obal(fmt::format("log sa nedá zapisovať do {}: {}", priecinok, l.error().text()), l.error())};
  }
  std::shared_ptr<RotujuciLog> log = *l;
  std::shared_ptr<ZapisovacLogu> zapisovac = log;
  if (naKonzolu) zapisovac = std::make_shared<ZapisovacObom>(log);
  return {{std::move(zapisovac), [log] { (void)log->Close(); }}, std::nullopt};
}

namespace logovanie {

void NastavZapisovac(std::shared_ptr<ZapisovacLogu> z) {
  std::lock_guard<std::mutex> g(L().mu);
  L().zapisovac = z ? std::move(z) : std::make_shared<ZapisovacStderr>();
}

std::shared_ptr<ZapisovacLogu> Zapisovac() {
  std::lock_guard<std::mutex> g(L().mu);
  return L().zapisovac;
}

void NastavHodiny(std::function<Cas()> h) {
  std::lock_guard<std::mutex> g(L().mu);
  L().hodiny = std::move(h);
}

void Riadok(std::string_view text) {
  std::shared_ptr<ZapisovacLogu> z;
  Cas teraz;
  {
    std::lock_guard<std::mutex> g(L().mu);
    z = L().zapisovac;
    teraz = L().hodiny ? L().hodiny() : Cas::Teraz();
  }
  std::string riadok = FormatujLog(teraz) + " " + std::string(text);
  if (riadok.empty() || riadok.back() != '\n') riadok += '\n';
  (void)z->Zapis(riadok);
}

}  // namespace logovanie
}  // namespace brevlin
