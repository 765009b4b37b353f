// Windows command lines: the Run value and the scheduled task's command keep
// the form earlier versions wrote, and any argument survives the system's
// splitting rules (checked under Wine against the system itself).
#include "windows/prikazovy_riadok.h"

#include <gtest/gtest.h>

namespace brevlin::platforma {
namespace {

TEST(WindowsCommandLine, KeepsTheFormerRunValueForPathsWithoutATrailingBackslash) {
  struct Pripad {
    std::vector<std::string> argv;
    std::string riadok;
  } pripady[] = {
      {{"C:\\Brevlin\\brevlin.exe", "-workdir", "C:\\Brevlin"},
       "\"C:\\Brevlin\\brevlin.exe\" -workdir \"C:\\Brevlin\""},
      {{"C:\\Program Files\\Brevlin\\brevlin.exe", "-workdir", "C:\\Program Files\\Brevlin", "-config",
        "D:\\dáta\\config.json"},
       "\"C:\\Program Files\\Brevlin\\brevlin.exe\" -workdir \"C:\\Program Files\\Brevlin\" -config "
       "\"D:\\dáta\\config.json\""},
      {{"C:\\B\\brevlin.exe", "-straz"}, "\"C:\\B\\brevlin.exe\" -straz"},
  };
  for (const auto& p : pripady) EXPECT_EQ(*RiadokWindows(p.argv), p.riadok);
}

TEST(WindowsCommandLine, EscapesQuotesAndBackslashesThatWouldEndAValue) {
  struct Pripad {
    std::string arg, zapis;
  } pripady[] = {
      {"C:\\", "\"C:\\\\\""},  // a trailing backslash would escape the closing quote
      {"a\"b", "\"a\\\"b\""}, {"a\\\"b", "\"a\\\\\\\"b\""}, {"a\\b", "\"a\\b\""},  // backslashes elsewhere stay single
      {"", "\"\""},           {"-x y", "\"-x y\""},  // a blank makes a value of a switch-like text
      {"/f", "/f"},
  };
  for (const auto& p : pripady) EXPECT_EQ(ArgumentWindows(p.arg), p.zapis) << p.arg;
}

TEST(WindowsCommandLine, RefusesWhatNoCommandLineCanCarry) {
  for (const std::vector<std::string>& argv :
       std::vector<std::vector<std::string>>{{},
                                             {""},
                                             {"C:\\a\"b\\brevlin.exe"},
                                             {"C:\\B\\brevlin.exe", "a\nb"},
                                             {"C:\\B\\brevlin.exe", "a\rb"},
                                             {"C:\\B\\brevlin.exe", std::string("a\0b", 3)}}) {
    EXPECT_FALSE(RiadokWindows(argv).has_value());
  }
}

}  // namespace
}  // namespace brevlin::platforma
