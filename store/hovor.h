#pragma once
// One call leg as the store keeps it and the PBX readers give it, and the
// stored words for its direction and for an answered call. Apart from the
// store, so that a reader of a PBX's records and the rating need nothing
// else of it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/cas.h"

namespace brevlin {

// The directions of a call leg and the status of an answered one, as stored.
inline constexpr std::string_view kPrichadzajuci = "in";
inline constexpr std::string_view kOdchadzajuci = "out";
inline constexpr std::string_view kInterny = "internal";
inline constexpr std::string_view kPrijaty = "ANSWERED";

// One call leg as stored and shown.
struct Call {
  std::int64_t ID = 0;
  std::string UniqueID;  // the collector's identifier, prefixed per PBX kind
  std::string Ext;       // the extension of the leg, empty when none
  std::string Src;
  std::string Dst;
  std::string Direction;      // "in", "out", "internal"
  Cas Start;                  // read back in local time
  std::int64_t Duration = 0;  // seconds, ringing included (a sum in grouped rows)
  std::int64_t BillSec = 0;   // seconds of conversation (a sum in grouped rows)
  std::string Status;         // "ANSWERED", "NO ANSWER", "BUSY", "FAILED" or as the PBX says
  double Cost = 0;            // a sum in grouped rows
  std::string DstName;
  std::string Operator;
  std::string Trunk;
  std::string ExtName;        // not stored; filled from the extension directory
  std::string LinkedID;       // shared by the legs of one call; empty when none
  std::int64_t Zaznamov = 0;  // legs the row stands for: 1, or the group's count
  std::string Zmazany;        // `deleted_at` as stored (UTC text), empty when not deleted
  std::string ZmazalKto;
  bool Sukromny = false;
  double Predaj = 0;    // not stored; resale price
  std::string Skupina;  // not stored; department
};

}  // namespace brevlin
