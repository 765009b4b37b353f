#pragma once
// The contract between the collection loop and a PBX source. A collector
// delivers call records on request and names itself; the optional
// capabilities (closing, listing trunks or extensions, reporting a data
// outage, blocking an extension) are separate interfaces that a collector
// inherits as well and the loop finds with dynamic_cast.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/store.h"

namespace brevlin {

struct Config;

struct ExtNameRow;

// The longest a call can last. A PBX that sends a longer duration wrote a
// broken record (ten trillion seconds have been seen): a reader gives
// kPrilisDlheTrvanie for any reading beyond it, so that the sum of two
// readings cannot wrap, and the import stores the record with 0 seconds and
// a warning naming it.
inline constexpr std::int64_t kNajdlhsieTrvanie = 7 * 86400;
inline constexpr std::int64_t kPrilisDlheTrvanie = kNajdlhsieTrvanie + 1;

class Collector {
public:
  virtual ~Collector() = default;
  // Pull sources: the calls after `since`. Push sources ignore it and hand
  // over what arrived since the previous call.
  [[nodiscard]] virtual Vysledok<std::vector<Call>> Fetch(const Cas& since) = 0;
  // The display name for the log and the web interface.
  virtual std::string Name() const = 0;
  // Whether the last Fetch stopped at the source's row limit, so that more
  // records follow the newest one it delivered. Push sources hand over
  // everything they hold and never stop there.
  virtual bool PoslednyOrezany() const { return false; }
};

// Takes one batch of a fetch; an error ends the fetch with that error.
using PrijemDavky = std::function<Hotovo(std::vector<Call>&& davka)>;

// A pull source that hands over its calls in batches as it reads them, so
// that the import stores one batch while the next is read and never holds a
// whole fetch. The batches cover the same calls that Fetch(since) gives, in
// the same order, oldest first: a call of a later batch never starts in an
// earlier second than the newest call of an earlier one. PoslednyOrezany
// tells afterwards whether the fetch stopped at the row limit. A fetch that
// fails after some batches returns the error; what it delivered stays
// delivered.
class ZberPoDavkach {
public:
  virtual ~ZberPoDavkach() = default;
  [[nodiscard]] virtual Hotovo FetchPoDavkach(const Cas& since, const PrijemDavky& prijmi) = 0;
};

// A pull source that can read the newest records of a window first, so that
// a look at a long history (the wizard's detection) describes the PBX as it
// is used now rather than the oldest part of the window.
class ZberOdKonca {
public:
  virtual ~ZberOdKonca() = default;
  // The newest records strictly later than `since`, newest first, as many
  // as Fetch would read at most; PoslednyOrezany tells afterwards whether
  // older records of the window were left out.
  [[nodiscard]] virtual Vysledok<std::vector<Call>> FetchNajnovsie(const Cas& since) = 0;
};

// A source whose wait on the network a stop can cut short.
class PrerusitelnyZber {
public:
  virtual ~PrerusitelnyZber() = default;
  // Called from another task: a Fetch in progress ends at once with an
  // error, and so does every later one. Closing the collector is still the
  // owner's business.
  virtual void Prerus() = 0;
};

// Releases connections, listeners and tasks.
class zatvoritelny {
public:
  virtual ~zatvoritelny() = default;
  [[nodiscard]] virtual Hotovo Close() = 0;
};

// Per-trunk use of the calls since a time.
class TrunkLister {
public:
  virtual ~TrunkLister() = default;
  [[nodiscard]] virtual Vysledok<std::vector<TrunkStat>> ListTrunks(const Cas& since) = 0;
};

// The PBX's extensions with their names (only Ext and Name filled).
class KlapkyLister {
public:
  virtual ~KlapkyLister() = default;
  [[nodiscard]] virtual Vysledok<std::vector<ExtNameRow>> ListExtensions() = 0;
};

// The last window in which a push source had no connection.
struct Vypadok {
  Cas od;
  Cas do_;           // zero while the outage lasts
  bool bol = false;  // whether a start is recorded at all
};
class VypadokZberu {
public:
  virtual ~VypadokZberu() = default;
  virtual Vypadok PoslednyVypadok() = 0;
};

// An extension as the PBX knows it: its own numeric id and whether its
// outgoing calls are blocked now.
struct StavKlapkyPBX {
  int id = 0;
  bool zablokovana = false;
};
class BlokovacKlapiek {
public:
  virtual ~BlokovacKlapiek() = default;
  [[nodiscard]] virtual Hotovo NastavBlokovanie(int id, bool zablokovat) = 0;
  [[nodiscard]] virtual Vysledok<StavKlapkyPBX> StavKlapky(const std::string& ext) = 0;
};

// A source that the PBX pushes records to, queueing them between fetches.
// Before such a collector is closed the loop stops its reception and imports
// what is left in its queue, so that neither a reload nor the end of the
// program loses a queued call.
class PushKolektor {
public:
  virtual ~PushKolektor() = default;
  // Accepts no further records; the queue stays for the next Fetch.
  virtual void ZastavPrijem() = 0;
  // `zobud` is called, from the collector's own thread, when records arrive
  // in a queue the loop has emptied, so that the loop fetches them at once
  // and not at its next poll. Called by the loop once it holds the collector.
  virtual void NastavBudenie(std::function<void()> zobud) { (void)zobud; }
  // The loop's word on whether the store takes records: the error of the
  // insert that keeps calls back, none once they are stored. While the store
  // takes them a full queue holds the transport back; while it fails the
  // queue keeps its bound by dropping its oldest calls.
  virtual void UkladanieZlyhava(const std::optional<Chyba>& chyba) { (void)chyba; }
  // Whether this collector, as it runs, is what `novy` would build. A reload
  // with such settings keeps it with its connections and its listener: a
  // connection closed under the PBX loses the record it writes next, which
  // its own TCP stack has already acknowledged.
  virtual bool ZostavaPri(const Config& novy) const {
    (void)novy;
    return false;
  }
};

// Whether "pbx_type" names a kind that the PBX pushes its records to (SMDR,
// the 3CX CDR socket): such a source has no history to read again, and
// building it opens a listener or a connection that keeps records queued.
bool JePushUstredna(std::string_view pbxType);

// Closes the collector when it can be closed; the result is ignored.
void ZatvorKolektor(Collector* c);

// The error detail by which a collector asks for at least this pause before
// the next poll (a PBX that refuses too many logins in a row, say).
struct ChybaSPrestavkou {
  std::chrono::milliseconds Prestavka{0};

  // The error with the pause attached: its text is err's text and err is its
  // cause, so the pause survives further wrapping.
  static Chyba Nova(Chyba err, std::chrono::milliseconds prestavka);
};

// The pause after an error: the pause the error (or one of its causes) asks
// for when that is longer, else `pauza`.
std::chrono::milliseconds PrestavkaPoChybe(const Chyba& err, std::chrono::milliseconds pauza);

// A pause for a log line: "%d s" below a minute, else "%d min", cut toward zero.
std::string trvanieTextom(std::chrono::milliseconds d);

}  // namespace brevlin
