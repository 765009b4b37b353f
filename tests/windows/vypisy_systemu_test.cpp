// The answers of netstat and tasklist as Windows prints them (fixtures with
// CR LF line ends), read where the program runs on Windows.
#include "windows/vypisy_systemu.h"
#include "cesty_testov.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace brevlin::platforma {
namespace {

std::string Vypis(const std::string& meno) {
  std::ifstream f(test::PriecinokTestov() + "/windows/vypisy/" + meno, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_FALSE(s.str().empty()) << meno;
  return s.str();
}

TEST(NetstatAnswer, GivesTheListenerOfExactlyThatPort) {
  const std::string n = Vypis("netstat.txt");
  struct Pripad {
    std::string port, pid;
  } pripady[] = {
      {"8088", "6168"},                   // not 18088's 4444, not the ESTABLISHED lines
      {"135", "1012"},  {"9000", "812"},  // an IPv6 listener
      {"50123", ""},                      // only a connection, no listener
      {"88", ""},                         // a suffix of 8088 and 18088, but not after a colon
      {"", ""},
  };
  for (const auto& p : pripady) EXPECT_EQ(PidZNetstat(n, p.port), p.pid) << p.port;
}

TEST(NetstatAnswer, StateInAnotherLanguageOrEmptyOutputFindsNoHolder) {
  EXPECT_EQ(PidZNetstat(Vypis("netstat_de.txt"), "8088"), "");
  EXPECT_EQ(PidZNetstat("", "8088"), "");
  EXPECT_EQ(PidZNetstat("  TCP    0.0.0.0:8088  0.0.0.0:0  LISTENING\r\n", "8088"), "") << "no pid field";
}

TEST(TasklistAnswer, GivesTheImageNameOrNothingWhenNoTaskMatched) {
  EXPECT_EQ(MenoZTasklist(Vypis("tasklist.txt")), "brevlin.exe");
  EXPECT_EQ(MenoZTasklist(Vypis("tasklist_ziadny.txt")), "");
  EXPECT_EQ(MenoZTasklist("info: no tasks\r\n"), "");
  EXPECT_EQ(MenoZTasklist(""), "");
}

TEST(TasklistAnswer, NamesAProcessIdOnlyAsAQuotedField) {
  const std::string t = Vypis("tasklist.txt");
  EXPECT_TRUE(TasklistMaPid(t, "6168"));
  EXPECT_FALSE(TasklistMaPid(t, "616"));
  EXPECT_FALSE(TasklistMaPid(t, "1"));
  EXPECT_FALSE(TasklistMaPid(Vypis("tasklist_ziadny.txt"), "6168"));
  EXPECT_FALSE(TasklistMaPid(t, ""));
}

}  // namespace
}  // namespace brevlin::platforma
