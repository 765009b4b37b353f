#include "app/start.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "app/druha_instancia.h"
#include "app/flagy.h"
#include "app/koniec_behu.h"
#include "app/lista.h"
#include "app/lista_sprievodcu.h"
#include "app/rezimy.h"
#include "app/rezimy_pozadia.h"
#include "app/straz.h"
#include "app/udrzba.h"
#include "base/adresa.h"
#include "base/cesty.h"
#include "base/retazce.h"
#include "base/subory.h"
#include "billing/predaj.h"
#include "billing/rating.h"
#include "billing/stav_posty.h"
#include "billing/zostavy.h"
#include "core/cesty.h"
#include "core/drzitel_zberu.h"
#include "core/extnames.h"
#include "core/i18n.h"
#include "core/import.h"
#include "core/log.h"
#include "core/prenastavenie.h"
#include "core/priecinky.h"
#include "core/secret.h"
#include "core/spustanie.h"
#include "core/stav_pripojenia.h"
#include "core/udalost.h"
#include "core/zostavenie.h"
#include "pbx/collector.h"
#include "security/fraud.h"
#include "security/fraud_store.h"
#include "security/sukromie.h"
#include "store/store.h"
#include "web/heslo.h"
#include "web/setup.h"
#include "web/web.h"
#include "windows/hlasky.h"
#include "windows/instancia.h"
#include "windows/koniec_behu.h"
#include "windows/konzola.h"
#include "windows/lista.h"
#include "windows/pamat.h"
#include "windows/platforma.h"
#include "windows/pocitac.h"
#include "windows/porty.h"
#include "windows/procesy.h"

namespace brevlin {

namespace {
bool bezKonzoly = false;
// The language of fatal-error boxes and the tray menu: Slovak until the
// configuration has been read.
std::string jazykHlasok = "sk";

const char* const vypisovePrikazy[] = {
    "list-trunks", "encrypt-password", "encrypt-smtp-password", "doplnit-zoskupenie", "h", "help"};
}  // namespace

void DefinujFlagy(Flagy& f) {
  f.Text("config", "config.json", "cesta ku konfiguračnému súboru");
  f.Prepinac("encrypt-password", "zašifruje heslo k databáze ústredne v config.json a skončí");
  f.Prepinac("encrypt-smtp-password", "zašifruje heslo k poštovému serveru v config.json a skončí");
  f.Prepinac("list-trunks", "vypíše linky (trunky) nájdené v ústredni a skončí");
  f.Cislo("list-trunks-months", 6, "koľko mesiacov dozadu hľadať linky");
  f.Cislo("doplnit-zoskupenie", 0,
          "znova prečíta N mesiacov z ústredne a k uloženým hovorom doplní zoskupenie prichádzajúcich hovorov");
  f.Text("workdir", "", platforma::kPomocWorkdir);
  f.Prepinac("straz", "overí, či zberacia inštancia beží, a ak nie, spustí ju (naplánovaná úloha)");
  f.Prepinac("spusti", platforma::kPomocSpusti);
}

bool RezimSKonzolou(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a.empty() || a[0] != '-') continue;
    std::string m = a;
    while (!m.empty() && m[0] == '-') m.erase(0, 1);
    if (auto k = m.find('='); k != std::string::npos) m.resize(k);
    for (const char* p : vypisovePrikazy) {
      if (RovnakeBezVelkosti(m, p)) return true;
    }
  }
  return false;
}

void zomri(const std::string& text) {
  Loguj("{}", text);
  if (bezKonzoly) platforma::ZobrazChybu(T(PlatnyJazyk(jazykHlasok), "lista.nespustil"), text);
  std::_Exit(1);
}

