#include "pbx/smdr.h"

#include <re2/re2.h>

#include "base/retazce.h"
#include "core/log.h"
#include "core/secret.h"

namespace brevlin {

namespace {

constexpr const char* kVlastny = "SMDR cez sieť (vlastný formát)";

const TextyPushu kTexty{
    .predpona = "SMDR: ",
    .vytacanie = "pripojenie na ústredňu {} zlyhalo: {}",
    .pocuvanie = "port {} sa nepodarilo otvoriť: {}",
    .prijimanie = "spojenie od ústredne zlyhalo: {}",
    .hlasSpojenia = true,
};

// Panasonic's SMDR port takes the user name and, on its prompt "Enter
// password:", which ends no line, the password, each ended by a carriage return.
Vysledok<std::optional<PrihlasenieKlienta>> Prihlasenie(const smdrProfil* profil, SMDRConfig& cfg) {
  if (profil == nullptr || profil->Pouzivatel.empty() || cfg.Mode == "listen") return std::nullopt;
  if (cfg.User.empty()) cfg.User = profil->Pouzivatel;
  PrihlasenieKlienta p;
  p.uvod = cfg.User + "\r";
  p.vyzva = "password:";
  if (!cfg.Password.empty()) {
    auto heslo = DecryptSecret(cfg.Password);
    if (!heslo) {
      return Zlyhanie(Chyba::Obal("heslo k SMDR sa nepodarilo dešifrovať: " + heslo.error().text(), heslo.error()));
    }
    p.odpoved = *heslo + "\r";
  }
  return std::optional<PrihlasenieKlienta>(std::move(p));
}

std::string ZnameProfily() {
  std::vector<std::string> k;
  for (const auto& [kluc, p] : smdrProfily()) k.push_back(kluc);
  return Spoj(k, ", ");
}

}  // namespace

Vysledok<PripravaSMDR> PripravSMDR(const Config& celk) {
  SMDRConfig cfg = celk.SMDR;
  const smdrProfil* profil = nullptr;
  if (!cfg.Profile.empty() && cfg.Profile != "custom") {
    profil = NajdiSMDRProfil(cfg.Profile);
    if (profil == nullptr) {
      return Zlyhanie("neznámy profil ústredne {} (poznám: {})", Citat(cfg.Profile), ZnameProfily());
    }
  }
  // An own pattern replaces the profile's patterns, an own layout its layouts.
  std::vector<std::string> vzory;
  if (!cfg.Pattern.empty()) {
    vzory.push_back(cfg.Pattern);
  } else if (profil && !profil->Vzor.empty()) {
    vzory.push_back(profil->Vzor);
    vzory.insert(vzory.end(), profil->DalsieVzory.begin(), profil->DalsieVzory.end());
  }
  std::vector<std::shared_ptr<const re2::RE2>> re;
  for (const auto& vzor : vzory) {
    re2::RE2::Options o;
    o.set_log_errors(false);
    auto r = std::make_shared<re2::RE2>(vzor, o);
    if (!r->ok()) return Zlyhanie(Chyba::Obal("chybný vzor riadku: " + r->error(), Chyba(r->error())));
    re.push_back(std::move(r));
  }
  if (re.empty() && (profil == nullptr || (!profil->CSV && !profil->OpenScape))) {
    return Zlyhanie("nie je zadaný profil ústredne ani vlastný vzor riadku");
  }
  std::vector<std::string> layouty;
  if (!cfg.TimeLayout.empty()) {
    layouty.push_back(cfg.TimeLayout);
  } else if (profil) {
    layouty.push_back(profil->TimeLayout);
    layouty.insert(layouty.end(), profil->DalsieLayouty.begin(), profil->DalsieLayouty.end());
  } else {
    layouty.push_back("02/01/2006 15:04:05");
  }
  const std::string& layout = layouty.front();
  cfg.TimeLayout = layout;
  if (cfg.Mode.empty()) cfg.Mode = profil ? profil->Mode : std::string("connect");
  if (cfg.Port == 0 && profil) cfg.Port = profil->Port;
  if (cfg.Mode == "connect" && cfg.Host.empty()) return Zlyhanie("nie je zadaná adresa ústredne");
  if (cfg.Port == 0) return Zlyhanie("nie je zadaný port");
  // A port the network cannot carry would otherwise wrap to another one.
  if (cfg.Port < 0 || cfg.Port > 65535) return Zlyhanie("neplatný port {}", cfg.Port);

  auto prihlasenie = Prihlasenie(profil, cfg);
  if (!prihlasenie) return Zlyhanie(prihlasenie.error());

  std::string nazov = profil ? profil->Popis : std::string(kVlastny);
  CitacSMDR citac(profil, std::move(re), layouty, celk.ExtMaxLen, !cfg.Pattern.empty());
  return PripravaSMDR{std::move(cfg), std::move(nazov), std::move(citac), std::move(*prihlasenie), celk.ExtMaxLen};
}

bool JeTypSMDR(std::string_view t) { return t == "smdr" || t == "avaya" || t == "alcatel" || t == "panasonic"; }

bool SMDRCollector::ZostavaPri(const Config& novy) const {
  if (!JeTypSMDR(novy.PBXType)) return false;
  // Compared as resolved, so that a profile's port written out is no change.
  auto p = PripravSMDR(novy);
  return p && p->cfg == cfg_ && p->prihlasenie == prihlasenie_ && p->extMaxLen == extMaxLen_;
}

bool SMDRSaPrihlasuje(const SMDRConfig& s) {
  const smdrProfil* profil = NajdiSMDRProfil(s.Profile);
  std::string mode = s.Mode.empty() && profil ? profil->Mode : s.Mode;
  return profil != nullptr && !profil->Pouzivatel.empty() && mode != "listen";
}

Vysledok<std::unique_ptr<SMDRCollector>> NewSMDRCollector(const Config& celk, CasovanieSMDR casovanie) {
  auto p = PripravSMDR(celk);
  if (!p) return Zlyhanie(p.error());
  std::unique_ptr<SMDRCollector> k(new SMDRCollector(std::move(*p), std::move(casovanie)));
  k->Spusti();
  return k;
}

SMDRCollector::SMDRCollector(PripravaSMDR p, CasovanieSMDR casovanie)
    : ZakladPushu(kTexty, {p.cfg.SurovyLog, p.cfg.LogVsetkyRiadky}, casovanie.hodiny),
      cfg_(std::move(p.cfg)),
      nazov_(std::move(p.nazov)),
      casovanie_(std::move(casovanie)),
      prihlasenie_(std::move(p.prihlasenie)),
      extMaxLen_(p.extMaxLen),
      citac_(std::move(p.citac)) {}

SMDRCollector::~SMDRCollector() { ZastavPrijem(); }

void SMDRCollector::Spusti() {
  if (cfg_.LogVsetkyRiadky) {
    if (cfg_.SurovyLog.empty()) {
      Loguj(
          "SMDR: \"log_vsetky_riadky\" je zapnute, ale \"surovy_log\" nie je nastaveny - riadky sa nikam "
          "neukladaju. Doplnte cestu k suboru.");
    } else {
      Loguj(
          "SMDR: ZAPNUTA DIAGNOSTIKA - do {} sa zapisuje kazdy prijaty riadok. Po doladeni profilu vypnite "
          "\"log_vsetky_riadky\".",
          cfg_.SurovyLog);
    }
  }
  const bool server = cfg_.Mode == "listen";
  NastaveniePrijmu n;
  n.server = server;
  n.host = cfg_.Host;
  n.port = cfg_.Port;
  n.lenHost = server && !cfg_.Host.empty();
  n.maxSpojeni = maxSpojeni;
  n.limitVytacania = casovanie_.limitVytacania;
  n.dozvuk = casovanie_.dozvuk;
  if (prihlasenie_ && !server) {
    n.prihlasenie = prihlasenie_;
    n.prihlasenie->limit = casovanie_.limitPrihlasenia;
  }
  n.pauza = [p = casovanie_.pauza](std::chrono::milliseconds) { return p; };
  n.hodiny = casovanie_.hodiny;
  SpustiPrijem(std::move(n));
}

void SMDRCollector::Hlas(const OznamCitaca& o) {
  if (!o.kluc.empty()) {
    // The set is bounded: past it, a new kind of notice is no longer logged.
    if (oznamene_.size() >= maxOznamovSMDR || !oznamene_.insert(o.kluc).second) return;
  }
  Loguj("{}", o.text);
}

bool SMDRCollector::Rozober(std::string_view riadok) {
  VysledokRiadku v = citac_.rozober(riadok);
  for (const auto& o : v.oznamy) Hlas(o);
  if (v.znova) Zarad(std::move(*v.znova));
  if (!v.hovor) return false;
  Zarad(std::move(*v.hovor));
  return true;
}

void SMDRCollector::Pocuva(int port, const std::string& povolene) {
  if (!povolene.empty() || upozornenieHlasene_) return;
  upozornenieHlasene_ = true;
  Loguj(
      "SMDR: UPOZORNENIE: \"host\" nie je nastaveny - na port {} sa moze pripojit ktorykolvek pocitac v sieti. "
      "Zadajte adresu ustredne, potom sa prijmu len spojenia z nej.",
      port);
}

}  // namespace brevlin
