#pragma once
// The report scheduler: once an hour it mails the allocation of the last
// closed period (the previous billing month, or with weekly reports the
// previous week) to the configured recipients with CSV attachments, and,
// when switched on, an alert when an extension has used 80 % and again when
// it has used 100 % of its monthly limit in the current billing period.
//
// Both go out once: the state table remembers what was sent, so a restart
// does not repeat a mail, and a failed send is tried again at the next pass.
// The scheduler also keeps the mail status that the web shows.

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "billing/csv_zostavy.h"
#include "billing/predaj.h"
#include "billing/stav_posty.h"
#include "core/config.h"
#include "core/extnames.h"
#include "core/udalost.h"
#include "store/store.h"

namespace brevlin {

// The attachment names the reports know, in the order they are offered.
inline const std::vector<std::string> ZnameZostavy = {"klapky", "skupiny", "sukromne", "hovory"};

// The configured report names, trimmed, empty ones skipped, that match no
// known name even ignoring letter case. (The report itself compares exactly,
// so "Klapky" is neither reported here nor attached.)
std::vector<std::string> Nezname(const std::vector<std::string>& zvolene);

// The closed period that is due at `teraz` and its marker ("m:" or "t:" and
// the first day as year-month-day); an empty marker when nothing is due.
struct ObdobieZostavy {
  Cas od;
  Cas po;  // exclusive
  std::string znacka;
};
ObdobieZostavy uzavreteObdobie(const Config& cfg, const Cas& teraz);

// What a report needs beside the configuration: the store, the extension
// directory and the masking of the call list (empty: none).
struct PodkladyZostavy {
  Store& store;
  const ExtNameStore& names;
  ZobrazenieHovorov sukromie;
  // Marks of reports and alerts sent in this run whose "sent" mark the store
  // refused: they count as sent, and their mark is written again at every pass.
  std::set<std::string>* odoslane = nullptr;
  // A stop requested on it abandons the mail in progress, which stays unsent.
  std::stop_token zastavenie = {};
};

// The detail of an error that says a report or alert went out but its
// "sent" mark could not be stored (the check has logged it already).
struct ZnackaNezapisana {};

// The allocation of [od, po) that a report and the limit alerts give: the
// calls grouped as they count them (deleted legs left out, the legs of an
// incoming call with one linked id as one call, outgoing legs each on its
// own), collected while the store reads them, so that no period is held.
[[nodiscard]] Vysledok<Rozuctovanie> RozuctovanieObdobia(Store& store, const Config& cfg, const ExtNameStore& names,
                                                         const Cas& od, const Cas& po);

// One report for [od, po), built and sent; the send's or the query's error.
// Its figures come from RozuctovanieObdobia; only the call list attachment
// reads the period's calls into a list.
[[nodiscard]] Hotovo PosliZostavu(const PodkladyZostavy& p, const Config& cfg, const Cas& od, const Cas& po);

// Sends the due report unless its marker is already stored as
// "posledna_zostava"; stores the marker after a successful send only. A
// marker that cannot be read sends nothing this pass (the error); one that
// cannot be written is kept in `odoslane` and is an error with the detail
// ZnackaNezapisana.
[[nodiscard]] Hotovo skontrolujZostavy(const PodkladyZostavy& p, const Config& cfg, const Cas& teraz);

// Sends the limit alerts of the current billing period that have not gone
// out yet, each remembered under its own state key once sent (or in
// `odoslane` while the store refuses the key). The texts of all failures,
// joined by "; ", are the error; a state key that cannot be read stops the
// pass before anything is sent.
[[nodiscard]] Hotovo skontrolujLimity(Store& store, const Config& cfg, const ExtNameStore& names, const Cas& teraz,
                                      std::set<std::string>* odoslane = nullptr, std::stop_token zastavenie = {});

// What the scheduler is given. The configuration is its own copy of the
// start-up one; only the resale settings are read live, at every pass.
struct ZdrojeZostav {
  Config cfg;
  Store* store = nullptr;
  std::shared_ptr<const ExtNameStore> names;
  std::shared_ptr<StavPosty> stav;
  std::shared_ptr<const PredajNastavenie> predaj;  // none: the resale settings of `cfg`
  ZobrazenieHovorov sukromie;                      // the report mailer's own masking
  // Given once the collection loop's import has caught up with the PBX; the
  // first pass waits for it. None: the first pass runs at once.
  std::shared_ptr<Udalost> prvyCyklus;
  std::function<Cas()> hodiny;  // none: the real clock
  std::chrono::milliseconds interval = std::chrono::hours(1);
};

class PlanovacZostav {
public:
  explicit PlanovacZostav(ZdrojeZostav z);

  // One pass: the report check (its result goes to the mail status and the
  // log), then the limit alerts when they are on. A stop requested on
  // `zastavenie` abandons a mail in progress: it is neither marked sent nor
  // reported as failed, and goes out at a later pass.
  void Priechod(std::stop_token zastavenie = {});
  // Waits for the first import cycle, then passes at once and after every
  // interval until a stop is requested, which never waits on a mail server.
  void Bez(std::stop_token stop);

private:
  Cas Teraz() const;

  ZdrojeZostav z_;
  std::set<std::string> odoslane_;  // sent, with the mark not yet stored
};

// Start-up's step for the reports: logs how they are set up and, when they
// are on and a mail server is set, starts the scheduler on a task of its
// own. Otherwise the task returned runs nothing.
std::jthread SpustiPlanovacZostav(ZdrojeZostav z);

}  // namespace brevlin