ZamenitelneKroky::ZamenitelneKroky()
    : kolektor(NewCollector),
      planovacZostav(SpustiPlanovacZostav),
      web([](const WebObjekty& o) -> Vysledok<std::function<Hotovo()>> {
        auto w = WebRozhranie::Otvor(o);
        if (!w) return Zlyhanie(w.error());
        std::shared_ptr<WebRozhranie> rozhranie = std::move(*w);
        return std::function<Hotovo()>([rozhranie] { return rozhranie->Obsluhuj(); });
      }),
      sprievodca([](const std::string& cfgPath, const Config& cfg, const std::function<void()>& pocuva) {
        return RunSetupWeb(cfgPath, cfg, pocuva);
      }) {}

PredvolenyCennik NacitajPredvolenyCennik(const Config& cfg) {
  auto def = std::make_shared<const Rater>();
  std::optional<Chyba> chyba;
  if (auto r = LoadPricelist(cfg.Pricelist); !r) {
    Loguj("UPOZORNENIE: cennik sa nepodarilo nacitat ({}) - hovory budu bez ceny", r.error());
    chyba = r.error();
  } else {
    def = std::make_shared<const Rater>(std::move(*r));
    Loguj("Cennik nacitany: {} ({} poloziek)", def->Name(), def->Rules().size());
  }
  // A reload builds the per-trunk rating over this same list.
  auto novy = [def](const Config& c) -> Vysledok<std::shared_ptr<const Tarifikacia>> {
    auto t = NewTrunkRating(c, def);
    if (!t) return Zlyhanie(t.error());
    return std::make_shared<const TrunkRating>(std::move(*t));
  };
  return {def->Name(), std::move(chyba), std::move(novy)};
}

namespace {

bool JeDatum(std::string_view s) { return s.size() == 10 && ParsujRFC3339(std::string(s) + "T00:00:00Z").has_value(); }

}  // namespace

void PripravProces() {
  // The requests that end the service are taken by the main thread alone,
  // where it waits for them. The one-shot modes keep the default: a signal
  // or Ctrl+C ends them.
  platforma::PripravZiadostiOKoniec();
  // The web server bounds its connections below this limit; the higher it
  // is, the more stay for the collector and the store.
  platforma::ZvysLimitDeskriptorov();
  platforma::NastavPridelovaniePamate();
  // Which build runs is taken from the program file as it is now: an
  // upgrade that replaces the file later is another build.
  (void)platforma::ZostavenieProgramu();
}

void OtvorLogBehu(const std::string& cfgPath, bool naKonzolu) {
  // The configuration is read here only to find the log.
  auto n = loadConfig(cfgPath);
  if (n.chyba) return;
  auto v = VystupLogu(SpojCesty(n.hodnota.DataDir, "logy"), n.hodnota.LogDays, naKonzolu);
  logovanie::NastavZapisovac(v.hodnota.zapisovac);
  if (v.chyba) Loguj("UPOZORNENIE: {}", v.chyba->text());
}

bool ZaberJedinuInstanciu(const std::string& cfgPath) {
  auto zabrana = platforma::ZaberInstanciu(cfgPath);
  if (!zabrana) {
    Loguj("UPOZORNENIE: kontrola jedinej instancie zlyhala: {}", zabrana.error().text());
    return true;
  }
  if (!*zabrana) return false;
  return true;
}

void ZalogujHlavicku(std::string_view datumZostavenia) {
  Loguj("Brevlin v{} - rozuctovanie telefonnych hovorov", kVerzia);
  if (JeDatum(datumZostavenia)) {
    Loguj("Verzia zostavena: {}", datumZostavenia);
  } else {
    Loguj(
        "POZOR: vyvojovy build bez datumu zostavenia. Vydanie musi mat nastaveny datum zostavenia "
        "(BREVLIN_STAMP_DATE).");
  }
  ZalogujIgnorovaneTZ(platforma::IgnorovaneTZ());
}

void ZalogujIgnorovaneTZ(const std::optional<std::string>& tz) {
  if (!tz) return;
  Loguj(
      "UPOZORNENIE: premennu prostredia TZ={} Windows nevie precitat (cita len tvar ako CET-1CEST) - miestne casy "
      "sa beru podla casoveho pasma systemu.",
      Citat(*tz));
}

