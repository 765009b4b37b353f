#pragma once
// Fixtures shared by the billing tests: calls, an extension directory and
// the parsing of local times.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/cas.h"
#include "core/extnames.h"
#include "core/store.h"
#include "pomocky.h"

namespace brevlin::test {

struct NovyHovor {
  std::string ext;
  const char* start = "2026-03-02T10:00:00+01:00";
  std::int64_t billsec = 60;
  double cost = 0;
  std::string trunk;
  std::string direction = "out";
  std::string status = "ANSWERED";
  bool sukromny = false;
  std::string dst = "0903123456";
};

inline Call Hovor(const NovyHovor& n) {
  Call c;
  c.Ext = n.ext;
  c.Start = Kedy(n.start);
  c.Duration = n.billsec + 5;
  c.BillSec = n.billsec;
  c.Cost = n.cost;
  c.Trunk = n.trunk;
  c.Direction = n.direction;
  c.Status = n.status;
  c.Sukromny = n.sukromny;
  c.Dst = n.dst;
  c.Src = n.ext;
  return c;
}

// An extension directory holding exactly these rows.
class Adresar {
public:
  explicit Adresar(const std::vector<ExtNameRow>& riadky)
      : store_(std::make_unique<ExtNameStore>(dir_ / "klapky.csv", dir_ / "skupiny.csv")) {
    Hotovo h = store_->Replace(riadky);
    EXPECT_TRUE(h) << h.error().text();
  }
  const ExtNameStore& operator*() const { return *store_; }

private:
  DocasnyPriecinok dir_;
  std::unique_ptr<ExtNameStore> store_;
};

}  // namespace brevlin::test
