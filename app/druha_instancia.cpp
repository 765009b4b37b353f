#include "app/druha_instancia.h"

#include <chrono>

#include <fmt/format.h>

#include "core/config.h"
#include "core/log.h"
#include "core/zostavenie.h"
#include "windows/prikazovy_riadok.h"

namespace brevlin {

namespace {

// A copy that is busy starting answers within a few seconds; one that does
// not is taken as the same build, as before.
constexpr std::chrono::seconds kCakanieNaOdpoved{5};

bool JeBezpecny(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._-+=:,@").find(c) != std::string_view::npos;
}

std::string ArgumentShellu(std::string_view a) {
  bool bezpecny = !a.empty();
  for (char c : a) bezpecny = bezpecny && JeBezpecny(c);
  if (bezpecny) return std::string(a);
  std::string o = "'";
  for (char c : a) o += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return o + "'";
}

}  // namespace

std::string PrikazNaNapisanie(const std::vector<std::string>& argumenty, StylCesty styl) {
  if (styl == StylCesty::Windows) {
    auto r = platforma::RiadokWindows(argumenty);
    if (r) return *r;
  }
  std::string o;
  for (const auto& a : argumenty) o += (o.empty() ? "" : " ") + ArgumentShellu(a);
  return o;
}

platforma::OdpovedSondy SondaBeziacej(const std::string& url, std::string_view znamka) {
  return platforma::OdpovedaBrevlinVerzia(url, znamka, kCakanieNaOdpoved);
}

std::string IneZostavenieBezi(const std::string& cfgPath, const SondaInstancie& sonda, const SluzbySpustania& s) {
  const char* rovnaky = "Brevlin s touto konfiguraciou uz bezi - druhy sa nespusta.";
  auto n = loadConfig(cfgPath);
  if (n.chyba) {
    Loguj("{}", rovnaky);
    return {};
  }
  const Config& cfg = n.hodnota;
  std::string url = platforma::AdresaKontroly(cfg.Listen, webCezHttps(cfg));
  auto o = sonda(url, platforma::ZnamkaInstancie(cfg.DataDir));
  if (!o.bezi || !o.nasa || (o.verzia == kVerzia && o.zostavenie == platforma::ZostavenieProgramu())) {
    Loguj("{}", rovnaky);
    return {};
  }
  std::string nahrad;
  if (auto sp = spustanieProgramu(cfgPath, s)) {
    std::erase_if(sp->pary, [](const auto& p) { return p.first == "-workdir"; });
    nahrad = PrikazNaNapisanie(ArgumentyPrikazu(*sp, {"-spusti"}), s.styl);
  }
  return fmt::format(
      "Brevlin s touto konfiguraciou uz bezi v inom zostaveni (verzia {}) na {} - toto zostavenie (verzia {}) sa "
      "nespusta. Nahradi ho: {}",
      o.verzia.empty() ? "starsia nez 0.1.12" : o.verzia, url, kVerzia, nahrad);
}

}  // namespace brevlin
