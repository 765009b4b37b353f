// Starting the program detached, and system programs run for their output.
#include "windows/procesy.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "windows/wine/pomocnik.h"

namespace brevlin::platforma {
namespace {

TEST(DetachedStart, RunsInTheGivenFolderWithoutConsoleAndWithEveryArgumentIntact) {
  CreateDirectoryW(L"C:\\brevlin oddelene", nullptr);
  const std::string subor = "C:\\brevlin oddelene\\stav.txt";
  DeleteFileA(subor.c_str());
  auto pid = SpustiOddelene(testy::Pomocnik("zapis_stav"), {subor, "a b", "c\"d", "e\\", ""}, "C:\\brevlin oddelene");
  ASSERT_TRUE(pid.has_value()) << pid.error().text();
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*pid));
  ASSERT_NE(h, nullptr);
  // The start does not wait; the test does, for the process itself.
  EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_TRUE(PotomokSkoncil(*pid));
  std::ifstream f(subor);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), "cwd=C:\\brevlin oddelene\nkonzola=nie\nvystup=znakovy\n[a b]\n[c\"d]\n[e\\]\n[]\n");
}

TEST(SystemProgram, GivesItsOutputAndExitCodeAndIsStoppedAtTheLimit) {
  auto v = SpustiPrikaz({"cmd", "/c", "echo vystup& exit 3"}, {}, std::chrono::seconds(60));
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(v->kod, 3);
  EXPECT_EQ(v->vystup, "vystup\r\n");
  auto dlho = SpustiPrikaz({testy::Pomocnik("cakaj")}, {}, std::chrono::milliseconds(1500));
  ASSERT_FALSE(dlho.has_value());
  EXPECT_NE(dlho.error().text().find("neskoncil"), std::string::npos) << dlho.error().text();
}

TEST(SystemProgram, EndsAtTheLimitWhenAProgramItStartedKeepsTheOutputOpen) {
  // The helper itself ends at once; the limit is what the read waits for.
  auto v = SpustiPrikaz({testy::Pomocnik("nechaj_vystup")}, {}, std::chrono::seconds(10));
  ASSERT_TRUE(v.has_value()) << v.error().text();
  EXPECT_EQ(v->kod, 0);
  ASSERT_EQ(v->vystup.rfind("potomok=", 0), 0u) << v->vystup;
  HANDLE potomok = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(v->vystup.substr(8)));
  ASSERT_NE(potomok, nullptr);
  TerminateProcess(potomok, 0);
  WaitForSingleObject(potomok, 60000);
  CloseHandle(potomok);
}

}  // namespace
}  // namespace brevlin::platforma
