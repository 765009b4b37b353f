// Command lines as the system splits them back: CommandLineToArgvW is the
// reader of the Run value, of the scheduled task's command and of every
// started program's arguments.
#include "windows/prikazovy_riadok.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "windows/pomocky_windows.h"

namespace brevlin::platforma {
namespace {

std::vector<std::string> Rozdel(const std::string& riadok) {
  int n = 0;
  wchar_t** a = CommandLineToArgvW(Siroky(riadok).c_str(), &n);
  std::vector<std::string> o;
  for (int i = 0; a != nullptr && i < n; ++i) o.push_back(Uzky(a[i]));
  if (a != nullptr) LocalFree(a);
  return o;
}

TEST(WindowsCommandLine, SplitsBackIntoTheSameArgumentsByTheSystemsRules) {
  const std::vector<std::vector<std::string>> pripady = {
      {"C:\\Program Files\\Brevlin\\brevlin.exe", "-workdir", "C:\\Program Files\\Brevlin"},
      {"C:\\B\\brevlin.exe", "-straz", "-config", "D:\\dáta s medzerou\\config.json"},
      {"C:\\B\\brevlin.exe", "-workdir", "C:\\"},
      {"C:\\B\\brevlin.exe", "-x", "a\\\\b\\", "\"", "a\\\"b", "", "koniec\\\\"},
      {"C:\\B\\brevlin.exe", "/tr", "\"C:\\B\\brevlin.exe\" -straz -config \"C:\\x y\\config.json\""},
  };
  for (const auto& p : pripady) {
    auto r = RiadokWindows(p);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(Rozdel(*r), p) << *r;
  }
}

}  // namespace
}  // namespace brevlin::platforma
