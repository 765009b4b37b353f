#include "pbx/smdr.h"

#include <re2/re2.h>

#include "base/retazce.h"
#include "core/log.h"
#include "pbx/surovy_log.h"

namespace brevlin {

namespace {

constexpr const char* kVlastny = "SMDR cez sieť (vlastný formát)";

std::string_view BezKoncovychMedzier(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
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
  std::string vzor = !cfg.Pattern.empty() ? cfg.Pattern : (profil ? profil->Vzor : std::string());
  std::shared_ptr<const re2::RE2> re;
  if (!vzor.empty()) {
    re2::RE2::Options o;
    o.set_log_errors(false);
    auto r = std::make_shared<re2::RE2>(vzor, o);
    if (!r->ok()) return Zlyhanie(Chyba::Obal("chybný vzor riadku: " + r->error(), Chyba(r->error())));
    re = std::move(r);
  } else if (profil == nullptr || (!profil->CSV && !profil->OpenScape)) {
    return Zlyhanie("nie je zadaný profil ústredne ani vlastný vzor riadku");
  }
  std::string layout = !cfg.TimeLayout.empty() ? cfg.TimeLayout
                       : profil                ? profil->TimeLayout
                                               : std::string("02/01/2006 15:04:05");
  cfg.TimeLayout = layout;
  if (cfg.Mode.empty()) cfg.Mode = profil ? profil->Mode : std::string("connect");
  if (cfg.Port == 0 && profil) cfg.Port = profil->Port;
  if (cfg.Mode == "connect" && cfg.Host.empty()) return Zlyhanie("nie je zadaná adresa ústredne");
  if (cfg.Port == 0) return Zlyhanie("nie je zadaný port");
  // A port the network cannot carry would otherwise wrap to another one.
  if (cfg.Port < 0 || cfg.Port > 65535) return Zlyhanie("neplatný port {}", cfg.Port);

  std::string nazov = profil ? profil->Popis : std::string(kVlastny);
  CitacSMDR citac(profil, std::move(re), layout, celk.ExtMaxLen);
  return PripravaSMDR{std::move(cfg), std::move(nazov), std::move(citac)};
}

Vysledok<std::unique_ptr<SMDRCollector>> NewSMDRCollector(const Config& celk, CasovanieSMDR casovanie) {
  auto p = PripravSMDR(celk);
  if (!p) return Zlyhanie(p.error());
  std::unique_ptr<SMDRCollector> k(
      new SMDRCollector(std::move(p->cfg), std::move(p->nazov), std::move(p->citac), std::move(casovanie)));
  k->Spusti();
  return k;
}

SMDRCollector::SMDRCollector(SMDRConfig cfg, std::string nazov, CitacSMDR citac, CasovanieSMDR casovanie)
    : cfg_(std::move(cfg)),
      nazov_(std::move(nazov)),
      server_(cfg_.Mode == "listen"),
      casovanie_(std::move(casovanie)),
      citac_(std::move(citac)),
      stav_(maxFrontaSMDR, casovanie_.hodiny) {}

SMDRCollector::~SMDRCollector() {
  if (prijem_) prijem_->Zastav();
}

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
  NastaveniePrijmu n;
  n.server = server_;
  n.host = cfg_.Host;
  n.port = cfg_.Port;
  n.lenHost = server_ && !cfg_.Host.empty();
  n.maxSpojeni = maxSpojeniSMDR;
  n.limitVytacania = casovanie_.limitVytacania;
  n.pauza = [p = casovanie_.pauza](std::chrono::milliseconds) { return p; };
  n.hodiny = casovanie_.hodiny;
  prijem_ = std::make_unique<PrijemRiadkov>(std::move(n), static_cast<UdalostiPrijmu&>(*this));
}

Vysledok<std::vector<Call>> SMDRCollector::Fetch(const Cas&) { return stav_.Vyber(); }

void SMDRCollector::ZastavPrijem() { prijem_->Zastav(); }

Hotovo SMDRCollector::Close() {
  prijem_->Zastav();
  return {};
}

Vypadok SMDRCollector::PoslednyVypadok() { return stav_.PoslednyVypadok(); }

void SMDRCollector::Hlas(const OznamCitaca& o) {
  if (!o.kluc.empty()) {
    // The set is bounded: past it, a new kind of notice is no longer logged.
    if (oznamene_.size() >= maxOznamovSMDR || !oznamene_.insert(o.kluc).second) return;
  }
  Loguj("{}", o.text);
}

void SMDRCollector::Zarad(Call c) {
  if (auto zahodenych = stav_.Zarad(std::move(c))) {
    Loguj(
        "SMDR: fronta hovorov je plna ({}), zahodenych uz {} zaznamov - hovory sa neukladaju, pozrite chyby "
        "databazy v denniku",
        maxFrontaSMDR, *zahodenych);
  }
}

void SMDRCollector::Riadok(std::string_view prijaty) {
  std::string_view riadok = BezKoncovychMedzier(prijaty);
  if (riadok.empty()) return;
  if (cfg_.LogVsetkyRiadky) zapisSurovyRiadok(cfg_.SurovyLog, "PRIJATE\t" + std::string(riadok));
  VysledokRiadku v = citac_.rozober(riadok);
  for (const auto& o : v.oznamy) Hlas(o);
  if (v.znova) Zarad(std::move(*v.znova));
  if (v.hovor) {
    Zarad(std::move(*v.hovor));
  } else {
    zapisSurovyRiadok(cfg_.SurovyLog, riadok);
  }
}

void SMDRCollector::Otvorene(const std::string& adresa) {
  stav_.Otvorene();
  if (server_) Loguj("SMDR: ustredna sa pripojila z {}", adresa);
}

void SMDRCollector::Zatvorene(const std::string& adresa, const std::optional<Chyba>&) {
  stav_.Zatvorene();
  if (server_) Loguj("SMDR: ustredna {} spojenie zavrela", adresa);
}

void SMDRCollector::ChybaPokusu(DruhChyby druh, const std::string& adresa, const Chyba& pricina) {
  Chyba c;
  switch (druh) {
    case DruhChyby::Vytacanie:
      c = Chyba::Obal(fmt::format("pripojenie na ústredňu {} zlyhalo: {}", adresa, pricina), pricina);
      break;
    case DruhChyby::Pocuvanie:
      c = Chyba::Obal(fmt::format("port {} sa nepodarilo otvoriť: {}", cfg_.Port, pricina), pricina);
      break;
    case DruhChyby::Prijimanie:
      c = Chyba::Obal(fmt::format("spojenie od ústredne zlyhalo: {}", pricina), pricina);
      break;
    case DruhChyby::Citanie: c = pricina; break;
  }
  stav_.Zlyhal(c.text());
}

void SMDRCollector::Pocuva(int port, const std::string& povolene) {
  if (!povolene.empty() || upozornenieHlasene_) return;
  upozornenieHlasene_ = true;
  Loguj(
      "SMDR: UPOZORNENIE: \"host\" nie je nastaveny - na port {} sa moze pripojit ktorykolvek pocitac v sieti. "
      "Zadajte adresu ustredne, potom sa prijmu len spojenia z nej.",
      port);
}

void SMDRCollector::Odmietnute(const std::string& host, int pocet, const std::string& povolene) {
  Loguj("SMDR: odmietnute spojenie z {} ({}x za poslednu minutu; povolene: {})", host, pocet, povolene);
}

void SMDRCollector::NeprelozenyHost(const std::string& host, const Chyba& chyba) {
  Loguj("SMDR: adresu ustredne {} sa nepodarilo prelozit: {}", Citat(host), chyba);
}

void SMDRCollector::NajstarsieZatvorene(const std::string& adresa, std::size_t max) {
  Loguj("SMDR: spojeni je viac ako {}, zatvaram najstarsie ({})", max, adresa);
}

}  // namespace brevlin