namespace {
// Every write leaves the file owner-only; one written by hand may have
// come readable to every account of the computer, with its passwords.
void ZuzKonfiguraciu(const std::string& cfgPath, const Config& cfg) {
  if (!MaTajomstvo(cfg)) return;
  if (auto r = LenPreVlastnika(cfgPath); !r) {
    Loguj("UPOZORNENIE: {} obsahuje hesla, no pristup k nemu sa nepodarilo obmedzit na vlastnika: {}", cfgPath,
          r.error().text());
  }
}
}  // namespace

Vysledok<Config> NacitajKonfiguraciuBehu(const std::string& cfgPath) {
  auto n = loadConfig(cfgPath);
  if (n.chyba) return Zlyhanie(Chyba::Obal("Chyba konfiguracie: " + n.chyba->text(), *n.chyba));
  ZuzKonfiguraciu(cfgPath, n.hodnota);
  if (auto r = PripravDatovyPriecinok(n.hodnota); !r) return Zlyhanie(r.error());
  return std::move(n.hodnota);
}

namespace {
// The wizard speaks plain HTTP whatever the main server will.
Config BezTLS(const Config& cfg) {
  Config c = cfg;
  c.TLSCert.clear();
  c.TLSKey.clear();
  return c;
}
}  // namespace

std::string AdresaSprievodcu(const Config& cfg) { return webAdresa(BezTLS(cfg)) + "/setup"; }

Hotovo DokonciNastavenie(const std::string& cfgPath, Config& cfg, const ZamenitelneKroky& k,
                         const std::function<void()>& pocuva) {
  // A save that leaves the chosen kind incomplete opens the wizard again.
  while (SetupPotrebny(cfg)) {
    std::string adresa = AdresaSprievodcu(cfg);
    Loguj("Nastavenie nie je dokoncene - otvorte v prehliadaci {}", adresa);
    std::cout << "\nOtvorte v prehliadaci:  " << adresa << "\n\n" << std::flush;
    if (auto r = k.sprievodca(cfgPath, cfg, pocuva); !r) {
      std::string listen = cfg.Listen.empty() ? ":8088" : cfg.Listen;
      return Zlyhanie(Chyba::Obal(
          "Sprievodcu sa nepodarilo spustit: " + r.error().text() + platforma::vysvetleniePortu(r.error(), listen),
          r.error()));
    }
    Loguj("Nastavenie dokoncene, spustam zber.");
    auto n = loadConfig(cfgPath);
    if (n.chyba) return Zlyhanie(Chyba::Obal("Chyba konfiguracie: " + n.chyba->text(), *n.chyba));
    cfg = std::move(n.hodnota);
  }
  return {};
}

Hotovo OdomkniHesla(const std::string& cfgPath, Config& cfg) {
  if (IsEncrypted(cfg.FreePBX.Password)) {
    auto p = DecryptSecret(cfg.FreePBX.Password);
    if (!p) return Zlyhanie(Chyba::Obal("Chyba hesla k ustredni: " + p.error().text(), p.error()));
    cfg.FreePBX.Password = *p;
  } else if (!cfg.FreePBX.Password.empty()) {
    Loguj(
        "UPOZORNENIE: heslo k ustredni je v {} v citatelnej podobe - zasifrujete ho prikazom: {} "
        "-encrypt-password",
        cfgPath, platforma::kSuborProgramu);
  }
  // The mail password stays protected in memory: it is decrypted only to send.
  if (!cfg.SMTP.Password.empty() && !IsEncrypted(cfg.SMTP.Password)) {
    Loguj(
        "UPOZORNENIE: heslo k postovemu serveru je v {} v citatelnej podobe - zasifrujete ho prikazom: "
        "{} -encrypt-smtp-password",
        cfgPath, platforma::kSuborProgramu);
  }
  return {};
}

