// The systemd unit that starts the program at boot and restarts it after a
// crash, with systemctl (and loginctl for a user unit) run as programs.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

#include <fmt/format.h>

#include "base/subory.h"
#include "windows/platforma.h"
#include "windows/procesy.h"
#include "windows/systemd.h"

namespace brevlin::platforma {

namespace {

constexpr std::chrono::seconds kLimitSystemctl{60};
constexpr const char* kZnacka = "# Zapisuje Brevlin (prepinac autostartu); zmeny prepise.";

// One argument in ExecStart's form: in double quotes with the backslash and
// the quote escaped; "%" (specifiers) and "$" (variables) doubled so systemd
// hands them over as they stand.
std::string ArgumentJednotky(std::string_view a) {
  std::string o = "\"";
  for (char c : a) {
    if (c == '\\' || c == '"') o += '\\';
    if (c == '%' || c == '$') o += c;
    o += c;
  }
  return o + '"';
}

std::string Orez(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

Hotovo Spusti(const std::vector<std::string>& argumenty) {
  auto v = SpustiPrikaz(argumenty, {}, kLimitSystemctl);
  if (!v) return Zlyhanie(v.error());
  if (v->kod != 0) {
    std::string prikaz;
    for (const auto& a : argumenty) prikaz += (prikaz.empty() ? "" : " ") + a;
    return Zlyhanie("{} skoncil s kodom {}: {}", prikaz, v->kod, Orez(v->vystup));
  }
  return {};
}

// Written beside the unit and renamed over it, so systemd reads the old unit
// or the new one, never half of one.
Hotovo ZapisSuborJednotky(const std::string& priecinok, const std::string& cesta, const std::string& obsah) {
  std::string docasny = cesta + ".novy";
  (void)ZmazSubor(docasny);
  auto f = OtvorenySubor::Otvor(docasny, OtvorenySubor::Rezim::NovyVylucne, 0644);
  if (!f) return Zlyhanie(f.error());
  Hotovo r = f->ZapisVsetko(obsah);
  if (r) r = f->NastavMod(0644);
  if (r) r = f->Synchronizuj();
  if (auto z = f->Zatvor(); r && !z) r = z;
  if (r) r = NahradSubor(docasny, cesta);
  if (!r) {
    (void)ZmazSubor(docasny);
    return r;
  }
  SynchronizujPriecinok(priecinok);
  return {};
}

Hotovo VytvorPriecinky(const std::string& cesta) {
  std::string cast;
  std::istringstream in(cesta);
  std::string kus;
  while (std::getline(in, kus, '/')) {
    if (kus.empty()) continue;
    cast += "/" + kus;
    if (auto r = VytvorJedenPriecinok(cast, 0755); !r && !r.error().Je(EEXIST)) return r;
  }
  return {};
}

class JednotkaSystemd : public ZaznamSpustania {
public:
  explicit JednotkaSystemd(NastaveniaSystemd n) : n_(std::move(n)) {}

  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    std::string o;
    for (const auto& a : argumenty) {
      // A line break would end the unit's line and start another key.
      if (a.find_first_of("\r\n") != std::string::npos) {
        return Zlyhanie("argument {} obsahuje koniec riadku - do jednotky systemd sa neda zapisat", a);
      }
      if (!o.empty()) o += ' ';
      o += ArgumentJednotky(a);
    }
    return o;
  }

  Vysledok<std::string> Citaj() override {
    auto text = CitajCelySubor(Cesta());
    if (!text) {
      if (text.error().Je(ENOENT) || text.error().Je(ENOTDIR)) return std::string();
      return Zlyhanie(text.error());
    }
    std::istringstream in(*text);
    std::string riadok;
    bool vSluzbe = false;
    while (std::getline(in, riadok)) {
      if (!riadok.empty() && riadok[0] == '[') {
        vSluzbe = riadok == "[Service]";
      } else if (vSluzbe && riadok.rfind("ExecStart=", 0) == 0) {
        return riadok.substr(10);
      }
    }
    return std::string();
  }

  Hotovo Zapis(const std::vector<std::string>& argumenty) override {
    auto prikaz = Prikaz(argumenty);
    if (!prikaz) return Zlyhanie(prikaz.error());
    if (n_.priecinokJednotiek.empty())
      return Zlyhanie("pouzivatel nema priecinok s nastaveniami (HOME nie je nastavene)");
    if (auto r = VytvorPriecinky(n_.priecinokJednotiek); !r) return r;
    if (auto r = ZapisSuborJednotky(n_.priecinokJednotiek, Cesta(), TextJednotky(n_, *prikaz)); !r) return r;
    if (auto r = Spusti(Systemctl({"daemon-reload"})); !r) return r;
    if (auto r = Spusti(Systemctl({"enable", kJednotkaSystemd})); !r) return r;
    // A user unit starts with the account's own manager, at the first login,
    // unless the account lingers: then the manager starts at boot.
    if (!n_.systemova) {
      if (auto r = Spusti({n_.loginctl, "enable-linger", n_.ucet}); !r) {
        return Zlyhanie("jednotka je zapnuta, ale spusti sa az po prihlaseni uctu {}: {}", n_.ucet, r.error().text());
      }
    }
    // A logon entry of an older setup would start a second copy at a login.
    if (std::string k = PouzivatelskyKonfiguracnyPriecinok(); !k.empty())
      (void)ZmazSubor(k + "/autostart/brevlin.desktop");
    return {};
  }

  Hotovo Zmaz() override {
    if (!Existuje(Cesta())) return {};
    if (auto r = Spusti(Systemctl({"disable", kJednotkaSystemd})); !r) return r;
    if (auto r = ZmazSubor(Cesta()); !r && !r.error().Je(ENOENT)) return r;
    return Spusti(Systemctl({"daemon-reload"}));
  }

private:
  std::string Cesta() const { return n_.priecinokJednotiek + "/" + kJednotkaSystemd; }

  std::vector<std::string> Systemctl(std::vector<std::string> argumenty) const {
    std::vector<std::string> v{n_.systemctl};
    if (!n_.systemova) v.emplace_back("--user");
    v.insert(v.end(), argumenty.begin(), argumenty.end());
    return v;
  }

  NastaveniaSystemd n_;
};

class StrazSystemd : public Planovac {
public:
  StrazSystemd(NastaveniaSystemd n, std::unique_ptr<Planovac> crontab)
      : n_(std::move(n)), crontab_(std::move(crontab)) {}

  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    return crontab_->Prikaz(argumenty);
  }

