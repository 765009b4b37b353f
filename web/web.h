#pragma once
// The web interface of the running program: RunWeb with its route table, the
// login wrapper, the pages and icons, and the helpers every web handler of
// the program shares (JSON answers, plain-text errors, the POST check, the
// acting user and the settings-change audit).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/spustanie.h"
#include "web/prihlasenie_webu.h"
#include "web/server/brzda.h"
#include "web/server/http.h"
#include "web/server/server.h"

namespace brevlin {

class Store;
class ExtNameStore;
class Sukromie;
class PredajNastavenie;
class DrzitelZberu;
class StavCennikov;
class StavPripojenia;
class Prenastavenie;
class StavPosty;
class TazkeCitania;

// What RunWeb is given: objects made at start that outlive the server.
// Each later feature adds its own member here.
struct WebObjekty {
  std::string cfgPath;
  Config cfg;
  Store* store = nullptr;  // none: the call routes are not served
  // The extension directory, the live privacy and resale settings; a
  // missing one means no names, no masking, no resale prices.
  std::shared_ptr<ExtNameStore> names;
  std::shared_ptr<Sukromie> sukromie;
  std::shared_ptr<PredajNastavenie> predaj;
  // The collection loop's current collector, rating and fraud guard: a
  // route takes them from here at every request, so that after a reload it
  // talks to the ones now in use.
  std::shared_ptr<DrzitelZberu> drzitel;
  // The state of the PBX connection and of the report mails.
  std::shared_ptr<StavPripojenia> stav;
  std::shared_ptr<StavPosty> posta;
  // The reload signal of the collection loop (a saved setup gives it).
  std::shared_ptr<Prenastavenie> prenastavenie;
  // The name of the default price list loaded at start ("" when none) and
  // which lists could not be read (none: nothing to tell).
  std::string cennik;
  std::shared_ptr<StavCennikov> cenniky;
};

// The one interface language of the web, read by every answer and changed
// only by the language switch.
class JazykWebu {
public:
  explicit JazykWebu(std::string_view kod) : kod_(PlatnyJazyk(kod)) {}
  std::string Kod() const;
  Prekladac Aktualny() const;
  void Nastav(std::string_view kod);

private:
  mutable std::shared_mutex mu_;
  std::string kod_;
};

using JazykFn = std::function<Prekladac()>;
using ObalFn = std::function<Handler(Handler)>;
using HodinyBrzdy = std::function<BrzdaPrihlasenia::Okamih()>;
using HodinyWebu = std::function<Cas()>;

// What every route family gets to register its routes.
struct KontextWebu {
  const WebObjekty& objekty;
  const Config& cfg;     // the start-up configuration, never reloaded
  ObalFn obal;           // the login wrapper (no login when admin_pass is empty)
  JazykFn jazyk;         // the translator of the current interface language
  JazykWebu& jazykWebu;  // for the language switch
  HodinyWebu teraz;      // the current time of the billing periods (tests fix it)
  ObalFn tazke;          // a few heavy reads at a time (inside the login wrapper)
  // The exports' own few places: an export holds its place while its bytes
  // wait on the client's network, so a slow download must not take a place
  // that the dashboard's answers need.
  ObalFn exporty;
  // The login in force (the wizard's save changes it); none: the one of `cfg`.
  std::shared_ptr<const PrihlasenieWebu> prihlasenie;
};

// What tests change: the server's deadlines, the brake and its clock.
struct MoznostiWebu {
  CasyServera casy;
  BrzdaPrihlasenia* brzda = nullptr;  // none: the process's brzdaWebu()
  HodinyBrzdy hodiny;                 // none: the steady clock
  HodinyWebu teraz;                   // none: the real time
  TazkeCitania* tazke = nullptr;      // none: the interface's own bound
  TazkeCitania* exporty = nullptr;    // the same for the exports
  SluzbySpustania spustanie;          // the wizard's autostart; no record: the system's own
};

class WebRozhranie {
public:
  // Registers the routes, logs the start warnings and opens the listener; a
  // listener that cannot be opened (a port in use) is the error.
  [[nodiscard]] static Vysledok<std::unique_ptr<WebRozhranie>> Otvor(const WebObjekty& o, MoznostiWebu m = {});
  ~WebRozhranie();