// A readable web password in the file is replaced by its hash, so that the
// file no longer gives the password away.
void PrevedHesloWebu(const std::string& cfgPath, Config& cfg) {
  if (cfg.AdminPass.empty() || JeHash(cfg.AdminPass)) return;
  auto hash = ZahashujHeslo(cfg.AdminPass);
  if (!hash) return;
  bool precitany = false;
  auto r = ZmenConfig(cfgPath, [&](Config& c) -> Hotovo {
    precitany = true;
    c.AdminPass = *hash;
    return {};
  });
  if (!r) {
    // A file that could not be read again changes nothing and says nothing.
    if (precitany) Loguj("UPOZORNENIE: heslo do webu sa nepodarilo zabezpecit: {}", r.error().text());
    return;
  }
  cfg.AdminPass = *hash;
  Loguj("Heslo do webu prevedene na odtlacok - v {} uz nie je citatelne.", cfgPath);
}

void ZalogujLinky(const Config& cfg) {
  for (const auto& [meno, linka] : cfg.Trunks) {
    Loguj("Linka {}: operator {}, cennik {}", meno, Citat(linka.Operator),
          linka.Pricelist.empty() ? cfg.Pricelist : linka.Pricelist);
  }
  if (cfg.Trunks.empty()) {
    Loguj(
        "UPOZORNENIE: ziadne linky nie su nastavene - vsetko sa tarifikuje predvolenym cennikom. Zoznam liniek: "
        "{} -list-trunks",
        platforma::kSuborProgramu);
  }
}

TvorbaStrazcu TvorbaStrazcuBehu(std::shared_ptr<const Sukromie> sukromie, std::shared_ptr<PostaStrazcu> posta) {
  return [sukromie = std::move(sukromie), posta = std::move(posta)](
             Store& store, const Config& cfg, std::shared_ptr<ExtNameStore> names,
             std::shared_ptr<const Tarifikacia> rating) -> std::shared_ptr<Strazca> {
    // The sender follows the mail settings of the newest guard, as each
    // guard's own mails did before they had a task of their own.
    posta->NastavPosli(PosliCez(cfg.SMTP));
    return NovyStrazcaPodvodov(store, cfg, std::move(names), std::move(rating), sukromie, posta);
  };
}

Vysledok<ObjektyBehu> VytvorObjektyBehu(const Config& cfg) {
  ObjektyBehu o;
  auto store = OpenStore(CestaDatabazy(cfg), pripravFraudSchemu);
  if (!store) return Zlyhanie(Chyba::Obal("Chyba databazy: " + store.error().text(), store.error()));
  o.store = std::move(*store);

  o.cennik = NacitajPredvolenyCennik(cfg);
  o.names = AdresarPriStarte(cfg);
  // The store counts the totals of the default list and of each department
  // by the directory's classes (anew only when they changed).
  if (auto r = o.store->NastavTriedyKlapiek(o.names->Triedy()); !r) {
    Loguj("Triedy klapiek pre suhrny zoznamu hovorov sa nepodarilo ulozit: {}", r.error().text());
  }
  auto rating = o.cennik.novyRating(cfg);
  if (!rating) return Zlyhanie(Chyba::Obal("Chyba cennikov pre linky: " + rating.error().text(), rating.error()));
  o.rating = std::move(*rating);
  DorovnajCisla(*o.store, o.rating.get());
  ZalogujLinky(cfg);

  // The same settings serve the import's help-line test and the web's call lists.
  o.sukromie = NoveSukromie(cfg.Sukromie, o.names);
  if (cfg.Sukromie.MaskovatCislic > 0) {
    Loguj("Ochrana sukromia: maskuje sa poslednych {} cislic (vsetkym klapkam: {})", cfg.Sukromie.MaskovatCislic,
          cfg.Sukromie.MaskovatVsetkym);
  }
  if (!cfg.Sukromie.LinkyPomoci.empty()) {
    Loguj("Ochrana sukromia: {} predvolieb liniek pomoci - hovory na ne sa neuchovavaju",
          cfg.Sukromie.LinkyPomoci.size());
  }
  o.postaStrazcu = std::make_shared<PostaStrazcu>(*o.store, PosliCez(cfg.SMTP));
  o.strazca = TvorbaStrazcuBehu(o.sukromie, o.postaStrazcu)(*o.store, cfg, o.names, o.rating);
  // Written here rather than by the maker, which runs at every reload too.
  if (cfg.Bezpecnost.Vypnute) {
    Loguj("UPOZORNENIE: ochrana pred zneuzitim ustredne je v konfiguracii VYPNUTA (bezpecnost.vypnute).");
  } else {
    Loguj("Ochrana pred zneuzitim ustredne: zapnuta, rizikovych predvolieb {} ({})", o.strazca->PocetRizikovych(),
          o.strazca->ZdrojRizikovych());
  }
  return o;
}

