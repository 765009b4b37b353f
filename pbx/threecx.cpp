#include "pbx/threecx.h"

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "core/log.h"
#include "core/secret.h"
#include "pbx/prenos/odpovede.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

constexpr std::size_t kOdpovedTokenu = kMiB;
constexpr std::size_t kOdpovedApi = 4 * kMiB;
constexpr std::size_t kOdpovedZaznamu = 32 * kMiB;
constexpr std::int64_t kZivotnostTokenu = 3600;  // seconds, when the PBX does not say
constexpr std::int64_t kRezervaTokenu = 60;      // a token this close to its end is renewed

Chyba Obal(std::string_view uvod, const Chyba& pricina) {
  return Chyba::Obal(fmt::format("{}: {}", uvod, pricina.text()), pricina);
}

// A time as the call-log function wants its periods: UTC, "2026-03-01T07:00:00Z".
std::string CasUTC(const Cas& c) {
  Datum d = c.UTC().Rozloz();
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", d.rok, d.mesiac, d.den, d.hodina, d.minuta,
                     d.sekunda);
}

// The rows are asked for oldest first, so that a download cut short at its
// cap leaves the rest after the newest row it delivered.
std::string CestaZaznamu(const Cas& od, const Cas& po, int skip) {
  return fmt::format(
      "/xapi/v1/ReportCallLogData/Pbx.GetCallLogData(periodFrom={},periodTo={},sourceType=0,sourceFilter='',"
      "destinationType=0,destinationFilter='',callsType=0,callTimeFilterType=0,callTimeFilterFrom='0:00:0',"
      "callTimeFilterTo='0:00:0',hidePcalls=true)?$orderby=StartTime%20asc&$top={}&$skip={}",
      CasUTC(od), CasUTC(po), kVelkostStrany3CX, skip);
}

}  // namespace

ThreeCXCollector::ThreeCXCollector(const ThreeCXConfig& cfg, int extMaxLen, std::shared_ptr<HttpKlient> http,
                                   MoznostiThreeCX m)
    : cfg_(cfg), extMaxLen_(extMaxLen), http_(std::move(http)), m_(std::move(m)) {
  if (!m_.hodiny) m_.hodiny = [] { return Cas::Teraz(); };
}

Hotovo ThreeCXCollector::Close() {
  http_->ZatvorNecinne();
  return {};
}

Hotovo ThreeCXCollector::obnovToken() {
  HttpZiadost z;
  z.metoda = "POST";
  z.url = cfg_.URL + "/connect/token";
  z.hlavicky = {{"Content-Type", "application/x-www-form-urlencoded"}};
  z.telo = KodujFormular(
      {{"client_id", cfg_.ClientID}, {"client_secret", cfg_.ClientSecret}, {"grant_type", "client_credentials"}});
  z.najviacBajtov = kOdpovedTokenu;
  auto o = http_->Posli(z);
  if (!o) return Zlyhanie(Obal("pripojenie na 3CX zlyhalo", o.error()));
  if (o->status != 200) {
    return Zlyhanie("prihlásenie do 3CX zlyhalo (HTTP {}): {} - skontrolujte Client ID a Secret", o->status,
                    orez(o->telo, 200));
  }
  auto precitane = CitajJSON(o->telo);
  const json j = precitane ? std::move(*precitane) : json();
  std::string token;
  std::int64_t zivotnost = 0;
  bool citatelne = j.is_object();
  if (citatelne) {
    if (auto t = j.find("access_token"); t != j.end() && !t->is_null()) {
      if (t->is_string())
        token = t->get<std::string>();
      else
        citatelne = false;
    }
    if (auto e = j.find("expires_in"); e != j.end() && !e->is_null()) {
      if (e->is_number_integer())
        zivotnost = e->get<std::int64_t>();
      else
        citatelne = false;
    }
  }
  if (!citatelne || token.empty()) return Zlyhanie("3CX nevrátilo prístupový token: {}", orez(o->telo, 200));
  if (zivotnost <= 0) zivotnost = kZivotnostTokenu;
  std::lock_guard zamok(mu_);
  token_ = std::move(token);
  tokenExp_ = m_.hodiny().PridajSekundy(zivotnost);
  return {};
}

void ThreeCXCollector::zabudniToken() {
  std::lock_guard zamok(mu_);
  token_.clear();
  tokenExp_ = Cas();
}

Vysledok<std::string> ThreeCXCollector::platnyToken() {
  {
    std::lock_guard z(mu_);
    if (!token_.empty() && tokenExp_.Unix() - m_.hodiny().Unix() > kRezervaTokenu) return token_;
  }
  if (auto r = obnovToken(); !r) return Zlyhanie(r.error());
  std::lock_guard z(mu_);
  return token_;
}

