#include "pbx/yeastar.h"

#include <set>

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/log.h"
#include "core/secret.h"
#include "pbx/prenos/odpovede.h"
#include "pbx/yeastar_zaznamy.h"

namespace brevlin {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Where a user with an older Yeastar (S-Series, another API) can ask for help.
constexpr const char* kKontaktPodpory = "podpora@brevlin.sk";

constexpr std::size_t kOdpovedPrihlasenia = kMiB;
constexpr std::size_t kOdpovedDat = 32 * kMiB;
constexpr std::int64_t kZivotnostTokenu = 1800;  // seconds, when the PBX does not say
constexpr std::int64_t kRezervaTokenu = 60;      // a token this close to its end is renewed
constexpr std::int64_t kKodLimitPrihlaseni = 60002;
// The PBX no longer knows the token (it restarted, or the login was revoked).
constexpr std::int64_t kKodNeplatnyToken = 10004;

// The loop makes a new collector after every failed cycle; each warning is
// written once per process and setting.
void UpozorniRaz(const std::string& kluc, const std::string& text) {
  static std::mutex mu;
  static std::set<std::string> napisane;
  {
    std::lock_guard z(mu);
    if (!napisane.insert(kluc).second) return;
  }
  Loguj("UPOZORNENIE: {}", text);
}

// A 3xx answer is never followed (a repeated login would take its secret
// along); its error names where the PBX points, without any query, because
// a PBX that wants HTTPS usually points to its own HTTPS address.
std::optional<Chyba> Presmerovanie(const HttpOdpoved& o) {
  if (o.status < 300 || o.status > 399) return std::nullopt;
  std::string ciel = o.Hlavicka("location");
  return Chyba(
      fmt::format("ústredňa presmerovala požiadavku (HTTP {}) na {} - skontrolujte v nastavení pripojenia adresu, port "
                  "a voľbu HTTPS",
                  o.status, ciel.empty() ? std::string("(bez cieľa)") : Citat(BezpecnaAdresa(ciel))));
}

// A PBX's error page or message may echo the request: the token (as sent
// and as escaped in the query) and the secret never reach a message.
std::string Zakry(std::string text, const std::string& tajne) {
  if (tajne.empty()) return text;
  for (const std::string& t : {tajne, EscapeDotazu(tajne)}) {
    for (auto k = text.find(t); k != std::string::npos; k = text.find(t, k + 3)) text.replace(k, t.size(), "***");
  }
  return text;
}

// An error after a repeat with a new token may still name the old one.
// Masked, it loses its causes, which may name it too.
Chyba BezStarehoTokenu(const Chyba& c, const std::string& stary) {
  std::string text = Zakry(c.text(), stary);
  if (text == c.text()) return c;
  return Chyba(std::move(text));
}

Chyba Neocakavane(const HttpOdpoved& o, const std::string& tajne) {
  return Chyba(fmt::format("ústredňa odpovedala neočakávane (HTTP {}): {}", o.status,
                           Zakry(zrozumitelnaOdpoved(o.telo), tajne)));
}

Chyba Obal(std::string_view uvod, const Chyba& pricina) {
  return Chyba::Obal(fmt::format("{}: {}", uvod, pricina.text()), pricina);
}

// A data reply cut at its bound is no reply to read; what it began with
// tells nothing (often only blanks), its size does.
std::optional<Chyba> PrilisVelka(const HttpOdpoved& o) {
  if (!o.orezane) return std::nullopt;
  return Chyba(fmt::format("ústredňa odpovedala neočakávane (HTTP {}): odpoveď je dlhšia ako {} MiB", o.status,
                           kOdpovedDat / kMiB));
}

// One request: a transport error wrapped in `uvod`, a redirect refused.
Vysledok<HttpOdpoved> Posli(HttpKlient& http, const HttpZiadost& z, std::string_view uvod) {
  auto o = http.Posli(z);
  if (!o) return Zlyhanie(Obal(uvod, o.error()));
  if (auto p = Presmerovanie(*o)) return Zlyhanie(*p);
  return o;
}

// The reply object when it reads and its "errcode" is 0; the refusal names
// `cesta` when one is given. `kod` receives the "errcode" of a reply that
// reads (0 otherwise).
Vysledok<OdpovedYeastar> Prijate(const HttpOdpoved& o, const std::string& token, std::string_view cesta,
                                 std::int64_t* kod = nullptr) {
  if (kod != nullptr) *kod = 0;
  auto r = CitajOdpovedYeastar(o.telo);
  if (!r) return Zlyhanie(Neocakavane(o, token));
  if (kod != nullptr) *kod = r->errcode;
  if (r->errcode != 0) {
    std::string kde = cesta.empty() ? std::string() : " " + std::string(cesta);
    return Zlyhanie("Yeastar odmietol požiadavku{}: {} (kód {})", kde, Zakry(r->errmsg, token), r->errcode);
  }
  return std::move(*r);
}

}  // namespace

