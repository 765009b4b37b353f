// The watchdog task through schtasks (the tests' stand-in in the prefix's
// system folder, which keeps each task's command as it arrived).
#include "windows/planovac.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace brevlin::platforma {
namespace {

TEST(ScheduledTask, IsCreatedListedReplacedAndDeletedWithItsCommandIntact) {
  auto& p = PlanovacSystemu();
  const std::string meno = "Brevlin-strazca-test";
  (void)p.Zmaz(meno);
  EXPECT_FALSE(p.Vypis(meno).has_value());

  const std::vector<std::string> argv = {"C:\\Program Files\\Brevlin\\brevlin.exe", "-straz", "-config",
                                         "D:\\dáta\\config.json"};
  ASSERT_TRUE(p.Vytvor(meno, argv, 5).has_value());
  auto v = p.Vypis(meno);
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_NE(
      v->find("Task To Run: \"C:\\Program Files\\Brevlin\\brevlin.exe\" -straz -config \"D:\\dáta\\config.json\"\r\n"),
      std::string::npos)
      << *v;
  EXPECT_NE(v->find("Schedule Type: minute"), std::string::npos);
  EXPECT_NE(v->find("Every: 5"), std::string::npos);
  EXPECT_NE(v->find("Force: yes"), std::string::npos);

  ASSERT_TRUE(p.Vytvor(meno, {"C:\\B\\brevlin.exe", "-straz"}, 5).has_value());
  EXPECT_NE(p.Vypis(meno)->find("Task To Run: \"C:\\B\\brevlin.exe\" -straz\r\n"), std::string::npos);

  ASSERT_TRUE(p.Zmaz(meno).has_value());
  EXPECT_FALSE(p.Vypis(meno).has_value());
  auto znova = p.Zmaz(meno);
  ASSERT_FALSE(znova.has_value());
  EXPECT_NE(znova.error().text().find("cannot find"), std::string::npos) << znova.error().text();
}

TEST(ScheduledTask, ARefusalCarriesTheSchedulersOwnMessage) {
  auto r = PlanovacSystemu().Vytvor("odmietni", {"C:\\B\\brevlin.exe", "-straz"}, 5);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "schtasks skoncil s kodom 1: ERROR: Access is denied.");
}

}  // namespace
}  // namespace brevlin::platforma
