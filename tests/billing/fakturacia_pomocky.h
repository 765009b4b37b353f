#pragma once
// Fixtures shared by the billing tests: calls (hovor.h) and an extension
// directory.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/extnames.h"
#include "hovor.h"
#include "pomocky.h"
#include "store/store.h"

namespace brevlin::test {

// An extension directory holding exactly these rows.
class Adresar {
public:
  explicit Adresar(const std::vector<ExtNameRow>& riadky)
      : names_(std::make_unique<ExtNameStore>(dir_ / "klapky.csv", dir_ / "skupiny.csv")) {
    Hotovo h = names_->Replace(riadky);
    EXPECT_TRUE(h) << h.error().text();
  }
  const ExtNameStore& operator*() const { return *names_; }

private:
  DocasnyPriecinok dir_;
  std::unique_ptr<ExtNameStore> names_;
};

}  // namespace brevlin::test
