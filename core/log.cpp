#include "core/log.h"

#include <cerrno>
#include <cstdio>

#include "base/cesty.h"
#include "base/retazce.h"
#include "core/cesty.h"
#include "windows/konzola.h"

namespace brevlin {

namespace {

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

Hotovo ZapisovacStderr::Zapis(std::string_view riadok) {
  // Each line reaches the console (or the journal, or the file the output was
  // sent to) whole and at once: the Windows C runtime buffers a standard error
  // that is not a console, so its lines would wait for the end of the run.
  if (!platforma::ZapisVystup(true, riadok)) {
    return Zlyhanie(ChybaSystemu(errno, "write", ""));
  }
  return {};
}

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

RotujuciLog::~RotujuciLog() = default;

Hotovo RotujuciLog::OtvorDen(const std::string& den) {
  (void)subor_.Zatvor();
  std::string cesta = SpojCesty(priecinok_, "brevlin-" + den + ".log");
  auto f = OtvorenySubor::Otvor(cesta, OtvorenySubor::Rezim::Pripojenie, 0600);
  if (!f) return Zlyhanie(f.error());
  (void)LenPreVlastnika(cesta);  // a day's file an older version began
  subor_ = std::move(*f);
  den_ = den;
  return {};
}

void RotujuciLog::ZmazStare() {
  auto mena = MenaVPriecinku(priecinok_);
  if (!mena) return;
  Cas hranica = hodiny_().PridajDni(-dni_);
  for (const std::string& meno : *mena) {
    if (!ZacinaNa(meno, "brevlin-") || !KonciNa(meno, ".log")) continue;
    std::string stred = meno.substr(8, meno.size() - 12);
    auto t = ParsujRFC3339(stred + "T00:00:00Z");
    if (stred.size() != 10 || !t) continue;
    std::string cesta = SpojCesty(priecinok_, meno);
    auto st = StavCesty(cesta, false);
    if (!st || st->druh == DruhPolozky::Priecinok) continue;
    if (*t < hranica) (void)ZmazSubor(cesta);
  }
}

Hotovo RotujuciLog::Zapis(std::string_view riadok) {
  std::lock_guard<std::mutex> g(mu_);
  if (priecinok_.empty()) return {};
  if (!subor_.Platny() && den_.empty()) return {};  // closed: dropped, reported as written
  std::string dnes = FormatujDatumISO(hodiny_());
  if (dnes != den_ || !subor_.Platny()) {
    bool zmena = dnes != den_;
    if (auto r = OtvorDenZnova(dnes); !r) return r;
    if (zmena) ZmazStare();
  }
  return subor_.ZapisVsetko(riadok);
}

Hotovo RotujuciLog::OtvorDenZnova(const std::string& den) {
  auto r = OtvorDen(den);
  if (r || !r.error().Je(ENOENT) || Existuje(priecinok_) || !Existuje(PriecinokCesty(priecinok_))) return r;
  if (auto p = VytvorJedenPriecinok(priecinok_, 0700); !p && !p.error().Je(EEXIST)) return p;
  return OtvorDen(den);
}

void RotujuciLog::OverCiel() {
  std::lock_guard<std::mutex> g(mu_);
  if (!subor_.Platny()) return;
  auto otvoreny = subor_.Totoznost();
  auto cesta = TotoznostCesty(subor_.Cesta());
  if (otvoreny && cesta && otvoreny->mien > 0 && otvoreny->TenIstySubor(*cesta)) return;
  // Lines written on would go into a file no one finds: the next one opens
  // the day's file at its path again.
  (void)subor_.Zatvor();
}

Hotovo RotujuciLog::Close() {
  std::lock_guard<std::mutex> g(mu_);
  den_.clear();
  return subor_.Zatvor();
}

namespace {
class ZapisovacObom : public ZapisovacLogu {
public:
  explicit ZapisovacObom(std::shared_ptr<RotujuciLog> l) : log_(std::move(l)) {}
  Hotovo Zapis(std::string_view riadok) override {
    Hotovo k = konzola_.Zapis(riadok);
    Hotovo l = log_->Zapis(riadok);
    // A line the console took is not written there a second time.
    return k ? Hotovo{} : l;
  }
  void OverCiel() override { log_->OverCiel(); }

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
  // A line its file did not take (the log folder is gone) goes to the
  // console or the service's journal instead of nowhere.
  if (!z->Zapis(riadok)) (void)ZapisovacStderr().Zapis(riadok);
}

void OverCiel() { Zapisovac()->OverCiel(); }

}  // namespace logovanie
}  // namespace brevlin
