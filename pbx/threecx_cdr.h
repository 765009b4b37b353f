#pragma once
// The 3CX CDR socket collector: the PBX writes one record per finished call
// to a TCP socket. Either this program dials the PBX (client, a self-hosted
// PBX in its passive setting) or the PBX connects to this program (server,
// typical of a hosted PBX reaching it through a forwarded port). Because the
// server faces the internet, it accepts only the PBX's addresses, holds a
// few connections at most, closes silent ones and bounds its queue. Like
// every push source it cannot fetch past calls.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/config.h"
#include "pbx/prenos/push_kolektor.h"
#include "pbx/threecx_cdr_citac.h"

namespace brevlin {

// The waits of the collector; tests make them short.
struct CasovanieCDR {
  std::chrono::milliseconds pauzaOd{5000};    // the first pause after a failed attempt
  std::chrono::milliseconds pauzaDo{60000};   // doubled up to this
  std::chrono::milliseconds obnovaPo{60000};  // an attempt longer than this starts again from pauzaOd
  std::chrono::milliseconds limitVytacania{15000};
  // A silent connection is kept; these find one whose PBX is gone.
  NastaveniePrijmu::KeepAlive keepAlive{};
  // How long the last reads wait for the PBX to close when reception stops.
  std::chrono::milliseconds dozvuk{1000};
  // The clock of the once-a-minute warnings and the address cache; none: the real one.
  std::function<std::chrono::steady_clock::time_point()> hodiny;
  // The present of the PBX clock check; none: the real one.
  std::function<Cas()> teraz;
};

class ThreeCXCDRCollector : public ZakladPushu {
public:
  static constexpr std::size_t maxFrontaCDR = maxFronta;

  ~ThreeCXCDRCollector() override;

  std::string Name() const override;

  // The settings with the mode normalised and the port resolved.
  const ThreeCXCDRConfig& Nastavenie() const { return cfg_; }
  // The same kind, the same resolved section and extension length.
  bool ZostavaPri(const Config& novy) const override;

private:
  friend Vysledok<std::unique_ptr<ThreeCXCDRCollector>> NewThreeCXCDRCollector(const Config&, CasovanieCDR);
  ThreeCXCDRCollector(ThreeCXCDRConfig cfg, int extMaxLen, std::unique_ptr<CitacCDR3CX> citac, CasovanieCDR casovanie);
  void Spusti();
  bool Server() const { return cfg_.Rezim == "server"; }

  bool Rozober(std::string_view riadok) override;
  void Pocuva(int port, const std::string& povolene) override;

  const ThreeCXCDRConfig cfg_;
  const int extMaxLen_;
  CasovanieCDR casovanie_;
  std::unique_ptr<CitacCDR3CX> citac_;
};

// The "threecx_cdr" section checked, its mode normalised and its port resolved.
[[nodiscard]] Vysledok<ThreeCXCDRConfig> PripravCDR3CX(const Config& cfg);

// Whether "pbx_type" names the 3CX CDR socket collector.
bool JeTypCDR3CX(std::string_view pbxType);

// Validates the "threecx_cdr" section, prepares the record reader, starts the
// connection task and returns; nothing touches the network before it returns.
[[nodiscard]] Vysledok<std::unique_ptr<ThreeCXCDRCollector>> NewThreeCXCDRCollector(const Config& cfg,
                                                                                    CasovanieCDR casovanie = {});

}  // namespace brevlin