YeastarCollector::YeastarCollector(const YeastarConfig& cfg, int extMaxLen, std::shared_ptr<HttpKlient> http,
                                   std::function<Cas()> hodiny)
    : cfg_(cfg), extMaxLen_(extMaxLen), http_(std::move(http)), hodiny_(std::move(hodiny)) {
  if (!hodiny_) hodiny_ = [] { return Cas::Teraz(); };
  int port = cfg_.Port == 0 ? 8088 : cfg_.Port;
  zaklad_ = fmt::format("{}://{}:{}/openapi/v1.0", cfg_.UseHTTPS ? "https" : "http", HostDoURL(cfg_.Host), port);
}

Hotovo YeastarCollector::Close() {
  http_->ZatvorNecinne();
  return {};
}

Hotovo YeastarCollector::obnovToken() {
  nlohmann::ordered_json prihlasenie;
  prihlasenie["password"] = cfg_.ClientSecret;
  prihlasenie["username"] = cfg_.ClientID;
  HttpZiadost z;
  z.metoda = "POST";
  z.url = zaklad_ + "/get_token";
  z.hlavicky = {{"Content-Type", "application/json"}};
  z.telo = prihlasenie.dump(-1, ' ', false, json::error_handler_t::replace);
  z.najviacBajtov = kOdpovedPrihlasenia;

  auto o = http_->Posli(z);
  if (!o) {
    std::string rada = vysvetliSpojenie(&o.error());
    if (!rada.empty()) return Zlyhanie(Obal("pripojenie na Yeastar zlyhalo", Chyba::Obal(rada, o.error())));
    return Zlyhanie(Obal("pripojenie na Yeastar zlyhalo", o.error()));
  }
  if (auto p = Presmerovanie(*o)) return Zlyhanie(Obal("prihlásenie do Yeastar zlyhalo", *p));
  auto r = CitajOdpovedYeastar(o->telo);
  if (!r) return Zlyhanie(Neocakavane(*o, cfg_.ClientSecret));
  if (r->errcode == kKodLimitPrihlaseni) {
    Chyba c(fmt::format(
        "Yeastar odmieta ďalšie prihlásenie do API: vyčerpaný limit súčasných prihlásení (kód {}). Stáva sa to po "
        "viacerých reštartoch krátko po sebe alebo keď ten istý API účet používa aj iný program. Staré prihlásenia "
        "vypršia samy do 30 minút a Brevlin sa pripojí; ak to trvá dlhšie, vytvorte pre Brevlin na ústredni vlastného "
        "API klienta",
        r->errcode));
    return Zlyhanie(ChybaSPrestavkou::Nova(std::move(c), 300s));
  }
  std::string token = textAleboCislo(r->telo.contains("access_token") ? &r->telo["access_token"] : nullptr);
  if (r->errcode != 0 || token.empty()) {
    return Zlyhanie(
        "prihlásenie do Yeastar zlyhalo: {} (kód {}) - skontrolujte Client ID, Client Secret a či je API povolené aj "
        "pre IP tohto počítača",
        Zakry(r->errmsg, cfg_.ClientSecret), r->errcode);
  }
  std::int64_t zivotnost = 0;
  if (auto it = r->telo.find("access_token_expire_time"); it != r->telo.end()) {
    std::string t(Orez(textAleboCislo(&*it)));
    try {
      std::size_t k = 0;
      zivotnost = std::stoll(t, &k);
      if (k != t.size()) zivotnost = 0;
    } catch (...) {
      zivotnost = 0;
    }
  }
  if (zivotnost <= 0) zivotnost = kZivotnostTokenu;
  std::lock_guard zamok(mu_);
  token_ = std::move(token);
  tokenExp_ = hodiny_().PridajSekundy(zivotnost);
  return {};
}

