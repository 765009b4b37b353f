#include "windows/pamat.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brevlin::platforma {
namespace {

TEST(FreedMemory, GoesBackToTheSystemAfterAHeavyAnswer) {
  NastavPridelovaniePamate();
  {
    std::vector<std::unique_ptr<char[]>> bloky;
    for (int i = 0; i < 20000; ++i) bloky.push_back(std::make_unique<char[]>(1000));
  }
  EXPECT_TRUE(VratUvolnenuPamat());
}

}  // namespace
}  // namespace brevlin::platforma
