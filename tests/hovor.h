#pragma once
// One call leg for tests, named by the fields a case is about:
//   Hovor({.uid = "a1", .ext = "100", .start = "2026-03-10T09:00:00+01:00", .cost = 0.5})
// Everything left out is an answered outgoing call of 60 billed seconds to
// "0903123456" on 2 March 2026 at 10:00 local time, without a price, name or
// trunk. Designated initialisers go in the order of the fields below.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/cas.h"
#include "pomocky.h"
#include "store/store.h"

namespace brevlin::test {

// A start time as a test writes it: RFC 3339 text (read into local time) or a
// time already made.
class Okamih {
public:
  Okamih(const char* rfc) : hodnota_(std::string(rfc)) {}
  Okamih(std::string rfc) : hodnota_(std::move(rfc)) {}
  Okamih(const Cas& cas) : hodnota_(cas) {}

  Cas Cas_() const {
    if (const auto* c = std::get_if<Cas>(&hodnota_)) return *c;
    return Kedy(std::get<std::string>(hodnota_));
  }

private:
  std::variant<std::string, Cas> hodnota_;
};

struct NovyHovor {
  std::int64_t id = 0;
  std::string uid;
  // Left out: the called number for an incoming leg, the caller otherwise
  // (an empty extension when that is left out too).
  std::optional<std::string> ext;
  Okamih start = "2026-03-02T10:00:00+01:00";
  std::int64_t billsec = 60;
  std::optional<std::int64_t> duration;  // left out: billsec + 5
  double cost = 0;
  std::string dst_name;
  std::string op;  // the network operator
  std::string trunk;
  std::string direction{kOdchadzajuci};
  std::string status{kPrijaty};
  bool sukromny = false;
  std::optional<std::string> src;  // left out: the extension
  std::string dst = "0903123456";
  std::string linked_id;
};

inline Call Hovor(const NovyHovor& n) {
  Call c;
  c.ID = n.id;
  c.UniqueID = n.uid;
  c.Direction = n.direction;
  if (n.ext) {
    c.Ext = *n.ext;
  } else if (n.direction == kPrichadzajuci) {
    c.Ext = n.dst;
  } else {
    c.Ext = n.src.value_or("");
  }
  c.Src = n.src.value_or(c.Ext);
  c.Dst = n.dst;
  c.Start = n.start.Cas_();
  c.BillSec = n.billsec;
  c.Duration = n.duration.value_or(n.billsec + 5);
  c.Status = n.status;
  c.Cost = n.cost;
  c.DstName = n.dst_name;
  c.Operator = n.op;
  c.Trunk = n.trunk;
  c.Sukromny = n.sukromny;
  c.LinkedID = n.linked_id;
  return c;
}

}  // namespace brevlin::test