Vysledok<std::string> YeastarCollector::platnyToken() {
  {
    std::lock_guard z(mu_);
    if (!token_.empty() && tokenExp_.Unix() - hodiny_().Unix() > kRezervaTokenu) return token_;
  }
  if (auto r = obnovToken(); !r) return Zlyhanie(r.error());
  std::lock_guard z(mu_);
  return token_;
}

std::string YeastarCollector::zabudniToken() {
  std::lock_guard z(mu_);
  std::string stary = std::move(token_);
  token_.clear();
  tokenExp_ = Cas();
  return stary;
}

Vysledok<json> YeastarCollector::ziadaj(const std::string& cesta, std::map<std::string, std::string> q) {
  std::int64_t kod = 0;
  auto r = ziadajRaz(cesta, q, &kod);
  if (!r && kod == kKodNeplatnyToken) {
    // The PBX may name the refused token in its message; it stays a secret.
    std::string stary = zabudniToken();
    r = ziadajRaz(cesta, q, &kod);
    if (!r) return Zlyhanie(BezStarehoTokenu(r.error(), stary));
  }
  return r;
}

Vysledok<json> YeastarCollector::ziadajRaz(const std::string& cesta, std::map<std::string, std::string> q,
                                           std::int64_t* kod) {
  auto token = platnyToken();
  if (!token) return Zlyhanie(token.error());
  q["access_token"] = *token;
  HttpZiadost z;
  z.url = zaklad_ + cesta + "?" + KodujDotaz(q);
  z.najviacBajtov = kOdpovedDat;
  auto o = Posli(*http_, z, "spojenie s Yeastar zlyhalo");
  if (!o) return Zlyhanie(o.error());
  if (o->status == 404) {
    return Zlyhanie(
        "ústredňa nepozná rozhranie {}. Brevlin podporuje Yeastar P-Series (OpenAPI); staršie S-Series majú iné API - "
        "napíšte na {}",
        cesta, kKontaktPodpory);
  }
  if (auto p = PrilisVelka(*o)) return Zlyhanie(*p);
  auto r = Prijate(*o, *token, cesta, kod);
  if (!r) return Zlyhanie(r.error());
  return std::move(r->telo);
}

Hotovo YeastarCollector::posliJSON(const std::string& cesta, const nlohmann::ordered_json& telo) {
  std::int64_t kod = 0;
  auto r = posliJSONRaz(cesta, telo, &kod);
  if (!r && kod == kKodNeplatnyToken) {
    // The PBX may name the refused token in its message; it stays a secret.
    std::string stary = zabudniToken();
    r = posliJSONRaz(cesta, telo, &kod);
    if (!r) return Zlyhanie(BezStarehoTokenu(r.error(), stary));
  }
  return r;
}

Hotovo YeastarCollector::posliJSONRaz(const std::string& cesta, const nlohmann::ordered_json& telo, std::int64_t* kod) {
  auto token = platnyToken();
  if (!token) return Zlyhanie(token.error());
  HttpZiadost z;
  z.metoda = "POST";
  z.url = zaklad_ + cesta + "?access_token=" + EscapeDotazu(*token);
  z.hlavicky = {{"Content-Type", "application/json"}};
  z.telo = telo.dump(-1, ' ', false, json::error_handler_t::replace);
  z.najviacBajtov = kMiB;
  auto o = Posli(*http_, z, "spojenie s Yeastar zlyhalo");
  if (!o) return Zlyhanie(o.error());
  // The status names the answer in messages only: the PBX reports a refusal in "errcode".
  auto r = Prijate(*o, *token, cesta, kod);
  if (!r) return Zlyhanie(r.error());
  return {};
}

Vysledok<std::vector<Call>> YeastarCollector::Fetch(const Cas& since) {
  orezany_ = false;
  std::int64_t kod = 0;
  auto r = stiahni(since, &kod);
  // A PBX that restarted no longer knows its tokens; one new login a fetch,
  // so a PBX that refuses every token is not asked for logins in a loop.
  if (!r && kod == kKodNeplatnyToken) {
    // The PBX may name the refused token in its message; it stays a secret.
    std::string stary = zabudniToken();
    r = stiahni(since, &kod);
    if (!r) return Zlyhanie(BezStarehoTokenu(r.error(), stary));
  }
  return r;
}

