#pragma once
// What every push collector shares: it owns the TCP transport, answers each
// of its events, keeps the received calls in the bounded queue until the
// collection loop fetches them, writes the raw-line log and logs the
// transport's warnings under its own prefix. A collector adds only its
// settings, its texts, the transport's settings and the reading of one line.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/collector.h"
#include "core/rozpocet_logu.h"
#include "pbx/prenos/push_stav.h"
#include "pbx/prenos/tcp_prijem.h"

namespace brevlin {

// What a push collector says in its own words.
struct TextyPushu {
  std::string_view predpona;  // begins every log line, "SMDR: "
  // The error of a failed dial, with the dialled address and the cause.
  fmt::format_string<const std::string&, const Chyba&> vytacanie;
  // The error of a port that could not be opened, with the port and the cause.
  fmt::format_string<int, const Chyba&> pocuvanie;
  // The error of a failed accept, with the cause.
  fmt::format_string<const Chyba&> prijimanie;
  // Server mode logs each PBX connection and its end.
  bool hlasSpojenia = false;
};

// Where the lines no call could be read from go, and whether every received
// line goes there too.
struct SurovyLogPushu {
  std::string cesta;  // empty: nowhere
  bool vsetkyRiadky = false;
};

class ZakladPushu : public Collector,
                    public zatvoritelny,
                    public VypadokZberu,
                    public PushKolektor,
                    private UdalostiPrijmu {
public:
  static constexpr std::size_t maxSpojeni = 4;     // server mode: one more closes the one silent longest
  static constexpr std::size_t maxFronta = 50000;  // calls waiting for the fetch
  // Lines a minute, over all peers, about the connections they make (refused,
  // pushed out, opened, ended); the rest of the minute is summed in one line.
  static constexpr int hlaseniSpojeniZaMinutu = 30;

  // A collector stops the transport (ZastavPrijem) in its own destructor:
  // until it has stopped, the transport reads lines through Rozober.
  ~ZakladPushu() override;

  // The whole queue, once; the last connection error once, while nothing is
  // queued and no connection is open.
  [[nodiscard]] Vysledok<std::vector<Call>> Fetch(const Cas& since) override;
  // Stops reception at once and waits for the transport; the queue stays.
  [[nodiscard]] Hotovo Close() override;
  Vypadok PoslednyVypadok() override;
  void ZastavPrijem() override;
  void NastavBudenie(std::function<void()> zobud) override;
  void UkladanieZlyhava(const std::optional<Chyba>& chyba) override;
  int PocetSpojeni() { return stav_.Otvorenych(); }
  std::size_t VoFronte() { return stav_.VoFronte(); }

protected:
  // `hodiny`: the clock of the once-a-minute drop warning; none: the real one.
  ZakladPushu(TextyPushu texty, SurovyLogPushu surovyLog, StavPushu::Hodiny hodiny);
  // Starts the transport; its events arrive on its own thread from here on.
  void SpustiPrijem(NastaveniePrijmu n);
  // Queues a call read from a line; a queue full while the store fails drops
  // its oldest and says so at most once a minute.
  void Zarad(Call c);

private:
  // Reads one received line, its trailing blanks removed and never empty,
  // never a piece the peer cut off at its close (that goes to the raw-line log),
  // and queues what it gives through Zarad. False: no call could be read
  // from it, and it goes to the raw-line log.
  virtual bool Rozober(std::string_view riadok) = 0;

  // The transport's events; a collector that logs its listening overrides
  // Pocuva as well.
  void Riadok(std::string_view riadok) override;
  bool MaMiesto() override;
  void Nedokonceny(std::string_view kus) override;
  void Otvorene(const std::string& adresa) override;
  void Zatvorene(const std::string& adresa, const std::optional<Chyba>& chyba) override;
  void ChybaPokusu(DruhChyby druh, const std::string& adresa, const Chyba& pricina) override;
  void Odmietnute(const std::string& host, int pocet, const std::string& povolene) override;
  void NeprelozenyHost(const std::string& host, const Chyba& chyba) override;
  void NajstarsieZatvorene(const std::string& adresa, std::size_t max) override;
  void UkonceneZastavenim(const std::string& adresa, bool ustrednaZavrela) override;

  void HlasZahodene(const ZahodeneHovory& z);

  const TextyPushu texty_;
  const SurovyLogPushu surovyLog_;
  // Set before the transport starts, read only on its thread.
  bool server_ = false;
  int port_ = 0;
  // Whether a line about a connection of `host` goes to the log; the sum of
  // a minute over is written first.
  bool PustiZaPeera(std::string_view host);
  void HlasVynechane(const RozpocetLogu::Vynechane& v);
  std::chrono::steady_clock::time_point Teraz() const;
  // Connection lines per peer host in the current minute; only the
  // transport's thread touches them.
  struct HlaskyHosta {
    std::chrono::steady_clock::time_point od{};
    int zapisanych = 0;
    int potlacenych = 0;
  };
  // Whether a connection line of the peer goes to the log; `dodatok` then
  // says how many of its lines the minute before left out.
  bool PustiHlasku(const std::string& adresa, std::string& dodatok);
  std::unordered_map<std::string, HlaskyHosta> hlasky_;
  StavPushu::Hodiny hodiny_;
  RozpocetLogu hlasenia_{hlaseniSpojeniZaMinutu};

  StavPushu stav_;
  std::unique_ptr<PrijemRiadkov> prijem_;
};

}  // namespace brevlin