  std::uint16_t Port() const;
  // Logs where the interface runs, switches to HTTPS when both TLS files
  // are set (a file that cannot be loaded is the error), and serves until
  // serving fails or Zastav is called.
  [[nodiscard]] Hotovo Obsluhuj();
  void Zastav();

private:
  WebRozhranie() = default;
  struct Stav;
  std::unique_ptr<Stav> stav_;
};

// The web server of the running program: serves until serving fails.
[[nodiscard]] Hotovo RunWeb(const WebObjekty& o);

// Whether a Host header may reach the server that has no password: an IP
// address, "localhost", one of the computer's own names or the host of
// `listen` (any case, port left aside). Any other name may be one that a web
// page rebinds to this computer to read the interface from the browser.
bool PovolenyHost(std::string_view hlavicka, std::string_view listen, const std::vector<std::string>& menaPocitaca);

// Without a web password, refuses a request whose Host is not allowed (403,
// plain text); with one, `dalej` itself.
Handler SKontrolouHostu(const Config& cfg, JazykFn jazyk, Handler dalej);
// The same against the login in force at each request.
Handler SKontrolouHostu(std::shared_ptr<const PrihlasenieWebu> prihlasenie, std::string listen, JazykFn jazyk,
                        Handler dalej);

// The web login in front of `h`, on the brake shared by every login of the
// program; `kam` names what is logged into in the log lines, `odmietni`
// writes a refusal (429 or 401) with the text of the key. Unchanged `h`
// when no web password is set.
using OdmietnutiePrihlasenia = std::function<void(const Poziadavka&, Odpoved&, int status, std::string_view kluc)>;
Handler SPrihlasenim(const Config& cfg, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny, std::string kam,
                     OdmietnutiePrihlasenia odmietni, Handler h);
// The same against the login in force at each request: a request passes
// unasked while no password is set.
Handler SPrihlasenim(std::shared_ptr<const PrihlasenieWebu> prihlasenie, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny,
                     std::string kam, OdmietnutiePrihlasenia odmietni, Handler h);

// The login wrapper of the main interface.
Handler ObalPrihlasenim(const Config& cfg, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny, JazykFn jazyk, Handler h);
Handler ObalPrihlasenim(std::shared_ptr<const PrihlasenieWebu> prihlasenie, BrzdaPrihlasenia& brzda, HodinyBrzdy hodiny,
                        JazykFn jazyk, Handler h);

// The headers X-Brevlin (the data folder's instance mark) and
// X-Brevlin-Verzia, set before the handler runs.
Handler sOznacenimInstancie(const std::string& dataDir, Handler dalej);
Hlavicky HlavickyInstancie(const std::string& dataDir);

// The icons "/favicon.svg" and "/znacka.svg", served without login.
void RegistrujIkony(Smerovac& m);
// Whether the path is one of those icons.
bool JeIkona(std::string_view cesta);

// The start warnings for an interface reachable from the network.
std::vector<std::string> VarovaniaPristupu(const Config& cfg);

// Status 200, the value as JSON with "<", ">" and "&" in strings written as
// unicode escapes, and a line break.
void writeJSON(Odpoved& w, const nlohmann::json& v);
void writeJSON(Odpoved& w, const nlohmann::ordered_json& v);

// A plain-text error answer: the status and the text with a line break.
void ChybaText(Odpoved& w, int status, std::string_view text);

// An HTML page of the program: status 200, no cache, and never shown in a
// frame of another page (ZakazRamce).
void ZapisStranku(Odpoved& w, std::string_view obsah);
// Forbids every page, this program's own too, to frame the answer: a
// foreign page laid over it could make the user's clicks act on it.
// X-Frame-Options for older browsers and the policy's frame-ancestors,
// added to a Content-Security-Policy the answer already carries.
void ZakazRamce(Odpoved& w);

// True for a POST with a JSON body; otherwise answers 405 (with Allow) or
// 415 and returns false.
bool jePost(const Poziadavka& r, Odpoved& w, const Prekladac& p);

// The JSON body of a request, read up to the server's limit of 1 MiB; a
// body that cannot be decoded (or is over the limit) is answered 400.
std::optional<nlohmann::json> DekodujTelo(const Poziadavka& r, Odpoved& w, const Prekladac& p);

// The client's address without the port (IPv6 without brackets).
std::string adresaKlienta(const Poziadavka& r);

// The acting user of a request for audit rows and logs: the login name when
// a web password is set (only then has the login been checked), "?" when
// it is set but no name came, else "bez prihlásenia (<address>)".
std::string prihlasenyPouzivatel(const Poziadavka& r, const Config& cfg);
std::string prihlasenyPouzivatel(const Poziadavka& r, const PrihlasenieWebu& prihlasenie);
// By the login in force of the route family's context.
std::string prihlasenyPouzivatel(const Poziadavka& r, const KontextWebu& k);

// The most characters of a change's description in its audit row and log
// line; a longer one is cut there with a note of how much was left out.
inline constexpr std::size_t kNajviacZnakovAuditu = 2000;
std::string SkratenyPopisZmeny(std::string_view detail);

// Writes one settings-change audit row and its log line, the description
// cut to its bound; a row the store refuses is logged and never fails the
// request.
void zapisAudit(Store& store, const Poziadavka& r, const Config& cfg, std::string_view co, std::string_view detail);
// The same with the acting user by the login in force of the context.
void zapisAudit(Store& store, const Poziadavka& r, const KontextWebu& k, std::string_view co, std::string_view detail);

// The cross-site test of the routes that only a page of this server may call.
bool CudziPovod(const Poziadavka& r);

}  // namespace brevlin
