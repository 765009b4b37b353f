#pragma once
// The Grandstream UCM source: call records through the PBX's CDR interface
// over HTTPS ("/cdrapi"). The PBX answers a request without credentials with
// a challenge, which is answered with Digest (MD5) or, when the PBX asks for
// it, Basic; no login state is kept, every request authenticates anew.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/collector.h"
#include "core/config.h"
#include "pbx/prenos/http_klient.h"

namespace brevlin {

// What the tests and the benchmark may change; the program uses the defaults.
struct MoznostiGrandstream {
  std::chrono::milliseconds limit{60000};  // per request
  std::string caSubor;                     // certificates to trust instead of the system's
  std::function<Cas()> hodiny;             // null: the real clock
};

// Records per page, and the last offset after which no further page is asked
// for (202 pages, 202,000 records per fetch).
inline constexpr int kVelkostStranyGrandstream = 1000;
inline constexpr int kPosledneOdsadenieGrandstream = 200000;

class GrandstreamCollector final : public Collector, public zatvoritelny {
public:
  // cfg with its defaults applied and the password readable.
  GrandstreamCollector(const GrandstreamConfig& cfg, int extMaxLen, std::shared_ptr<HttpKlient> http,
                       std::function<Cas()> hodiny);

  // The records since `since`, page by page; any error gives no calls at all.
  [[nodiscard]] Vysledok<std::vector<Call>> Fetch(const Cas& since) override;
  std::string Name() const override { return "Grandstream UCM (CDR API)"; }
  // Whether the last Fetch stopped after its last page with more to come.
  bool PoslednyOrezany() const override { return orezany_; }
  [[nodiscard]] Hotovo Close() override;

  // The address of one page.
  std::string adresaStrany(const Cas& since, const Cas& koniec, int offset) const;
  // One authenticated GET; the body of a 200 answer.
  [[nodiscard]] Vysledok<std::string> ziadaj(const std::string& adresa);

private:
  GrandstreamConfig cfg_;
  int extMaxLen_;
  std::shared_ptr<HttpKlient> http_;
  std::function<Cas()> hodiny_;
  std::atomic<bool> upozornenyBasic_{false};
  std::atomic<bool> orezany_{false};
};

// A time as the CDR interface reads it: "2006-01-02T15:04:05-07:00" in the
// zone the time carries, never "Z".
std::string CasGrandstream(const Cas& c);

// Checks and completes the "grandstream" section, decrypts the password and
// makes the HTTP client; the PBX is not contacted.
[[nodiscard]] Vysledok<std::shared_ptr<GrandstreamCollector>> NewGrandstreamCollector(const Config& cfg,
                                                                                      MoznostiGrandstream m = {});

}  // namespace brevlin
