#include "pbx/threecx_cdr.h"

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/log.h"
#include "pbx/surovy_log.h"

namespace brevlin {

namespace {

constexpr int kPredvolenyPort = 5015;

std::string_view BezKoncovychMedzier(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// A duration as "10m0s", "1h0m0s", "45s" or "250ms".
std::string TextTrvania(std::chrono::milliseconds d) {
  auto ms = d.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  auto h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, zlomok = ms % 1000;
  std::string sek = zlomok ? fmt::format("{}.{:03d}s", s, zlomok) : fmt::format("{}s", s);
  while (zlomok && sek.size() > 2 && sek[sek.size() - 2] == '0') sek.erase(sek.size() - 2, 1);
  if (h > 0) return fmt::format("{}h{}m{}", h, m, sek);
  if (m > 0) return fmt::format("{}m{}", m, sek);
  return sek;
}

}  // namespace

Vysledok<std::unique_ptr<ThreeCXCDRCollector>> NewThreeCXCDRCollector(const Config& celk, CasovanieCDR casovanie) {
  ThreeCXCDRConfig cfg = celk.ThreeCXCDR;
  cfg.Rezim = MaleAscii(Orez(cfg.Rezim));
  if (cfg.Rezim.empty()) cfg.Rezim = "client";
  if (cfg.Rezim == "client") {
    if (Orez(cfg.Host).empty()) return Zlyhanie("nie je zadaná adresa 3CX pre CDR socket");
  } else if (cfg.Rezim == "server") {
    bool zoznam = false;
    for (const auto& p : cfg.PovoleneIP) zoznam = zoznam || !Orez(p).empty();
    if (Orez(cfg.Host).empty() && !zoznam) {
      return Zlyhanie("v režime \"server\" treba zadať adresu ústredne alebo zoznam povolených IP");
    }
  } else {
    return Zlyhanie("neznámy režim CDR socketu {} (poznám: client, server)", Citat(cfg.Rezim));
  }
  if (cfg.Port == 0) cfg.Port = kPredvolenyPort;
  // A port the network cannot carry would otherwise wrap to another one.
  if (cfg.Port < 0 || cfg.Port > 65535) return Zlyhanie("neplatný port {}", cfg.Port);

  auto zona = ZonaCDR(cfg.Zona);
  NastavenieCitacaCDR n;
  n.polia = cfg.Polia;
  if (zona) n.zona = *zona;
  n.extMaxLen = celk.ExtMaxLen;
  n.trunkNames = cfg.TrunkNames;
  n.teraz = casovanie.teraz;
  n.hlas = [](const std::string& t) { Loguj("{}", t); };
  auto citac = CitacCDR3CX::Novy(std::move(n));
  // The field list is checked before the zone.
  if (!citac) return Zlyhanie(citac.error());
  if (!zona) return Zlyhanie(zona.error());
  if (!(*citac)->MaPole("historyid")) {
    Loguj(
        "CDR socket 3CX: UPOZORNENIE: v zozname poli chyba \"historyid\" - vsetky casti jedneho hovoru dostanu "
        "rovnake ID a ulozi sa z nich len jedna. Doplnte \"historyid\" do poli CDR v 3CX aj do \"polia\".");
  }
  std::unique_ptr<ThreeCXCDRCollector> k(
      new ThreeCXCDRCollector(std::move(cfg), std::move(*citac), std::move(casovanie)));
  k->Spusti();
  return k;
}

ThreeCXCDRCollector::ThreeCXCDRCollector(ThreeCXCDRConfig cfg, std::unique_ptr<CitacCDR3CX> citac,
                                         CasovanieCDR casovanie)
    : cfg_(std::move(cfg)),
      casovanie_(std::move(casovanie)),
      citac_(std::move(citac)),
      stav_(maxFrontaCDR, casovanie_.hodiny) {}

ThreeCXCDRCollector::~ThreeCXCDRCollector() {
  if (prijem_) prijem_->Zastav();
}

void ThreeCXCDRCollector::Spusti() {
  NastaveniePrijmu n;
  n.server = Server();
  n.host = std::string(Orez(cfg_.Host));
  n.port = cfg_.Port;
  if (n.server) {
    for (const auto& p : cfg_.PovoleneIP) {
      if (!Orez(p).empty()) n.povoleneIP.push_back(p);
    }
    n.lenHost = n.povoleneIP.empty();
    n.maxSpojeni = maxSpojeniCDR;
    n.ticho = casovanie_.ticho;
  }
  n.limitVytacania = casovanie_.limitVytacania;
  auto odstup = std::make_shared<OdstupPokusov>(casovanie_.pauzaOd, casovanie_.pauzaDo, casovanie_.obnovaPo);
  n.pauza = [odstup](std::chrono::milliseconds trvanie) { return odstup->Dalsia(trvanie); };
  n.hodiny = casovanie_.hodiny;
  prijem_ = std::make_unique<PrijemRiadkov>(std::move(n), static_cast<UdalostiPrijmu&>(*this));
}

std::string ThreeCXCDRCollector::Name() const {
  return Server() ? "3CX (CDR socket, počúvame my)" : "3CX (CDR socket, pripájame sa my)";
}

Vysledok<std::vector<Call>> ThreeCXCDRCollector::Fetch(const Cas&) { return stav_.Vyber(); }

void ThreeCXCDRCollector::ZastavPrijem() { prijem_->Zastav(); }

Hotovo ThreeCXCDRCollector::Close() {
  prijem_->Zastav();
  return {};
}

Vypadok ThreeCXCDRCollector::PoslednyVypadok() { return stav_.PoslednyVypadok(); }

void ThreeCXCDRCollector::Riadok(std::string_view prijaty) {
  std::string_view riadok = BezKoncovychMedzier(prijaty);
  if (riadok.empty()) return;
  if (cfg_.LogVsetkyRiadky) zapisSurovyRiadok(cfg_.SurovyLog, "PRIJATE\t" + std::string(riadok));
  auto hovor = citac_->Rozober(riadok);
  if (!hovor) {
    zapisSurovyRiadok(cfg_.SurovyLog, riadok);
    return;
  }
  if (auto zahodenych = stav_.Zarad(std::move(*hovor))) {
    Loguj(
        "CDR socket 3CX: fronta hovorov je plna ({}), zahodenych uz {} zaznamov - hovory sa neukladaju, pozrite "
        "chyby databazy v denniku",
        maxFrontaCDR, *zahodenych);
  }
}

void ThreeCXCDRCollector::Otvorene(const std::string&) { stav_.Otvorene(); }

void ThreeCXCDRCollector::Zatvorene(const std::string&, const std::optional<Chyba>&) { stav_.Zatvorene(); }

void ThreeCXCDRCollector::ChybaPokusu(DruhChyby druh, const std::string& adresa, const Chyba& pricina) {
  Chyba c;
  switch (druh) {
    case DruhChyby::Vytacanie:
      c = Chyba::Obal(fmt::format("pripojenie na CDR socket 3CX {} zlyhalo: {}", adresa, pricina), pricina);
      break;
    case DruhChyby::Pocuvanie:
      c = Chyba::Obal(fmt::format("port {} sa nepodarilo otvoriť pre CDR socket: {}", cfg_.Port, pricina), pricina);
      break;
    case DruhChyby::Prijimanie: c = Chyba::Obal(fmt::format("spojenie od 3CX zlyhalo: {}", pricina), pricina); break;
    case DruhChyby::Citanie: c = pricina; break;
  }
  stav_.Zlyhal(c.text());
}

void ThreeCXCDRCollector::Pocuva(int port, const std::string& povolene) {
  Loguj("CDR socket 3CX: pocuvam na porte {}, povolene: {}", port, povolene);
  if (cfg_.LogVsetkyRiadky) {
    Loguj(
        "CDR socket 3CX: ZAPNUTA DIAGNOSTIKA - do {} sa zapisuje kazdy prijaty riadok. Po najdeni chyby vypnite "
        "\"log_vsetky_riadky\".",
        cfg_.SurovyLog);
  }
}

void ThreeCXCDRCollector::Odmietnute(const std::string& host, int pocet, const std::string& povolene) {
  Loguj("CDR socket 3CX: odmietnute spojenie z {} ({}x za poslednu minutu; povolene: {})", host, pocet, povolene);
}

void ThreeCXCDRCollector::NeprelozenyHost(const std::string& host, const Chyba& chyba) {
  Loguj("CDR socket 3CX: adresu ustredne {} sa nepodarilo prelozit: {}", Citat(host), chyba);
}

void ThreeCXCDRCollector::NajstarsieZatvorene(const std::string& adresa, std::size_t max) {
  Loguj("CDR socket 3CX: spojeni je viac ako {}, zatvaram najstarsie ({})", max, adresa);
}

void ThreeCXCDRCollector::Mlcalo(const std::string& adresa, std::chrono::milliseconds limit) {
  Loguj("CDR socket 3CX: spojenie z {} mlcalo {} - zatvorene, ustredna sa pripoji znova", adresa, TextTrvania(limit));
}

}  // namespace brevlin
