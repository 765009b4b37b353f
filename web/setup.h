#pragma once
// The setup wizard's server side: the routes behind their guards (this
// computer only, no foreign page, POST with JSON where asked, the wizard
// login), the status, the PBX kinds and the save, and the setup-mode server
// that start-up runs while the settings of the chosen PBX kind are
// incomplete. The same routes also live on the running web server.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/spustanie.h"
#include "web/server/brzda.h"
#include "web/server/http.h"
#include "web/server/server.h"
#include "web/web.h"

namespace brevlin {

class ExtNameStore;
class Prenastavenie;
class JednorazovySignal;

// Whether the wizard must run: the settings that the chosen kind
// ("pbx_type", compared exactly) cannot collect without are missing.
bool SetupPotrebny(const Config& cfg);

// A client on this computer: the host of the remote address (the whole
// address when it has no port) is a loopback address.
bool lokalnyPozadavok(const Poziadavka& r);

// Whether a Host header names this computer: "localhost", a loopback
// address or one of the computer's own names (any case, port left aside).
bool LokalnyHost(std::string_view hlavicka, const std::vector<std::string>& menaPocitaca);

// The translator of a request: the query parameter "jazyk" when not empty,
// else `zCfg`, either one made valid.
Prekladac jazykPoziadavky(const Poziadavka& r, std::string_view zCfg);

// The wizard's error answer: the status and {"chyba": text, "ok": false}.
void chyba(Odpoved& w, std::string_view sprava, int kod);

// The configuration as the file holds it now; `zoStartu` when it cannot be read.
Config aktualnyConfig(const std::string& cfgPath, const Config& zoStartu);

// What the wizard routes share: the registration's configuration and what
// the program around them gives.
struct KontextSprievodcu {
  std::string cfgPath;
  Config cfg;  // the configuration read at start: language, login, fallback
  // Closed by the first successful save in setup mode; none in the running program.
  std::shared_ptr<JednorazovySignal> hotovo;
  // The reload signal of the running program; none in setup mode.
  std::shared_ptr<Prenastavenie> zmena;
  // The running program's extension directory: the wizard's names go
  // through it, so that the editor keeps them. None: the files are used.
  std::shared_ptr<ExtNameStore> names;
  // The running web server's login in force: the wizard asks for it, and a
  // save that changes the web login sets it at once. None: the login of `cfg`.
  std::shared_ptr<PrihlasenieWebu> prihlasenie;
  BrzdaPrihlasenia* brzda = nullptr;                       // none: the process's brzdaWebu()
  HodinyBrzdy hodiny;                                      // none: the steady clock
  SluzbySpustania spustanie;                               // no record: the system's own
  std::function<std::vector<std::string>()> menaPocitaca;  // none: the computer's own names
};

// A wizard route's own work, given the translator of the request.
using HandlerSprievodcu = std::function<void(const Poziadavka&, Odpoved&, const Prekladac&)>;

// Registers one wizard route on `m` behind the guards; `lenPost` adds the
// method and content-type check. Every wizard route is added through it.
void PridajCestuSprievodcu(Smerovac& m, std::shared_ptr<const KontextSprievodcu> k, std::string cesta, bool lenPost,
                           HandlerSprievodcu h);

// Registers the wizard routes ("/setup", "/api/setup/...").
void registrujSetupCesty(Smerovac& m, std::shared_ptr<const KontextSprievodcu> k);
// The running web server's registration: no done signal, the reload signal.
void RegistrujSetup(Smerovac& m, KontextSprievodcu k);

// The handlers of the status and the save, for the route table above.
void SetupStav(const KontextSprievodcu& k, const Poziadavka& r, Odpoved& w, const Prekladac& p);
void SetupUlozit(const KontextSprievodcu& k, const Poziadavka& r, Odpoved& w, const Prekladac& p);

// A signal closed once: the first Zatvor closes it (true), later ones do nothing.
class JednorazovySignal {
public:
  bool Zatvor();
  bool Zatvoreny() const;
  // Waits until closed; false when a stop was requested first.
  bool Cakaj(std::stop_token stop);

private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool zatvoreny_ = false;
};

// What tests change in the setup-mode server.
struct MoznostiSetupu {
  CasyServera casy{std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(120),
                   std::chrono::seconds(120)};
  BrzdaPrihlasenia* brzda = nullptr;
  HodinyBrzdy hodiny;
  SluzbySpustania spustanie;
  std::function<std::vector<std::string>()> menaPocitaca;
  // Between the done signal and the shut-down, so that the save's answer
  // reaches the browser; none: 700 ms.
  std::function<void()> odkladKonca;
  // A layer in front of everything (tests give a client address from elsewhere).
  std::function<Handler(Handler)> predRoutami;
};

class SetupServer {
public:
  // Builds the routes and opens the listener on `listen` (plain HTTP).
  [[nodiscard]] static Vysledok<std::unique_ptr<SetupServer>> Otvor(const std::string& cfgPath, const Config& cfg,
                                                                    MoznostiSetupu m = {});
  ~SetupServer();
  std::uint16_t Port() const;
  // Serves until shut down after the first save (no error) or until serving fails.
  [[nodiscard]] Hotovo Obsluhuj();
  // Whether the done signal has been closed.
  bool Hotove() const;
  // Ends Obsluhuj without a save (no error); callable from any thread.
  void Zastav();

private:
  SetupServer() = default;
  struct Stav;
  std::unique_ptr<Stav> stav_;
};

// The setup-mode server until the first save: returns nothing on that
// normal end, the listener's error otherwise (an address in use, say).
// `pocuva` runs once the listener is open.
[[nodiscard]] Hotovo RunSetupWeb(const std::string& cfgPath, const Config& cfg,
                                 const std::function<void()>& pocuva = {});

}  // namespace brevlin