namespace {

// The report scheduler's sources. Its masking of the call list is its own,
// from the privacy settings read at start; the resale settings are the live
// ones the web changes.
ZdrojeZostav ZdrojePlanovaca(const Config& cfg, const ObjektyBehu& o, std::shared_ptr<StavPosty> posta,
                             std::shared_ptr<PredajNastavenie> predaj, std::shared_ptr<Udalost> prvyCyklus) {
  ZdrojeZostav z;
  z.cfg = cfg;
  z.store = o.store.get();
  z.names = o.names;
  z.stav = std::move(posta);
  z.predaj = std::move(predaj);
  std::shared_ptr<const Sukromie> sukromie = NoveSukromie(cfg.Sukromie, o.names);
  z.sukromie = [sukromie](const std::vector<Call>& h) { return sukromie->ZobrazHovory(h); };
  z.prvyCyklus = std::move(prvyCyklus);
  return z;
}

std::string ChybaWebu(const Chyba& c, const Config& cfg) {
  return "Web rozhranie sa nepodarilo spustit: " + c.text() +
         platforma::vysvetleniePortu(c, cfg.Listen.empty() ? ":8088" : cfg.Listen);
}

// The web server on a task of its own, which nothing waits for; its failure
// ends the program.
void SpustiWeb(std::function<Hotovo()> obsluhuj, const Config& cfg) {
  std::thread([obsluhuj = std::move(obsluhuj), cfg] {
    if (auto r = obsluhuj(); !r) zomri(ChybaWebu(r.error(), cfg));
  }).detach();
}

}  // namespace

Vysledok<std::unique_ptr<UlohyBehu>> SpustiUlohy(const std::string& cfgPath, const Config& cfg, const ObjektyBehu& o,
                                                 const ZamenitelneKroky& k) {
  // The report scheduler's first pass waits for this, so that a fresh
  // installation never mails a half-imported period.
  auto prvyCyklus = std::make_shared<Udalost>();
  // Shared by the collection task and the web server.
  auto stav = std::make_shared<StavPripojenia>();
  auto cenniky = std::make_shared<StavCennikov>();
  cenniky->Predvoleny(o.cennik.chyba, LinkySVlastnymCennikom(cfg));
  auto prenastavenie = NovePrenastavenie();
  auto drzitel = std::make_shared<DrzitelZberu>(o.rating, o.strazca);
  // Shared by the report scheduler and the web server: the scheduler writes
  // the mail status, the web shows it; the web's resale changes reach the
  // report mails.
  auto posta = std::make_shared<StavPosty>();
  auto predaj = NovePredajNastavenie(cfg.Predaj);

  WebObjekty w;
  w.cfgPath = cfgPath;
  w.cfg = cfg;
  w.store = o.store.get();
  w.names = o.names;
  w.sukromie = o.sukromie;
  w.predaj = predaj;
  w.drzitel = drzitel;
  w.stav = stav;
  w.posta = posta;
  w.prenastavenie = prenastavenie;
  w.cennik = o.cennik.meno;
  w.cenniky = cenniky;
  // The listener first: a port in use ends the start before anything is
  // collected or shown in the tray.
  auto web = k.web(w);
  if (!web) return Zlyhanie(Chyba::Obal(ChybaWebu(web.error(), cfg), web.error()));

  ZdrojeZberu zdroje;
  zdroje.cfg = cfg;
  zdroje.cfgPath = cfgPath;
  zdroje.store = o.store.get();
  zdroje.names = o.names;
  zdroje.stav = stav;
  zdroje.cenniky = cenniky;
  zdroje.sukromie = o.sukromie;
  zdroje.prenastavenie = prenastavenie;
  zdroje.drzitel = drzitel;
  zdroje.NewCollector = k.kolektor;
  zdroje.NewTrunkRating = o.cennik.novyRating;
  zdroje.NovyStrazcaPodvodov = TvorbaStrazcuBehu(o.sukromie, o.postaStrazcu);
  zdroje.prvyCyklus = prvyCyklus;

  auto u = std::make_unique<UlohyBehu>(std::move(zdroje), cfg, *o.store);
  u->zberVlakno = std::jthread([z = &u->zber](std::stop_token stop) { z->Bez(stop); });
  u->udrzbaVlakno = std::jthread([d = &u->udrzba](std::stop_token stop) { d->Bez(stop); });
  u->zostavyVlakno = k.planovacZostav(ZdrojePlanovaca(cfg, o, posta, predaj, prvyCyklus));
  // What a stop left in the outbox goes out now.
  u->postaStrazcuVlakno = std::jthread([p = o.postaStrazcu](std::stop_token stop) { p->Bez(stop); });

  SpustiWeb(std::move(*web), cfg);
  return u;
}