Hotovo ThreeCXCollector::xapiRaz(const std::string& metoda, const std::string& cesta,
                                 const nlohmann::ordered_json* telo, json* out, long* status) {
  *status = 0;
  auto token = platnyToken();
  if (!token) return Zlyhanie(token.error());
  HttpZiadost z;
  z.metoda = metoda;
  z.url = cfg_.URL + "/xapi/v1" + cesta;
  z.hlavicky = {{"Authorization", "Bearer " + *token}, {"Accept", "application/json"}};
  if (telo != nullptr) {
    z.hlavicky.emplace_back("Content-Type", "application/json");
    z.telo = telo->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  z.najviacBajtov = kOdpovedApi;
  auto o = http_->Posli(z);
  if (!o) return Zlyhanie(Obal("volanie 3CX zlyhalo", o.error()));
  *status = o->status;
  if (o->status < 200 || o->status > 299) {
    return Zlyhanie("3CX odmietlo {} {} (HTTP {}): {}", metoda, cesta, o->status, orez(o->telo, 300));
  }
  if (out != nullptr && !Orez(o->telo).empty()) {
    auto j = o->orezane ? Vysledok<json>(Zlyhanie("odpoveď je orezaná")) : CitajJSON(o->telo);
    if (!j) return Zlyhanie("3CX odpovedalo neočakávane na {}: {}", cesta, zrozumitelnaOdpoved(o->telo));
    *out = std::move(*j);
  }
  return {};
}

Hotovo ThreeCXCollector::xapi(const std::string& metoda, const std::string& cesta, const nlohmann::ordered_json* telo,
                              json* out, long* status) {
  long s = 0;
  auto r = xapiRaz(metoda, cesta, telo, out, &s);
  // Decided by the status: a body that merely mentions "HTTP 401" is no reason
  // to give up a token.
  if (!r && s == 401) {
    zabudniToken();
    r = xapiRaz(metoda, cesta, telo, out, &s);
  }
  if (status != nullptr) *status = s;
  return r;
}

Vysledok<std::vector<Call>> ThreeCXCollector::stiahni(const Cas& since, long* status) {
  *status = 0;
  auto token = platnyToken();
  if (!token) return Zlyhanie(token.error());
  const Cas po = m_.hodiny().PridajSekundy(3600);
  std::vector<Call> hovory;
  for (int skip = 0;; skip += kVelkostStrany3CX) {
    HttpZiadost z;
    z.url = cfg_.URL + CestaZaznamu(since, po, skip);
    z.hlavicky = {{"Authorization", "Bearer " + *token}};
    z.najviacBajtov = kOdpovedZaznamu;
    auto o = http_->Posli(z);
    if (!o) return Zlyhanie(Obal("načítanie hovorov z 3CX zlyhalo", o.error()));
    *status = o->status;
    if (o->status != 200) return Zlyhanie("3CX odmietlo požiadavku (HTTP {}): {}", o->status, orez(o->telo, 300));
    auto s = o->orezane ? Vysledok<StranaHovorov3CX>(Zlyhanie("odpoveď je príliš veľká"))
                        : CitajStranu3CX(o->telo, extMaxLen_, cfg_.TrunkNames);
    if (!s) return Zlyhanie("3CX odpovedalo neočakávane: {}", zrozumitelnaOdpoved(o->telo));
    hovory.insert(hovory.end(), std::make_move_iterator(s->hovory.begin()), std::make_move_iterator(s->hovory.end()));
    if (s->riadkov != static_cast<std::size_t>(kVelkostStrany3CX)) break;
    if (skip > kNajvacsiSkip3CX) {
      Loguj("3CX: zaznam hovorov od {} ma viac ako {} riadkov - nacitalo sa prvych {}, dalsie pridu pri dalsom zbere",
            FormatujLog(since), skip + kVelkostStrany3CX, skip + kVelkostStrany3CX);
      orezany_ = true;
      break;
    }
  }
  return hovory;
}

Vysledok<std::vector<Call>> ThreeCXCollector::Fetch(const Cas& since) {
  orezany_ = false;
  long status = 0;
  auto r = stiahni(since, &status);
  if (!r && status == 401) {
    zabudniToken();
    r = stiahni(since, &status);
  }
  return r;
}

Vysledok<std::shared_ptr<ThreeCXCollector>> NewThreeCXCollector(const Config& cfg, MoznostiThreeCX m) {
  ThreeCXConfig t = cfg.ThreeCX;
  if (Orez(t.URL).empty()) return Zlyhanie("nie je zadaná adresa 3CX (napr. https://ustredna.firma.sk:5001)");
  if (Orez(t.ClientID).empty() || t.ClientSecret.empty()) {
    return Zlyhanie("chýba Client ID alebo Secret (vytvoria sa v admin konzole 3CX)");
  }
  auto heslo = DecryptSecret(t.ClientSecret);
  if (!heslo) return Zlyhanie(Obal("heslo k API sa nepodarilo dešifrovať", heslo.error()));
  t.ClientSecret = std::move(*heslo);
  t.URL = normalizujAdresu3CX(t.URL);

  HttpKlient::Nastavenie n;
  n.limit = m.limit;
  n.overitCertifikat = !t.InsecureTLS;
  n.caSubor = m.caSubor;
  auto http = HttpKlient::Novy(n);
  if (!http) return Zlyhanie(http.error());
  auto k = std::make_shared<ThreeCXCollector>(t, cfg.ExtMaxLen, std::move(*http), std::move(m));
  if (auto r = k->obnovToken(); !r) return Zlyhanie(r.error());
  return k;
}

}  // namespace brevlin
