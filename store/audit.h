#pragma once
// The settings-change audit log: one row per settings change or blocking
// action, kept in the store's `audit` table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"

namespace brevlin {

class Spojenie;

struct AuditZaznam {
  std::int64_t ID = 0;
  Cas Kedy;  // a zero time is written as the current time
  std::string Kto;
  std::string IP;
  std::string Co;
  std::string Detail;
};

// JSON keys "id", "kedy" (RFC 3339 in the time's own offset), "kto", "ip",
// "co", "detail".
void to_json(nlohmann::json& j, const AuditZaznam& a);
void to_json(nlohmann::ordered_json& j, const AuditZaznam& a);

// The newest audit rows, as far as they could be read, and the error that
// stopped the reading.

// Creates the `audit` table and its index where missing.
[[nodiscard]] Hotovo PripravAudit(Spojenie& db);

}  // namespace brevlin
