#include "core/i18n.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

TEST(Preklady, VstavaneJazykySaNacitaju) {
  ASSERT_TRUE(StavJazykov().has_value());
  EXPECT_EQ(T("sk", "lista.nespustil"), "Brevlin sa nespustil");
  EXPECT_EQ(T("en", "chyba.telo", "x"), "Malformed request: x");
  EXPECT_EQ(T("xx", "obec.ano"), "##áno##");
}

}  // namespace
}  // namespace brevlin
