#pragma once
// The 3CX V20 source: the call log through the PBX's configuration API
// ("/xapi/v1"), authorised by an API client's id and secret (the OAuth 2.0
// client-credentials grant), and the blocking of an extension's outgoing
// calls through one outbound rule of our own on the PBX.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/collector.h"
#include "core/config.h"
#include "pbx/prenos/http_klient.h"
#include "pbx/threecx_zaznamy.h"

namespace brevlin {

// What the tests and the benchmark may change; the program uses the defaults.
struct MoznostiThreeCX {
  std::chrono::milliseconds limit{60000};  // per request
  std::string caSubor;                     // certificates to trust instead of the system's
  std::function<Cas()> hodiny;             // null: the real clock
  // How long a block or an unblock waits for another one still talking to
  // the PBX before it gives up (a web request must answer in bounded time).
  std::chrono::milliseconds cakanieNaBlokovanie{30000};
};

// The call log is read in pages of this many rows, skipping at most this far.
inline constexpr int kVelkostStrany3CX = 1000;
inline constexpr int kNajvacsiSkip3CX = 200000;

// The name of the outbound rule that carries the blocked extensions.
inline constexpr const char* kMenoBlokovaciehoPravidla = "Brevlin - automaticke blokovanie (nemazat rucne)";

class ThreeCXCollector final : public Collector, public zatvoritelny, public BlokovacKlapiek {
public:
  ThreeCXCollector(const ThreeCXConfig& cfg, int extMaxLen, std::shared_ptr<HttpKlient> http, MoznostiThreeCX m);

  // The call log since `since`, oldest first (at most kNajvacsiSkip3CX /
  // 1000 + 1 pages); any error gives no calls at all. A 401 is answered by a
  // new token and one more download.
  [[nodiscard]] Vysledok<std::vector<Call>> Fetch(const Cas& since) override;
  std::string Name() const override { return "3CX V20 (XAPI)"; }
  // Whether the last Fetch stopped at its page cap with more to come.
  bool PoslednyOrezany() const override { return orezany_; }
  [[nodiscard]] Hotovo Close() override;

  // The PBX's id of an extension and whether its outgoing calls are
  // blocked (through our rule, or because the user is disabled).
  [[nodiscard]] Vysledok<StavKlapkyPBX> StavKlapky(const std::string& ext) override;
  // Puts the extension with that id into our outbound rule or takes it out.
  [[nodiscard]] Hotovo NastavBlokovanie(int id, bool zablokovat) override;

  // Gets a new access token (the constructor's step).
  [[nodiscard]] Hotovo obnovToken();
  void zabudniToken();

  // The authorised API request: `cesta` after "/xapi/v1", `telo` sent as
  // JSON when given, the reply read into `out` when given and not empty.
  // A 401 is answered by a new token and one repeat. `status` receives the
  // HTTP status of the last answer (0 when none came).
  [[nodiscard]] Hotovo xapi(const std::string& metoda, const std::string& cesta, const nlohmann::ordered_json* telo,
                            nlohmann::json* out, long* status = nullptr);

  const std::string& url() const { return cfg_.URL; }

private:
  [[nodiscard]] Vysledok<std::string> platnyToken();
  [[nodiscard]] Hotovo xapiRaz(const std::string& metoda, const std::string& cesta, const nlohmann::ordered_json* telo,
                               nlohmann::json* out, long* status);
  [[nodiscard]] Vysledok<std::vector<Call>> stiahni(const Cas& since, long* status);

  // The blocking rule's steps (threecx_blokovanie.cpp).
  [[nodiscard]] Vysledok<std::vector<Pravidlo3CX>> pravidla();
  [[nodiscard]] Vysledok<std::optional<Pravidlo3CX>> blokovaciePravidlo();
  [[nodiscard]] Vysledok<std::optional<int>> idZPeers(const std::string& ext);
  [[nodiscard]] Vysledok<std::string> cisloKlapky(int id);
  [[nodiscard]] Hotovo nastavRozsahy(std::int64_t id, const std::vector<DnRozsah3CX>& rozsahy);
  [[nodiscard]] Hotovo vytvorBlokovaciePravidlo(const std::string& ext);
  [[nodiscard]] Hotovo posunNaVrch(std::int64_t id);
  // Deletes a new rule that cannot serve; the error says why and whether
  // the deletion worked.
  [[nodiscard]] Hotovo zmazPravidloPoChybe(std::int64_t id, const Chyba& pricina);
  [[nodiscard]] Vysledok<StavKlapkyPBX> stavKlapky(const std::string& ext);
  [[nodiscard]] Hotovo nastavBlokovanie(int id, bool zablokovat);

  ThreeCXConfig cfg_;  // normalised address, the secret in readable form
  int extMaxLen_;
  std::shared_ptr<HttpKlient> http_;
  MoznostiThreeCX m_;
  std::atomic<bool> orezany_{false};

  std::mutex mu_;  // guards token_ and tokenExp_ only; never held during a request
  std::string token_;
  Cas tokenExp_;
};

// Checks the "threecx" section, decrypts the secret, normalises the
// address, makes the HTTP client and gets a token.
[[nodiscard]] Vysledok<std::shared_ptr<ThreeCXCollector>> NewThreeCXCollector(const Config& cfg,
                                                                              MoznostiThreeCX m = {});

}  // namespace brevlin