Vysledok<std::vector<Call>> YeastarCollector::stiahni(const Cas& since, std::int64_t* kod) {
  *kod = 0;
  auto token = platnyToken();
  if (!token) return Zlyhanie(token.error());
  const std::int64_t koniec = hodiny_().Unix() + 3600;
  std::vector<Call> hovory;
  bool plnaStrana = false;
  for (int strana = 1; strana <= kNajviacStranCDR; ++strana) {
    std::map<std::string, std::string> q = {
        {"access_token", *token},
        {"end_time", std::to_string(koniec)},
        {"order_by", "asc"},
        {"page", std::to_string(strana)},
        {"page_size", std::to_string(kVelkostStranyCDR)},
        {"sort_by", "time"},
        {"start_time", std::to_string(since.Unix())},
    };
    HttpZiadost z;
    z.url = zaklad_ + "/cdr/search?" + KodujDotaz(q);
    z.najviacBajtov = kOdpovedDat;
    auto o = Posli(*http_, z, "načítanie hovorov z Yeastar zlyhalo");
    if (!o) return Zlyhanie(o.error());
    if (auto p = PrilisVelka(*o)) return Zlyhanie(*p);
    auto r = Prijate(*o, *token, "", kod);
    if (!r) return Zlyhanie(r.error());
    auto s = CitajStranuCDR(r->telo, extMaxLen_);
    if (!s) return Zlyhanie(Neocakavane(*o, *token));
    hovory.insert(hovory.end(), std::make_move_iterator(s->hovory.begin()), std::make_move_iterator(s->hovory.end()));
    plnaStrana = s->prvkov == static_cast<std::size_t>(kVelkostStranyCDR);
    if (!plnaStrana) break;
  }
  // The pages are asked for oldest first, so a last page that was full leaves
  // the rest after the newest record delivered.
  orezany_ = plnaStrana;
  return hovory;
}

Vysledok<std::shared_ptr<YeastarCollector>> NewYeastarCollector(const Config& cfg, MoznostiYeastar m) {
  YeastarConfig y = cfg.Yeastar;
  y.Host = std::string(Orez(y.Host));
  if (y.Host.empty()) return Zlyhanie("nie je zadaná adresa ústredne Yeastar");
  if (Orez(y.ClientID).empty() || y.ClientSecret.empty()) {
    return Zlyhanie("chýba Client ID alebo Client Secret (vytvoria sa v ústredni v časti Integrácie → API)");
  }
  auto heslo = DecryptSecret(y.ClientSecret);
  if (!heslo) return Zlyhanie(Obal("heslo k API sa nepodarilo dešifrovať", heslo.error()));
  y.ClientSecret = std::move(*heslo);

  const int port = y.Port == 0 ? 8088 : y.Port;
  const std::string adresa = fmt::format("{}:{}", HostDoURL(y.Host), port);
  if (!y.UseHTTPS && !JeLoopback(y.Host)) {
    UpozorniRaz(
        "http|" + adresa,
        fmt::format("Yeastar: Client Secret ide na {} nesifrovane (HTTP) - ak to ustredna dovoli, zapnite HTTPS "
                    "(use_https)",
                    adresa));
  }
  if (y.UseHTTPS && y.InsecureTLS) {
    UpozorniRaz("tls|" + adresa, fmt::format("Yeastar: certifikat ustredne {} sa neoveruje (insecure_tls) - spojenie "
                                             "moze prevziat ktokolvek v sieti medzi Brevlinom a ustrednou",
                                             adresa));
  }

  HttpKlient::Nastavenie n;
  n.limit = m.limit;
  n.overitCertifikat = !y.InsecureTLS;
  n.caSubor = m.caSubor;
  auto http = HttpKlient::Novy(n);
  if (!http) return Zlyhanie(http.error());
  auto k = std::make_shared<YeastarCollector>(y, cfg.ExtMaxLen, std::move(*http), std::move(m.hodiny));
  if (auto r = k->obnovToken(); !r) return Zlyhanie(r.error());
  return k;
}

}  // namespace brevlin
