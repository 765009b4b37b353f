#include "pbx/grandstream.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/log.h"
#include "core/secret.h"
#include "pbx/grandstream_zaznamy.h"
#include "pbx/prenos/http_digest.h"
#include "pbx/prenos/odpovede.h"

namespace brevlin {

namespace {

constexpr std::size_t kOdpovedDat = 32 * kMiB;

Chyba Obal(std::string_view uvod, const Chyba& pricina) {
  return Chyba::Obal(fmt::format("{}: {}", uvod, pricina.text()), pricina);
}

// A PBX's error page may echo the request: neither the password nor the
// Basic credential made from it reaches a message.
std::string Zakry(std::string text, const GrandstreamConfig& cfg) {
  std::string basic = BasicAutorizacia(cfg.User, cfg.Password).substr(6);
  for (const std::string& t : {cfg.Password, basic}) {
    if (t.empty()) continue;
    for (auto k = text.find(t); k != std::string::npos; k = text.find(t, k + 3)) text.replace(k, t.size(), "***");
  }
  return text;
}

}  // namespace

std::string CasGrandstream(const Cas& c) {
  Datum d = c.Rozloz();
  int posun = c.Posun();
  char znamienko = posun < 0 ? '-' : '+';
  int a = std::abs(posun) / 60;
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}{:02d}:{:02d}", d.rok, d.mesiac, d.den, d.hodina,
                     d.minuta, d.sekunda, znamienko, a / 60, a % 60);
}

GrandstreamCollector::GrandstreamCollector(const GrandstreamConfig& cfg, int extMaxLen,
                                           std::shared_ptr<HttpKlient> http, std::function<Cas()> hodiny)
    : cfg_(cfg), extMaxLen_(extMaxLen), http_(std::move(http)), hodiny_(std::move(hodiny)) {
  if (!hodiny_) hodiny_ = [] { return Cas::Teraz(); };
}

Hotovo GrandstreamCollector::Close() {
  http_->ZatvorNecinne();
  return {};
}

std::string GrandstreamCollector::adresaStrany(const Cas& since, const Cas& koniec, int offset) const {
  std::string dotaz = KodujDotaz({
      {"endTime", CasGrandstream(koniec)},
      {"format", "json"},
      {"numRecords", std::to_string(kVelkostStranyGrandstream)},
      {"offset", std::to_string(offset)},
      {"startTime", CasGrandstream(since)},
  });
  return fmt::format("https://{}:{}/cdrapi?{}", HostDoURL(cfg_.Host), cfg_.Port, dotaz);
}

Vysledok<std::string> GrandstreamCollector::ziadaj(const std::string& adresa) {
  HttpZiadost z;
  z.url = adresa;
  z.najviacBajtov = kOdpovedDat;
  auto o = http_->Posli(z);
  if (!o) return Zlyhanie(Obal("pripojenie na Grandstream zlyhalo", o.error()));
  if (o->status == 401) {
    // The challenge's body is read whole (up to its bound), so the answer
    // goes out on the same connection.
    std::string vyzva = o->Hlavicka("www-authenticate");
    HttpZiadost druha;
    druha.url = adresa;
    druha.najviacBajtov = kOdpovedDat;
    if (ZacinaNa(MaleAscii(Orez(vyzva)), "digest")) {
      auto h = digestHlavicka(vyzva, cfg_.User, cfg_.Password, "GET", CielPoziadavky(adresa));
      if (!h) return Zlyhanie(h.error());
      druha.hlavicky.emplace_back("Authorization", std::move(*h));
    } else {
      if (cfg_.InsecureTLS && !upozornenyBasic_.exchange(true)) {
        Loguj(
            "UPOZORNENIE: Grandstream: ustredna {}:{} ziada prihlasenie Basic a jej certifikat sa neoveruje "
            "(insecure_tls) - heslo k CDR API moze zachytit ktokolvek v sieti medzi Brevlinom a ustrednou",
            HostDoURL(cfg_.Host), cfg_.Port);
      }
      druha.hlavicky.emplace_back("Authorization", BasicAutorizacia(cfg_.User, cfg_.Password));
    }
    o = http_->Posli(druha);
    if (!o) return Zlyhanie(Obal("prihlásenie na Grandstream zlyhalo", o.error()));
  }
  if (o->status == 401) {
    return Zlyhanie(
        "ústredňa odmietla prihlásenie - skontrolujte meno a heslo k CDR API a či je API v ústredni povolené");
  }
  if (o->status != 200) {
    return Zlyhanie("Grandstream odmietol požiadavku (HTTP {}): {}", o->status, Zakry(orez(o->telo, 200), cfg_));
  }
  if (o->orezane) {
    // A cut reply would end in a broken record that reads as a wrong call.
    return Zlyhanie("odpoveď ústredne Grandstream je dlhšia ako {} MiB", kOdpovedDat / kMiB);
  }
  return std::move(o->telo);
}

Vysledok<std::vector<Call>> GrandstreamCollector::Fetch(const Cas& since) {
  orezany_ = false;
  const Cas koniec = hodiny_().PridajSekundy(3600);
  std::vector<Call> hovory;
  bool orezany = false;
  for (int offset = 0;; offset += kVelkostStranyGrandstream) {
    auto telo = ziadaj(adresaStrany(since, koniec, offset));
    if (!telo) return Zlyhanie(telo.error());
    auto strana = rozoberGrandstream(*telo);
    if (!strana) return Zlyhanie(Chyba(Zakry(strana.error().text(), cfg_)));
    for (const grandstreamCDR& z : strana->zaznamy) {
      if (auto c = naCall(z, extMaxLen_)) hovory.push_back(std::move(*c));
    }
    if (strana->prvkov != static_cast<std::size_t>(kVelkostStranyGrandstream)) break;
    if (offset > kPosledneOdsadenieGrandstream) {
      Loguj("Grandstream: nacitanych {} stran po {} zaznamov, dalsie zaznamy od {} pridu pri dalsom zbere",
            offset / kVelkostStranyGrandstream + 1, kVelkostStranyGrandstream, CasGrandstream(since));
      orezany = true;
      break;
    }
  }
  orezany_ = orezany;
  return hovory;
}

Vysledok<std::shared_ptr<GrandstreamCollector>> NewGrandstreamCollector(const Config& cfg, MoznostiGrandstream m) {
  GrandstreamConfig g = cfg.Grandstream;
  g.Host = std::string(Orez(g.Host));
  if (g.Host.empty()) return Zlyhanie("nie je zadaná adresa ústredne Grandstream");
  if (g.Port == 0) g.Port = 8443;
  if (g.User.empty()) g.User = "cdrapi";
  if (g.Password.empty()) return Zlyhanie("chýba heslo k CDR API (nastavuje sa v ústredni pri používateľovi API)");
  auto heslo = DecryptSecret(g.Password);
  if (!heslo) return Zlyhanie(Obal("heslo k API sa nepodarilo dešifrovať", heslo.error()));
  g.Password = std::move(*heslo);

  HttpKlient::Nastavenie n;
  n.limit = m.limit;
  n.overitCertifikat = !g.InsecureTLS;
  n.caSubor = m.caSubor;
  auto http = HttpKlient::Novy(n);
  if (!http) return Zlyhanie(http.error());
  return std::make_shared<GrandstreamCollector>(g, cfg.ExtMaxLen, std::move(*http), std::move(m.hodiny));
}

}  // namespace brevlin
