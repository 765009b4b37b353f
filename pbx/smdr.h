#pragma once
// The SMDR collector: a PBX prints one line per finished call on a TCP port;
// each readable line becomes a call, queued until the collection loop fetches
// the queue. The lines come either from a connection this program dials
// (client) or from the PBX connecting to it (server). Such a PBX cannot hand
// over past calls: only what arrives while the program runs is collected.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/config.h"
#include "pbx/prenos/push_kolektor.h"
#include "pbx/smdr_citace.h"

namespace brevlin {

// The waits of the collector; tests make them short.
struct CasovanieSMDR {
  std::chrono::milliseconds pauza{15000};             // after an attempt ends
  std::chrono::milliseconds limitVytacania{15000};    // for one dial
  std::chrono::milliseconds limitPrihlasenia{15000};  // from the dial to the PBX's password prompt
  // How long the last reads wait for the PBX to close when reception stops.
  std::chrono::milliseconds dozvuk{1000};
  // The clock of the once-a-minute warnings; none: the real one.
  std::function<std::chrono::steady_clock::time_point()> hodiny;
};

// The "smdr" section checked and resolved (the profile's pattern, layout,
// mode and port filled in) with the line reader it gives, nothing started.
struct PripravaSMDR {
  SMDRConfig cfg;
  std::string nazov;
  CitacSMDR citac;
  // The login a client sends, its password decrypted; none when the PBX asks for none.
  std::optional<PrihlasenieKlienta> prihlasenie;
  int extMaxLen = 0;
};

class SMDRCollector : public ZakladPushu {
public:
  static constexpr std::size_t maxFrontaSMDR = maxFronta;
  static constexpr std::size_t maxOznamovSMDR = 1000;

  ~SMDRCollector() override;

  std::string Name() const override { return nazov_; }

  // The settings after the profile's defaults were applied.
  const SMDRConfig& Nastavenie() const { return cfg_; }
  // The same kind, the same resolved section, login and extension length.
  bool ZostavaPri(const Config& novy) const override;

private:
  friend Vysledok<std::unique_ptr<SMDRCollector>> NewSMDRCollector(const Config&, CasovanieSMDR);
  SMDRCollector(PripravaSMDR p, CasovanieSMDR casovanie);
  void Spusti();

  bool Rozober(std::string_view riadok) override;
  void Pocuva(int port, const std::string& povolene) override;
  void Hlas(const OznamCitaca& o);

  const SMDRConfig cfg_;
  const std::string nazov_;
  CasovanieSMDR casovanie_;
  const std::optional<PrihlasenieKlienta> prihlasenie_;
  const int extMaxLen_;

  // Only the transport's thread touches the reader and the notice set.
  CitacSMDR citac_;
  std::unordered_set<std::string> oznamene_;
  bool upozornenieHlasene_ = false;
};

[[nodiscard]] Vysledok<PripravaSMDR> PripravSMDR(const Config& cfg);

// Whether "pbx_type" names the SMDR collector (its model names choose nothing).
bool JeTypSMDR(std::string_view pbxType);

// Whether these settings log in to the PBX: a client of a profile whose
// SMDR port asks for a login (Panasonic).
bool SMDRSaPrihlasuje(const SMDRConfig& s);

// Validates and resolves the "smdr" section, starts the connection task and
// returns; nothing touches the network before it returns.
[[nodiscard]] Vysledok<std::unique_ptr<SMDRCollector>> NewSMDRCollector(const Config& cfg,
                                                                        CasovanieSMDR casovanie = {});

}  // namespace brevlin
