#pragma once
// The Yeastar P-Series source: call records, trunks and extensions through
// the PBX's open API (REST, version 1.0), and the PBX's own switch that
// forbids an extension's outgoing calls. The API wants a login token in the
// query of every request; the token is reused while more than a minute of
// its life remains and renewed on demand.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/collector.h"
#include "core/config.h"
#include "core/extnames.h"
#include "pbx/prenos/http_klient.h"
#include "pbx/yeastar_zaznamy.h"

namespace brevlin {

// What the tests and the benchmark may change; the program uses the defaults.
struct MoznostiYeastar {
  std::chrono::milliseconds limit{30000};  // per request
  std::string caSubor;                     // certificates to trust instead of the system's
  std::function<Cas()> hodiny;             // null: the real clock
};

// The most pages one fetch reads (1000 records each).
inline constexpr int kNajviacStranCDR = 100;
inline constexpr int kVelkostStranyCDR = 1000;

class YeastarCollector final : public Collector,
                               public zatvoritelny,
                               public TrunkLister,
                               public KlapkyLister,
                               public BlokovacKlapiek {
public:
  YeastarCollector(const YeastarConfig& cfg, int extMaxLen, std::shared_ptr<HttpKlient> http,
                   std::function<Cas()> hodiny);

  // The records since `since`, up to kNajviacStranCDR pages; any error gives
  // no calls at all. A token the PBX no longer knows (errcode 10004) is
  // answered by a new login and one more download.
  [[nodiscard]] Vysledok<std::vector<Call>> Fetch(const Cas& since) override;
  std::string Name() const override { return "Yeastar P-Series (API)"; }
  // Whether the last Fetch read all kNajviacStranCDR pages full.
  bool PoslednyOrezany() const override { return orezany_; }
  [[nodiscard]] Hotovo Close() override;

  // The PBX's trunks (first page of its list) with their use since a time,
  // most outgoing calls first.
  [[nodiscard]] Vysledok<std::vector<TrunkStat>> ListTrunks(const Cas& since) override;
  // The PBX's extensions with their names.
  [[nodiscard]] Vysledok<std::vector<ExtNameRow>> ListExtensions() override;
  // Blocks or unblocks the outgoing calls of the extension with the PBX's id.
  [[nodiscard]] Hotovo NastavBlokovanie(int id, bool zablokovat) override;
  // The PBX's id of an extension and whether its outgoing calls are blocked.
  [[nodiscard]] Vysledok<StavKlapkyPBX> StavKlapky(const std::string& ext) override;

  // Logs in and keeps the token (the constructor's step).
  [[nodiscard]] Hotovo obnovToken();

  // The base address, "scheme://host:port/openapi/v1.0".
  const std::string& zaklad() const { return zaklad_; }

private:
  [[nodiscard]] Vysledok<std::string> platnyToken();
  // Clears the token; the result is the one forgotten.
  std::string zabudniToken();
  // An authorised GET; the result is the reply object. A token the PBX no
  // longer knows is answered by a new login and one repeat.
  [[nodiscard]] Vysledok<nlohmann::json> ziadaj(const std::string& cesta, std::map<std::string, std::string> q = {});
  [[nodiscard]] Vysledok<nlohmann::json> ziadajRaz(const std::string& cesta, std::map<std::string, std::string> q,
                                                   std::int64_t* kod);
  // An authorised POST with a JSON body, repeated as ziadaj is.
  [[nodiscard]] Hotovo posliJSON(const std::string& cesta, const nlohmann::ordered_json& telo);
  [[nodiscard]] Hotovo posliJSONRaz(const std::string& cesta, const nlohmann::ordered_json& telo, std::int64_t* kod);
  // One download of the records; `kod` receives the "errcode" of a refusal.
  [[nodiscard]] Vysledok<std::vector<Call>> stiahni(const Cas& since, std::int64_t* kod);
  [[nodiscard]] Vysledok<int> idKlapky(const std::string& ext);
  // One page of the extension list; the ids are read when `sId`.
  [[nodiscard]] Vysledok<std::vector<KlapkaYeastar>> stranaKlapiek(int strana, bool sId);

  YeastarConfig cfg_;  // the secret in readable form
  int extMaxLen_;
  std::shared_ptr<HttpKlient> http_;
  std::function<Cas()> hodiny_;
  std::string zaklad_;
  std::atomic<bool> orezany_{false};

  std::mutex mu_;  // guards token_ and tokenExp_ only; never held during a request
  std::string token_;
  Cas tokenExp_;
};

// Checks the "yeastar" section, decrypts the secret, makes the HTTP client
// and logs in.
[[nodiscard]] Vysledok<std::shared_ptr<YeastarCollector>> NewYeastarCollector(const Config& cfg,
                                                                              MoznostiYeastar m = {});

}  // namespace brevlin
