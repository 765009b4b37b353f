#include "app/rezimy_pozadia.h"

#include <iostream>
#include <thread>

#include "app/start.h"
#include "app/straz.h"
#include "base/adresa.h"
#include "base/cesty.h"
#include "base/retazce.h"
#include "core/cesty.h"
#include "core/i18n.h"
#include "core/log.h"
#include "windows/hlasky.h"
#include "windows/konzola.h"
#include "windows/porty.h"
#include "windows/procesy.h"
#include "windows/rady.h"

namespace brevlin {

namespace {

// A hidden console takes the console flag with it.
void SkryOknoKonzoly(SluzbyRezimov& s) {
  if (platforma::SkryKonzolu()) s.naKonzolu = false;
}

void NaKonzolu(const SluzbyRezimov& s, const std::string& text) {
  if (s.naKonzolu && s.konzola != nullptr) *s.konzola << text << std::flush;
}

// A background start reports a failure in the log and in a box, which shows
// even when the process has no console.
void chybaSpustenia(const SluzbyRezimov& s, const std::string& jazyk, const std::string& text) {
  Loguj("{}", text);
  if (s.chybovaSprava) s.chybovaSprava(T(PlatnyJazyk(jazyk), "lista.nespustil"), text);
}

std::string PortWebu(const Config& cfg) { return PortZAdresy(cfg.Listen.empty() ? ":8088" : cfg.Listen); }

}  // namespace

SluzbyRezimov SystemoveRezimy(bool naKonzolu) {
  SluzbyRezimov s;
  s.spustanie = SystemoveSpustanie();
  s.teraz = [] { return Cas::Teraz(); };
  s.sonda = [](const std::string& url, std::string_view znamka) {
    return platforma::OdpovedaBrevlinVerzia(url, znamka, platforma::cakanieNaOdpoved);
  };
  s.spustiInstanciu = [sp = s.spustanie](const std::string& cfgPath) { return SpustiNaPozadi(cfgPath, sp); };
  s.zastavStaruNaPorte = zastavBrevlinNaPorte;
  s.skoncil = platforma::PotomokSkoncil;
  s.pockaj = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  s.drzitelPortu = [](const std::string& port) { return platforma::drzitelPortu(port); };
  // Where the error box is standard error, the log line already said it.
  if (platforma::kChybaVOkne) s.chybovaSprava = platforma::ZobrazChybu;
  s.naKonzolu = naKonzolu;
  s.konzola = &std::cout;
  return s;
}

Vysledok<int> SpustiNaPozadi(const std::string& cfgPath, const SluzbySpustania& s) {
  auto sp = spustanieProgramu(cfgPath, s);
  if (!sp) return Zlyhanie(sp.error());
  auto argv = ArgumentyPrikazu(*sp);
  argv.erase(argv.begin());
  return platforma::SpustiOddelene(sp->program, argv, PriecinokCesty(sp->program));
}

Hotovo zastavBrevlinNaPorte(const std::string& port) {
  auto d = platforma::pidDrzitelaPortu(port);
  if (d.pid.empty()) return Zlyhanie("drzitel portu {} sa nedal zistit", port);
  if (!RovnakeBezVelkosti(d.meno, platforma::kSuborProgramu)) {
    return Zlyhanie("port {} drzi {}, nie {}", port, d.meno.empty() ? "proces " + d.pid : d.meno,
                    platforma::kSuborProgramu);
  }
  if (auto r = platforma::UkonciStaruKopiu(d.pid, port); !r) return r;
  Loguj("Ukonceny bezaci {} (proces {}) starej verzie na porte {}", platforma::kSuborProgramu, d.pid, port);
  return {};
}

void zapisDoDennika(const Config& cfg, const std::string& text, bool naKonzolu) {
  auto v = VystupLogu(SpojCesty(cfg.DataDir, "logy"), cfg.LogDays, naKonzolu);
  if (v.chyba) {
    Loguj("STRAZ: {}", text);
    return;
  }
  // The mode's other lines keep their output; only this one goes to the day's log.
  auto predtym = logovanie::Zapisovac();
  logovanie::NastavZapisovac(v.hodnota.zapisovac);
  Loguj("STRAZ: {}", text);
  logovanie::NastavZapisovac(predtym);
  v.hodnota.zatvor();
}

int RezimSpustenia(const std::string& cfgPath, SluzbyRezimov& s) {
  SkryOknoKonzoly(s);
  auto n = loadConfig(cfgPath);
  if (n.chyba) {
    chybaSpustenia(s, "sk", "Chyba konfiguracie: " + n.chyba->text());
    return 0;
  }
  const Config& cfg = n.hodnota;
  std::string jazyk = PlatnyJazyk(cfg.Language);
  ZrusZnackuZastavenia(cfg.DataDir);

  std::string url = platforma::AdresaKontroly(cfg.Listen, webCezHttps(cfg));
  std::string znamka = platforma::ZnamkaInstancie(cfg.DataDir);
  auto o = s.sonda(url, znamka);
  if (o.bezi && o.nasa) {
    // The version text stays from build to build: a newer build of the same
    // version takes the old one's place too.
    if (o.verzia == kVerzia && o.zostavenie == platforma::ZostavenieProgramu()) return 0;
    if (auto r = s.zastavStaruNaPorte(PortWebu(cfg)); !r) {
      chybaSpustenia(s, jazyk,
                     fmt::format("Na adrese {} bezi Brevlin {} a nepodarilo sa ho ukoncit: {}\n\nUkoncite ho rucne "
                                 "({}) a spustite Brevlin znova.",
                                 url, o.verzia.empty() ? "starsi nez 0.1.12" : o.verzia, r.error().text(),
                                 platforma::kUkoncenieRucne));
      return 0;
    }
    // The stopped copy marks its stop on the way out; the new one is meant to run.
    ZrusZnackuZastavenia(cfg.DataDir);
  } else if (o.bezi) {
    std::string text = fmt::format("Na adrese {} odpoveda iny program, nie tato instalacia Brevlinu.", url);
    if (std::string d = s.drzitelPortu(PortWebu(cfg)); !d.empty()) text += fmt::format("\n\nPort drzi: {}.", d);
    text += platforma::kRadaCudziNaAdrese;
    chybaSpustenia(s, jazyk, text);
    return 0;
  }

  auto pid = s.spustiInstanciu(cfgPath);
  if (!pid) {
    chybaSpustenia(s, jazyk, "Brevlin sa nepodarilo spustit: " + pid.error().text());
    return 0;
  }
  // A copy that has ended will not answer any more: no need to wait it out.
  for (auto cakane = std::chrono::milliseconds(0); cakane < cakanieNaNabeh; cakane += krokCakania) {
    if (s.sonda(url, znamka).nasa) return 0;
    if (s.skoncil(*pid)) break;
    s.pockaj(krokCakania);
  }
  chybaSpustenia(s, jazyk,
                 fmt::format("Brevlin sa spustil, ale na adrese {} neodpovedá.\n\nDôvod býva v denníku: {}", url,
                             SpojCesty(cfg.DataDir, "logy")));
  return 0;
}

int RezimStraze(const std::string& cfgPath, SluzbyRezimov& s) {
  SkryOknoKonzoly(s);
  auto n = loadConfig(cfgPath);
  if (n.chyba) return 0;
  const Config& cfg = n.hodnota;
  if (ZastaveneRucne(cfg.DataDir)) return 0;

  std::string url = platforma::AdresaKontroly(cfg.Listen, webCezHttps(cfg));
  auto o = s.sonda(url, platforma::ZnamkaInstancie(cfg.DataDir));
  if (o.bezi && o.nasa) {
    NaKonzolu(s, fmt::format("Brevlin odpoveda na {} - v poriadku, nic nerobim.\n", url));
    return 0;
  }
  std::string pamat = CestaStavuStraze(cfg.DataDir);
  Cas teraz = s.teraz();
  if (o.bezi) {
    NaKonzolu(s, fmt::format("POZOR: na {} odpoveda iny program, nie tato instalacia Brevlinu - zber zrejme "
                             "NEBEZI.\n",
                             url));
    StavStraze m = NacitajStavStraze(pamat);
    if (CudzieUzHlasene(m, teraz)) return 0;
    m.cudzieHlasene = teraz;
    (void)UlozStavStraze(pamat, m);
    zapisDoDennika(cfg,
                   fmt::format("na {} odpoveda iny program, nie Brevlin s datami v {} - zber pravdepodobne NEBEZI. {}",
                               url, cfg.DataDir, platforma::kRadaCudziVDenniku),
                   s.naKonzolu);
    return 0;
  }

  if (auto r = VytvorPriecinky(cfg.DataDir); !r) {
    zapisDoDennika(cfg, fmt::format("datovy priecinok {} sa nepodarilo vytvorit: {}", cfg.DataDir, r.error().text()),
                   s.naKonzolu);
  }
  auto d = RozhodniStraz(NacitajStavStraze(pamat), teraz);
  if (auto r = UlozStavStraze(pamat, d.novy); !r) {
    zapisDoDennika(cfg, "pamat strazcu sa nepodarilo ulozit: " + r.error().text(), s.naKonzolu);
  }
  if (d.vzdat) {
    zapisDoDennika(cfg,
                   fmt::format("Brevlin neodpoveda na {} a za poslednu hodinu ho straz spustala uz {}x - program "
                               "zjavne pada hned po starte. Dovod hladajte vyssie v tomto denniku. Skusim znova o "
                               "hodinu.",
                               url, maxRestartov),
                   s.naKonzolu);
  } else if (d.spustit) {
    auto pid = s.spustiInstanciu(cfgPath);
    if (!pid) {
      zapisDoDennika(cfg,
                     fmt::format("Brevlin neodpoveda na {} a spustit sa ho nepodarilo: {}", url, pid.error().text()),
                     s.naKonzolu);
    } else {
      zapisDoDennika(cfg, fmt::format("Brevlin neodpovedal na {} - straz ho spustila znova (proces {}).", url, *pid),
                     s.naKonzolu);
    }
  }
  return 0;
}

}  // namespace brevlin

namespace brevlin {

int RezimPozadia(const std::string& cfgPath, bool spusti, bool doPriecinkaProgramu, bool naKonzolu) {
  if (doPriecinkaProgramu) {
    if (auto r = platforma::PrejdiDoPriecinkaProgramu(); !r) {
      Loguj("Priecinok programu sa nepodarilo nastavit: {}", r.error().text());
    }
  }
  SluzbyRezimov s = SystemoveRezimy(naKonzolu && platforma::MaKonzolu());
  return spusti ? RezimSpustenia(cfgPath, s) : RezimStraze(cfgPath, s);
}

}  // namespace brevlin
