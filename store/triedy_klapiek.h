#pragma once
// How the extension directory sorts an extension for the kept totals of the
// call list: its department and whether it is hidden from detailed lists.
// The store keeps per-hour totals for each department's visible extensions
// and for the visible extensions as a whole, so the totals of the default
// list (hidden extensions left out) and of a department cost as much as the
// page, not as much as the month.

#include <map>
#include <string>

namespace brevlin {

struct TriedaKlapky {
  std::string skupina;  // empty: no department
  bool skryta = false;
  bool operator==(const TriedaKlapky&) const = default;
};

// Extension -> its class; extensions of no department that are not hidden
// need no entry.
using TriedyKlapiek = std::map<std::string, TriedaKlapky>;

}  // namespace brevlin
