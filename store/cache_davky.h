#pragma once
// The page cache and the log's checkpoints of a connection while it writes
// one large batch of legs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "store/sqlite.h"

namespace brevlin {

// From this many legs a batch is written with the larger cache.
inline constexpr std::size_t kNohyVelkejDavky = 1000;
// The larger cache in KiB: every page that a batch of an import changes
// (the rows, six indexes, the totals) fits in it.
inline constexpr std::int64_t kCacheVelkejDavkyKiB = 16384;
// The pages the log may hold before a commit of a large batch copies them
// into the file (about 32 MB of log).
inline constexpr std::int64_t kStranLoguVelkejDavky = 8000;

// A batch of a long history changes more pages than the connection's cache
// holds: SQLite then writes changed pages out to the log before the commit
// and reads them back for the next leg; and every commit of such a batch
// outgrows the log's usual size, so that each one also copies the log into
// the file, with two more flushes of the disk. While a large batch is
// written the cache holds every page it changes and the log takes a few
// batches before it is copied; afterwards both are back to the
// connection's own settings, the cache gives the rest back (a program idle
// after an import keeps no more memory than before it), and the next
// commit copies the log. Every commit is still flushed to the disk.
class CacheDavky {
public:
  CacheDavky(Spojenie& db, std::size_t nohy) : db_(db) {
    if (nohy < kNohyVelkejDavky) return;
    cache_ = Nastav("cache_size", -kCacheVelkejDavkyKiB);
    log_ = Nastav("wal_autocheckpoint", kStranLoguVelkejDavky);
  }
  ~CacheDavky() {
    if (cache_) (void)db_.Skript("PRAGMA cache_size=" + std::to_string(*cache_));
    if (log_) (void)db_.Skript("PRAGMA wal_autocheckpoint=" + std::to_string(*log_));
  }
  CacheDavky(const CacheDavky&) = delete;
  CacheDavky& operator=(const CacheDavky&) = delete;

private:
  // The setting's value before, when it was raised to `hodnota` (a cache
  // size in KiB is negative).
  std::optional<std::int64_t> Nastav(const char* pragma, std::int64_t hodnota) {
    auto p = db_.Priprav(std::string("PRAGMA ") + pragma);
    if (!p) return std::nullopt;
    auto k = p->Krok();
    if (!k || !*k) return std::nullopt;
    const std::int64_t povodna = p->Cislo(0);
    // A setting already larger stays.
    if (hodnota < 0 ? (povodna < 0 && povodna <= hodnota) : povodna >= hodnota) return std::nullopt;
    if (!db_.Skript(std::string("PRAGMA ") + pragma + "=" + std::to_string(hodnota))) return std::nullopt;
    return povodna;
  }

  Spojenie& db_;
  std::optional<std::int64_t> cache_, log_;
};

}  // namespace brevlin