void UkonciBeh(UlohyBehu& u, Store& store, const Config& cfg, bool rucne) {
  // A push collector's queue is stored before the program ends.
  u.zberVlakno.request_stop();
  u.udrzbaVlakno.request_stop();
  u.zostavyVlakno.request_stop();
  // A mail of the guard in progress is abandoned: the stop never waits on
  // a mail server, and the mail waits in the outbox for the next start.
  u.postaStrazcuVlakno.request_stop();
  if (u.zberVlakno.joinable()) u.zberVlakno.join();
  if (u.udrzbaVlakno.joinable()) u.udrzbaVlakno.join();
  if (u.zostavyVlakno.joinable()) u.zostavyVlakno.join();
  if (u.postaStrazcuVlakno.joinable()) u.postaStrazcuVlakno.join();
  // Closing the store folds its write-ahead log into brevlin.db, so that the
  // file of a stopped program holds every call on its own.
  if (auto r = store.Close(); !r) Loguj("UPOZORNENIE: databazu sa nepodarilo zatvorit: {}", r.error());
  // A deliberate stop: the watchdog leaves the program stopped. The end of
  // the Windows session is none: the next logon starts the program again.
  if (!rucne) return;
  if (auto r = OznacZastavenie(cfg.DataDir); !r) {
    Loguj("Znacku o ukonceni sa nepodarilo zapisat: {} - straz moze program znova spustit.", r.error().text());
  }
}

std::string CakajNaKoniecBehu(const std::string& cfgPath, const Config& cfg,
                              const std::function<void(bool rucne)>& ukonci) {
  KoniecBehu koniec(ukonci);
  // Without an icon the run goes on until the system asks it to end.
  auto cakajNaSystem = [&] {
    koniec.Ziadost(platforma::CakajNaZiadostOKoniec().value_or(platforma::ZiadostOKoniec{}));
    return koniec.Popis();
  };
  if (!platforma::kMaListu) return cakajNaSystem();
  // A request of the system (a kept console's Ctrl+C, close, logoff or
  // shutdown) ends the run here, as what it is, and then closes the icon,
  // once the icon is up; the icon's own end then finds the run ended.
  std::jthread pozorovatel([&](std::stop_token t) {
    using namespace std::chrono_literals;
    std::optional<platforma::ZiadostOKoniec> z;
    while (!t.stop_requested() && !(z = platforma::CakajNaZiadostOKoniec(200ms))) {}
    if (!z) return;
    koniec.Ziadost(*z);
    while (!t.stop_requested() && !platforma::ZatvorListu()) std::this_thread::sleep_for(100ms);
  });
  auto r = SpustiIkonuVListe(webAdresa(cfg), SpojCesty(cfg.DataDir, "logy"), cfgPath,
                             NovyPrekladac(PlatnyJazyk(jazykHlasok)), [&](DovodKonca d) { koniec.Lista(d); });
  pozorovatel.request_stop();
  pozorovatel.join();
  if (!r) {
    Loguj("Ikona v listi sa nevytvorila ({}) - program bezi dalej bez nej.", r.error().text());
    return cakajNaSystem();
  }
  return koniec.Popis();
}

