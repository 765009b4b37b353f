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

#include "core/collector.h"
#include "core/config.h"
#include "pbx/push_stav.h"
#include "pbx/tcp_prijem.h"
#include "pbx/threecx_cdr_citac.h"

namespace brevlin {

// The waits of the collector; tests make them short.
struct CasovanieCDR {
  std::chrono::milliseconds pauzaOd{5000};    // the first pause after a failed attempt
  std::chrono::milliseconds pauzaDo{60000};   // doubled up to this
  std::chrono::milliseconds obnovaPo{60000};  // an attempt longer than this starts again from pauzaOd
  std::chrono::milliseconds limitVytacania{15000};
  std::chrono::milliseconds ticho{10 * 60 * 1000};  // server mode: a silent connection is closed
  // The clock of the once-a-minute warnings and the address cache; none: the real one.
  std::function<std::chrono::steady_clock::time_point()> hodiny;
  // The present of the PBX clock check; none: the real one.
  std::function<Cas()> teraz;
};

class ThreeCXCDRCollector : public Collector,
                            public zatvoritelny,
                            public VypadokZberu,
                            public PushKolektor,
                            private UdalostiPrijmu {
public:
  static constexpr std::size_t maxSpojeniCDR = 4;
  static constexpr std::size_t maxFrontaCDR = 50000;

  ~ThreeCXCDRCollector() override;

  [[nodiscard]] Vysledok<std::vector<Call>> Fetch(const Cas& since) override;
  std::string Name() const override;
  // Stops reception at once and waits for the transport; the queue stays.
  [[nodiscard]] Hotovo Close() override;
  Vypadok PoslednyVypadok() override;
  void ZastavPrijem() override;

  // The settings with the mode normalised and the port resolved.
  const ThreeCXCDRConfig& Nastavenie() const { return cfg_; }
  int PocetSpojeni() { return stav_.Otvorenych(); }

private:
  friend Vysledok<std::unique_ptr<ThreeCXCDRCollector>> NewThreeCXCDRCollector(const Config&, CasovanieCDR);
  ThreeCXCDRCollector(ThreeCXCDRConfig cfg, std::unique_ptr<CitacCDR3CX> citac, CasovanieCDR casovanie);
  void Spusti();
  bool Server() const { return cfg_.Rezim == "server"; }

  void Riadok(std::string_view riadok) override;
  void Otvorene(const std::string& adresa) override;
  void Zatvorene(const std::string& adresa, const std::optional<Chyba>& chyba) override;
  void ChybaPokusu(DruhChyby druh, const std::string& adresa, const Chyba& pricina) override;
  void Pocuva(int port, const std::string& povolene) override;
  void Odmietnute(const std::string& host, int pocet, const std::string& povolene) override;
  void NeprelozenyHost(const std::string& host, const Chyba& chyba) override;
  void NajstarsieZatvorene(const std::string& adresa, std::size_t max) override;
  void Mlcalo(const std::string& adresa, std::chrono::milliseconds limit) override;

  const ThreeCXCDRConfig cfg_;
  CasovanieCDR casovanie_;
  std::unique_ptr<CitacCDR3CX> citac_;
  StavPushu stav_;
  std::unique_ptr<PrijemRiadkov> prijem_;
};

// Validates the "threecx_cdr" section, prepares the record reader, starts the
// connection task and returns; nothing touches the network before it returns.
[[nodiscard]] Vysledok<std::unique_ptr<ThreeCXCDRCollector>> NewThreeCXCDRCollector(const Config& cfg,
                                                                                    CasovanieCDR casovanie = {});

}  // namespace brevlin
