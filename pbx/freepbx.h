#pragma once
// The FreePBX / plain Asterisk source: the call records are read straight
// from the `cdr` table of the PBX's MySQL (or MariaDB) database. Direction,
// extension and trunk come from the numbers and the Asterisk channel names of
// each record. The MariaDB client library stays inside freepbx.cpp and the
// client layer under it (pbx/prenos/mysql_klient.h).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/collector.h"
#include "core/config.h"
#include "pbx/prenos/mysql_limity.h"

namespace brevlin {

// The most rows one fetch reads; older rows come first, the rest follow in
// the next fetch, which starts from the newest call already delivered.
inline constexpr int kNajviacRiadkovCDR = 50000;
// The records handed to the import at a time: it stores one batch while the
// next is read. A batch ends where a calldate does, so it may run over by
// the rest of that second's records. Each batch is a commit of its own, and a commit costs the
// disk's flush: fewer, larger batches store a long history faster, at the
// cost of the memory of three batches held at once.
inline constexpr int kDavkaCDR = 10000;

// The device or trunk name inside an Asterisk channel name: the technology
// before the first "/" goes, then everything from the first ";", then a
// trailing "-" with a hexadecimal sequence number. "Local/..." and the empty
// name give nothing. "SIP/trunk1-0000002a" gives "trunk1".
std::string trunkFromChannel(std::string_view ch);
// The same when it is an extension number, else empty.
std::string extFromChannel(std::string_view ch, int extMaxLen);

// Direction, extension and trunk of one record.
struct RozborCDR {
  std::string direction;
  std::string ext;
  std::string trunk;
};
RozborCDR rozborCDR(std::string_view src, std::string_view dst, std::string_view channel, std::string_view dstchannel,
                    int extMaxLen);

// The moment of a record's local `calldate`. In the hour that the clocks
// repeat in autumn one local time stands for two moments; Asterisk's
// uniqueid begins with the Unix time at which the channel was made (after
// the system name and a dash when the PBX has one), and the reading nearer
// to it is taken.
Cas CasZaznamu(const Datum& calldate, std::string_view uniqueid);

// One row of `cdr` as read; `sequence` only when the table has that column.
struct RiadokCDR {
  Cas calldate;  // local time; zero for the zero date
  std::string src;
  std::string dst;
  std::int64_t duration = 0;
  std::int64_t billsec = 0;
  std::string disposition;
  std::string uniqueid;
  std::string channel;
  std::string dstchannel;
  std::string linkedid;
  std::optional<std::int64_t> sequence;
};
Call HovorZCDR(const RiadokCDR& r, int extMaxLen);

class FreePBXCollector final : public Collector,
                               public ZberPoDavkach,
                               public zatvoritelny,
                               public TrunkLister,
                               public ZberOdKonca,
                               public PrerusitelnyZber {
public:
  struct Stav;
  explicit FreePBXCollector(std::unique_ptr<Stav> s);
  ~FreePBXCollector() override;
  FreePBXCollector(const FreePBXCollector&) = delete;
  FreePBXCollector& operator=(const FreePBXCollector&) = delete;

  // The records strictly later than `since`, oldest first, at most
  // kNajviacRiadkovCDR of them.
  [[nodiscard]] Vysledok<std::vector<Call>> Fetch(const Cas& since) override;
  // The same records in batches of the collector's batch size.
  [[nodiscard]] Hotovo FetchPoDavkach(const Cas& since, const PrijemDavky& prijmi) override;
  // The newest kNajviacRiadkovCDR records after `since`, newest first.
  [[nodiscard]] Vysledok<std::vector<Call>> FetchNajnovsie(const Cas& since) override;
  std::string Name() const override;
  // Whether the last fetch read as many rows as one fetch may.
  bool PoslednyOrezany() const override;
  // Cuts the connection under a query in progress; from then on every fetch
  // fails at once.
  void Prerus() override;
  [[nodiscard]] Hotovo Close() override;
  // Per-trunk use of the calls that FetchNajnovsie(since) gives, most outgoing first.
  [[nodiscard]] Vysledok<std::vector<TrunkStat>> ListTrunks(const Cas& since) override;

private:
  // A fetch on the kept connection (one fresh one when it died), newest
  // rows first when `odKonca`.
  [[nodiscard]] Hotovo Citaj(const Cas& since, bool odKonca, const PrijemDavky& prijmi);
  [[nodiscard]] Vysledok<std::vector<Call>> Zozbieraj(const Cas& since, bool odKonca);

  std::unique_ptr<Stav> s_;
};

// Connects to the database of the "freepbx" section over TCP and pings it.
// The password is used as the section holds it (the caller decrypts it).
// `najviacRiadkov` is the row limit of one fetch, `davka` the records of
// one batch. A stop requested on `stop` ends every wait on the server at
// once, those of the connecting and the ping included, and later fetches too.
[[nodiscard]] Vysledok<std::shared_ptr<FreePBXCollector>> NewFreePBXCollector(const Config& cfg,
                                                                              CasoveLimityMySQL limity = {},
                                                                              int najviacRiadkov = kNajviacRiadkovCDR,
                                                                              int davka = kDavkaCDR,
                                                                              std::stop_token stop = {});

// The setup wizard's look at a CDR database before the settings are saved:
// how many records the `cdr` table holds, the oldest one, and the database
// server's own clock.
struct ProbaDatabazyCDR {
  std::int64_t pocet = 0;
  std::optional<Cas> najstarsi;   // MIN(calldate), local time; none for an empty table
  std::optional<Cas> casServera;  // NOW() read as local time; none when it could not be read
};
// At which step a probe failed: the client could not be prepared, the
// server could not be reached or refused us, or `cdr` could not be read.
enum class KrokProbyCDR { Priprava, Spojenie, Tabulka };
struct ChybaProbyCDR {
  KrokProbyCDR krok = KrokProbyCDR::Priprava;
};
// Connects over TCP to the section's database (port 0 meaning 3306, an
// empty name "asteriskcdrdb"; the password as the section holds it), pings
// it and reads the table and the clock; the connection is closed before it
// returns. Every error carries ChybaProbyCDR.
[[nodiscard]] Vysledok<ProbaDatabazyCDR> SkusDatabazuCDR(const FreePBXConfig& f, CasoveLimityMySQL limity);

}  // namespace brevlin