  Hotovo Vytvor(std::string_view meno, const std::vector<std::string>& argumenty, int kazdychMinut) override {
    if (meno != kUlohaStraze) return crontab_->Vytvor(meno, argumenty, kazdychMinut);
    // The unit's restart rule is the watchdog; a crontab watchdog of an older
    // setup goes (a machine without crontab has none to remove).
    (void)crontab_->Zmaz(meno);
    return {};
  }

  Vysledok<std::string> Vypis(std::string_view meno) override {
    if (meno != kUlohaStraze) return crontab_->Vypis(meno);
    std::string cesta = n_.priecinokJednotiek + "/" + kJednotkaSystemd;
    if (!Existuje(cesta)) return Zlyhanie("jednotka {} nie je", cesta);
    return fmt::format("Uloha: {}\nJednotka systemd {} (Restart=on-failure, najviac 3 starty za hodinu)\n", meno,
                       cesta);
  }

  Hotovo Zmaz(std::string_view meno) override {
    if (meno != kUlohaStraze) return crontab_->Zmaz(meno);
    (void)crontab_->Zmaz(meno);
    return {};
  }

private:
  NastaveniaSystemd n_;
  std::unique_ptr<Planovac> crontab_;
};

}  // namespace

bool SystemdBezi() {
  struct stat st {};
  return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

NastaveniaSystemd NastaveniaSystemduUctu() {
  NastaveniaSystemd n;
  n.systemova = ::geteuid() == 0;
  if (const passwd* p = ::getpwuid(::geteuid()); p != nullptr && p->pw_name != nullptr) n.ucet = p->pw_name;
  if (n.systemova) {
    n.priecinokJednotiek = "/etc/systemd/system";
  } else if (std::string k = PouzivatelskyKonfiguracnyPriecinok(); !k.empty()) {
    n.priecinokJednotiek = k + "/systemd/user";
  }
  return n;
}

std::string TextJednotky(const NastaveniaSystemd& n, const std::string& prikaz) {
  // The start limit counts starts within an hour: the third failed start in
  // an hour is the last, as the watchdog gives up elsewhere. SIGTERM is the
  // program's quit: it stores what it holds and ends, and is not restarted.
  std::string t = fmt::format(
      "{}\n[Unit]\nDescription=Brevlin - rozuctovanie telefonnych hovorov\nWants=network-online.target\n"
      "After=network-online.target\nStartLimitIntervalSec=3600\nStartLimitBurst=3\n\n"
      "[Service]\nType=simple\nExecStart={}\nRestart=on-failure\nRestartSec=10\nKillSignal=SIGTERM\n"
      "TimeoutStopSec=60\n",
      kZnacka, prikaz);
  if (n.systemova) t += fmt::format("User={}\n", n.ucet);
  t += fmt::format("\n[Install]\nWantedBy={}\n", n.systemova ? "multi-user.target" : "default.target");
  return t;
}

std::unique_ptr<ZaznamSpustania> NovaJednotkaSystemd(NastaveniaSystemd n) {
  return std::make_unique<JednotkaSystemd>(std::move(n));
}

std::unique_ptr<Planovac> NovaStrazSystemd(NastaveniaSystemd n, std::unique_ptr<Planovac> crontab) {
  return std::make_unique<StrazSystemd>(std::move(n), std::move(crontab));
}

}  // namespace brevlin::platforma