namespace {

// The normal run: the service itself, phase by phase. A phase's error is
// fatal here.
// Quit in the tray while the wizard runs: a stop of the user's, with
// nothing open yet to close.
[[noreturn]] void UkonciPocasSprievodcu(const std::string& dataDir) {
  if (auto r = OznacZastavenie(dataDir); !r) {
    Loguj("Znacku o ukonceni sa nepodarilo zapisat: {} - straz moze program znova spustit.", r.error().text());
  }
  Loguj("Brevlin ukonceny z ikony v listi.");
  logovanie::NastavZapisovac(nullptr);
  std::cout << std::flush;
  std::fflush(nullptr);
  std::_Exit(0);
}

// The wizard until the settings are complete; its failure is fatal.
void SprievodcaBehu(const std::string& cfgPath, Config& cfg, const ZamenitelneKroky& k) {
  // The wizard runs on this thread: a stop request meanwhile ends the
  // program, which has nothing open yet to close.
  std::jthread stop([](std::stop_token t) {
    while (!t.stop_requested()) {
      if (auto z = platforma::CakajNaZiadostOKoniec(std::chrono::milliseconds(200))) {
        Loguj("Brevlin ukonceny {}.", z->ako);
        logovanie::NastavZapisovac(nullptr);
        std::cout << std::flush;
        std::fflush(nullptr);
        std::_Exit(0);
      }
    }
  });
  std::optional<ListaSprievodcu> lista;
  auto r = DokonciNastavenie(cfgPath, cfg, k, [&] {
    // A program that released its console shows its icon once the wizard
    // listens, and opens the wizard in the browser: nothing else shows it.
    if (!bezKonzoly || !platforma::kMaListu || lista) return;
    lista.emplace(webAdresa(BezTLS(cfg)), SpojCesty(cfg.DataDir, "logy"), cfgPath,
                  NovyPrekladac(PlatnyJazyk(cfg.Language)),
                  [dataDir = cfg.DataDir] { UkonciPocasSprievodcu(dataDir); });
    lista->Pocuva();
  });
  lista.reset();
  if (!r) zomri(r.error().text());
}

int NormalnyBeh(const std::string& cfgPath, const ZamenitelneKroky& k) {
  PripravProces();
  if (!bezKonzoly) bezKonzoly = platforma::SkryKonzolu();

  OtvorLogBehu(cfgPath, !bezKonzoly);
  if (!ZaberJedinuInstanciu(cfgPath)) {
    // Another build of this installation (an upgrade) must not end as if
    // all were well while the old one goes on serving.
    if (auto chyba = IneZostavenieBezi(cfgPath, SondaBeziacej, SystemoveSpustanie()); !chyba.empty()) zomri(chyba);
    logovanie::NastavZapisovac(nullptr);
    return 0;
  }
  ZalogujHlavicku(BuildDate());

  auto nacitana = NacitajKonfiguraciuBehu(cfgPath);
  if (!nacitana) zomri(nacitana.error().text());
  Config cfg = std::move(*nacitana);
  if (SetupPotrebny(cfg)) SprievodcaBehu(cfgPath, cfg, k);

  jazykHlasok = PlatnyJazyk(cfg.Language);
  if (auto r = OdomkniHesla(cfgPath, cfg); !r) zomri(r.error().text());
  if (auto r = PripravDatovyPriecinok(cfg); !r) zomri(r.error().text());

  ZrusZnackuZastavenia(cfg.DataDir);
  OpravSpustaniePriStarte(cfgPath, SystemoveSpustanie());
  PrevedHesloWebu(cfgPath, cfg);

  auto objekty = VytvorObjektyBehu(cfg);
  if (!objekty) zomri(objekty.error().text());
  auto spustene = SpustiUlohy(cfgPath, cfg, *objekty, k);
  if (!spustene) zomri(spustene.error().text());
  auto ulohy = std::move(*spustene);

  std::string koniec =
      CakajNaKoniecBehu(cfgPath, cfg, [&](bool rucne) { UkonciBeh(*ulohy, *objekty->store, cfg, rucne); });
  Loguj("Brevlin ukonceny {}.", koniec);
  logovanie::NastavZapisovac(nullptr);
  // The other tasks (the web server among them) are not shut down: the
  // process ends them, without running destructors under their feet; a
  // request that reaches the closed store gets its error.
  std::cout << std::flush;
  std::fflush(nullptr);
  // A console's close, logoff or shutdown held until now may be answered.
  platforma::BehSkoncil();
  std::_Exit(0);
}

}  // namespace

