#include "base/tvar_tz.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

TEST(TvarTZ, OnlyTheRuntimesOwnFormCounts) {
  struct Pripad {
    const char* tz;
    bool cita;
  } pripady[] = {
      {"CET-1CEST", true},
      {"EST5EDT", true},
      {"UTC0", true},
      {"GMT+0", true},
      {"CET-1", true},
      {"IST-5:30", true},
      {"XYZ-10:30:15ABC", true},
      {"Europe/Bratislava", false},
      {"UTC", false},  // no offset
      {"CET", false},
      {"", false},
      {"CE-1", false},  // two letters
      {"CET-123", false},
      {"CET-1:3", false},
      {"CET-1CE", false},
      {"CET-1CEST,M3.5.0,M10.5.0/3", false},  // rules it would not read
      {":Europe/Bratislava", false},
      {"CET-1 ", false},
  };
  for (const auto& p : pripady) EXPECT_EQ(TZVTvareRuntimu(p.tz), p.cita) << p.tz;
}

}  // namespace
}  // namespace brevlin
