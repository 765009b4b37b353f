/*
 * Validates the "threecx_cdr" settings, builds a record reader from them and attaches both to a
 * push-reception base that receives text lines. NewThreeCXCDRCollector runs PripravCDR3CX, builds
 * the reader, constructs the collector and calls Spusti, which hands the prepared reception
 * settings to SpustiPrijem. Each received line then reaches Rozober, which parses it through
 * citac_ and queues the call with Zarad. ZostavaPri repeats the same preparation on a new
 * configuration to decide whether the running collector can stay.
 */
#include "pbx/threecx_cdr.h"

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/log.h"

namespace brevlin {

namespace {

constexpr int kPredvolenyPort = 5015;

const TextyPushu kTexty{
    .predpona = "CDR socket 3CX: ",
    .vytacanie = "pripojenie na CDR socket 3CX {} zlyhalo: {}",
    .pocuvanie = "port {} sa nepodarilo otvoriť pre CDR socket: {}",
    .prijimanie = "spojenie od 3CX zlyhalo: {}",
    .hlasSpojenia = false,
};

}  // namespace

bool JeTypCDR3CX(std::string_view t) { return t == "3cx-cdr" || t == "threecx-cdr"; }

Vysledok<ThreeCXCDRConfig> PripravCDR3CX(const Config& celk) {
  ThreeCXCDRConfig cfg = celk.ThreeCXCDR;
  // The mode is trimmed and lowercased, so " Server " becomes "server"; an empty mode falls back
  // to "client".
  cfg.Rezim = MaleAscii(Orez(cfg.Rezim));
  if (cfg.Rezim.empty()) cfg.Rezim = "client";
  if (cfg.Rezim == "client") {
    if (Orez(cfg.Host).empty()) return Zlyhanie("nie je zadaná adresa 3CX pre CDR socket");
  } else if (cfg.Rezim == "server") {
    bool zoznam = false;
    // Only an entry that is non-blank after trimming counts, so a list holding only blanks counts
    // as no list.
    for (const auto& p : cfg.PovoleneIP) zoznam = zoznam || !Orez(p).empty();
    if (Orez(cfg.Host).empty() && !zoznam) {
      return Zlyhanie("v režime \"server\" treba zadať adresu ústredne alebo zoznam povolených IP");
    }
  } else {
    return Zlyhanie("neznámy režim CDR socketu {} (poznám: client, server)", Citat(cfg.Rezim));
  }
  // Port 0 means unset and becomes 5015 before the range check, so 0 itself never fails.
  if (cfg.Port == 0) cfg.Port = kPredvolenyPort;
  // A port the network cannot carry would otherwise wrap to another one.
  if (cfg.Port < 0 || cfg.Port > 65535) return Zlyhanie("neplatný port {}", cfg.Port);
  return cfg;
}

bool ThreeCXCDRCollector::ZostavaPri(const Config& novy) const {
  if (!JeTypCDR3CX(novy.PBXType)) return false;
  auto cfg = PripravCDR3CX(novy);
  // Both sides are prepared configurations, so settings that differ only in mode case, or in port
  // 0 versus 5015, keep the collector. A configuration that fails preparation returns false.
  return cfg && *cfg == cfg_ && novy.ExtMaxLen == extMaxLen_;
}

Vysledok<std::unique_ptr<ThreeCXCDRCollector>> NewThreeCXCDRCollector(const Config& celk, CasovanieCDR casovanie) {
  auto pripravene = PripravCDR3CX(celk);
  if (!pripravene) return Zlyhanie(pripravene.error());
  ThreeCXCDRConfig cfg = std::move(*pripravene);

  // When the zone fails to parse, n.zona keeps its default and the reader is still built, so its
  // own error can be reported first.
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
  // A missing "historyid" only logs a warning; creation continues.
  if (!(*citac)->MaPole("historyid")) {
    Loguj(
        "CDR socket 3CX: UPOZORNENIE: v zozname poli chyba \"historyid\" - vsetky casti jedneho hovoru dostanu "
        "RovnakeSposoby ID a ulozi sa z nich len jedna. Doplnte \"historyid\" do poli CDR v 3CX aj do \"polia\".");
  }
  std::unique_ptr<ThreeCXCDRCollector> k(
      new ThreeCXCDRCollector(std::move(cfg), celk.ExtMaxLen, std::move(*citac), std::move(casovanie)));
  // Reception starts here, before the collector is returned to the caller.
  k->Spusti();
  return k;
}

ThreeCXCDRCollector::ThreeCXCDRCollector(ThreeCXCDRConfig cfg, int extMaxLen, std::unique_ptr<CitacCDR3CX> citac,
                                         CasovanieCDR casovanie)
    : ZakladPushu(kTexty, {cfg.SurovyLog, cfg.LogVsetkyRiadky}, casovanie.hodiny),
      cfg_(std::move(cfg)),
      extMaxLen_(extMaxLen),
      casovanie_(std::move(casovanie)),
      citac_(std::move(citac)) {}

// Reception stops in the derived destructor body, while citac_, which Rozober uses, still exists.
ThreeCXCDRCollector::~ThreeCXCDRCollector() { ZastavPrijem(); }

void ThreeCXCDRCollector::Spusti() {
  NastaveniePrijmu n;
  n.server = Server();
  n.host = std::string(Orez(cfg_.Host));
  n.port = cfg_.Port;
  if (n.server) {
    for (const auto& p : cfg_.PovoleneIP) {
      if (!Orez(p).empty()) n.povoleneIP.push_back(p);
    }
    // lenHost is set only when no non-blank allowed IP remains.
    n.lenHost = n.povoleneIP.empty();
    n.maxSpojeni = maxSpojeni;
  }
  n.keepAlive = casovanie_.keepAlive;
  n.dozvuk = casovanie_.dozvuk;
  n.limitVytacania = casovanie_.limitVytacania;
  // The backoff state is shared through a pointer, so every copy of the pause callback advances
  // the same sequence of pauses.
  auto odstup = std::make_shared<OdstupPokusov>(casovanie_.pauzaOd, casovanie_.pauzaDo, casovanie_.obnovaPo);
  n.pauza = [odstup](std::chrono::milliseconds trvanie) { return odstup->Dalsia(trvanie); };
  n.hodiny = casovanie_.hodiny;
  SpustiPrijem(std::move(n));
}

std::string ThreeCXCDRCollector::Name() const {
  return Server() ? "3CX (CDR socket, počúvame my)" : "3CX (CDR socket, pripájame sa my)";
}

// When the reader rejects the line, it returns false and queues nothing.
bool ThreeCXCDRCollector::Rozober(std::string_view riadok) {
  auto hovor = citac_->Rozober(riadok);
  if (!hovor) return false;
  Zarad(std::move(*hovor));
  return true;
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

}  // namespace brevlin
