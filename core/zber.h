#pragma once
// The collection task: in every cycle it makes a collector when it has none,
// imports the new calls, lets the fraud guard evaluate its rules and waits
// for the next poll or a reload signal. A reload reads the configuration
// again and replaces the rating, the guard and the collector.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/collector.h"
#include "core/config.h"
#include "core/drzitel_zberu.h"
#include "core/import.h"
#include "core/prenastavenie.h"
#include "core/stav_cennikov.h"
#include "core/stav_pripojenia.h"
#include "core/sukromie_rozhranie.h"
#include "core/udalost.h"
#include "store/store.h"

namespace brevlin {

class ExtNameStore;

// Makes the collector of a configuration; a stop requested on the token ends
// its waits on the network (a collector that connects while it is made).
using TvorbaKolektora = std::function<Vysledok<std::shared_ptr<Collector>>(const Config&, std::stop_token)>;
// The per-trunk rating for a configuration, over the default price list read at start.
using TvorbaTarifikacie = std::function<Vysledok<std::shared_ptr<const Tarifikacia>>(const Config&)>;
using TvorbaStrazcu = std::function<std::shared_ptr<Strazca>(Store&, const Config&, std::shared_ptr<ExtNameStore>,
                                                             std::shared_ptr<const Tarifikacia>)>;

// What the collection task is given. The holder already carries the rating
// and the guard made at start; the task replaces them there.
struct ZdrojeZberu {
  Config cfg;           // a copy of the start-up configuration
  std::string cfgPath;  // read again on a reload
  Store* store = nullptr;
  std::shared_ptr<ExtNameStore> names;
  std::shared_ptr<StavPripojenia> stav;
  std::shared_ptr<StavCennikov> cenniky;  // none: the pages are not told
  std::shared_ptr<const TestLinkyPomoci> sukromie;
  std::shared_ptr<Prenastavenie> prenastavenie;
  std::shared_ptr<DrzitelZberu> drzitel;
  TvorbaKolektora NewCollector;
  TvorbaTarifikacie NewTrunkRating;   // none: a reload keeps the rating
  TvorbaStrazcu NovyStrazcaPodvodov;  // none: a reload keeps the guard
  // Given once the import has caught up: after the first cycle whose import
  // succeeded and whose fetch was not cut at the source's row limit.
  std::shared_ptr<Udalost> prvyCyklus;
  std::function<Cas()> hodiny;  // none: the real clock
  // The longest wait for a collector's last user (a web request in the
  // middle of an unblock) before the collector is closed all the same.
  std::chrono::milliseconds cakanieNaUvolnenie = std::chrono::seconds(90);
};

class ZberHovorov {
public:
  explicit ZberHovorov(ZdrojeZberu z);
  ~ZberHovorov();
  ZberHovorov(const ZberHovorov&) = delete;
  ZberHovorov& operator=(const ZberHovorov&) = delete;

  // One cycle without its wait; returns the pause before the next one.
  std::chrono::milliseconds Cyklus();
  // Waits the pause or until a reload signal, which it then carries out;
  // true when it did.
  bool Cakaj(std::chrono::milliseconds pauza, std::stop_token stop = {});
  void Prenacitaj();
  // Imports what a push collector still holds and closes the collector.
  void Zastav();
  // Cycles until a stop is requested, then Zastav. The stop request cuts
  // short a fetch that waits on the network.
  void Bez(std::stop_token stop);
  // Cuts short the current collector's wait on the network, and that of
  // every collector made later; called from another task.
  void Prerus();

  const Config& Konfiguracia() const { return cfg_; }
  // Calls ready to store that an insert error kept back.
  const std::vector<Call>& Nevlozene() const { return nevlozene_; }

private:
  Cas Teraz() const;
  std::chrono::milliseconds Pauza() const;
  // One import pass with its logging; true only when it succeeded and
  // delivered everything the source held (its fetch was not capped).
  bool Importuj(Collector& k, std::chrono::milliseconds& pauza);
  // Tells the web how far a capped import has come, and when it is through.
  void HlasDohananie(const PrebehImportu& p);
  void VyprazdniPush();
  void ZatvorKolektorZberu();

  ZdrojeZberu z_;
  Config cfg_;
  std::string poslednaChyba_;
  bool bezUlozenia_ = false;  // the last error was a store whose file is not where it belongs
  std::vector<Call> nevlozene_;
  // A catch-up with a long history in progress, as the web shows it.
  std::optional<StavPripojenia::Dohananie> dohana_;
  bool prvyHotovy_ = false;
  std::atomic<bool> prerusene_{false};
  // Requested by Prerus: reaches a collector while it is being made.
  std::stop_source zastavenie_;
};

}  // namespace brevlin