int Spusti(const std::string& program, const std::vector<std::string>& argumenty, const ZamenitelneKroky& k) {
  platforma::IgnorujZlomenePotrubie();

  // The language files are built in; they fail to load only in a broken build.
  if (const Hotovo& jazyky = StavJazykov(); !jazyky) {
    Loguj("{}", jazyky.error().text());
    return 1;
  }

  if (!RezimSKonzolou(argumenty)) bezKonzoly = platforma::SkryKonzolu();

  Flagy flagy(program);
  DefinujFlagy(flagy);
  switch (flagy.Parsuj(argumenty)) {
    case Flagy::Vysledok::Ok: break;
    case Flagy::Vysledok::Pomoc: platforma::ZapisVystup(true, flagy.Hlasenie()); return 0;
    case Flagy::Vysledok::Chyba: platforma::ZapisVystup(true, flagy.Hlasenie()); return 2;
  }

  std::string workdir = flagy.TextHodnota("workdir");
  if (!workdir.empty()) {
    if (auto r = ZmenPracovnyPriecinok(workdir); !r) {
      Loguj("Pracovny priecinok {} sa nepodarilo nastavit: {}", Citat(workdir), TextErrno(r.error().kod()));
    }
  }

  // Before the log and the lock: a configuration that cannot be anywhere
  // ends the start here.
  auto najdena =
      NajdiKonfiguraciu(flagy.TextHodnota("config"), flagy.Zadany("config")).and_then([](const std::string& c) {
        return SkutocnaCestaKonfiguracie(c);
      });
  if (!najdena) {
    std::cout << "\nBrevlin sa nespustil:\n" << najdena.error().text() << "\n" << std::flush;
    if (bezKonzoly) platforma::ZobrazChybu(T(PlatnyJazyk(jazykHlasok), "lista.nespustil"), najdena.error().text());
    return 1;
  }

  // The first one-shot mode named runs and ends the process.
  const std::string& cesta = *najdena;
  if (flagy.Zapnuty("encrypt-password")) return encryptPasswordMode(cesta, "ustredna");
  if (flagy.Zapnuty("encrypt-smtp-password")) return encryptPasswordMode(cesta, "smtp");
  if (flagy.Zapnuty("list-trunks")) return listTrunksMode(cesta, flagy.CisloHodnota("list-trunks-months"), k);
  if (int mesiace = flagy.CisloHodnota("doplnit-zoskupenie"); mesiace > 0)
    return doplnZoskupenieMode(cesta, mesiace, k);

  if (flagy.Zapnuty("spusti") || flagy.Zapnuty("straz")) {
    return RezimPozadia(cesta, flagy.Zapnuty("spusti"), workdir.empty(), !bezKonzoly);
  }

  return NormalnyBeh(cesta, k);
}

}  // namespace brevlin
