// The Run value in the registry, checked with the system's own reg program.
#include "windows/zaznam_spustania.h"

#include <gtest/gtest.h>

#include "windows/procesy.h"

namespace brevlin::platforma {
namespace {

std::string RegQuery() {
  auto v = SpustiPrikaz({"reg", "query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "Brevlin"},
                        {}, std::chrono::seconds(60));
  EXPECT_TRUE(v.has_value());
  return v && v->kod == 0 ? v->vystup : std::string();
}

TEST(RunValue, IsWrittenReadComparedAndDeleted) {
  auto& z = ZaznamSpustaniaSystemu();
  ASSERT_TRUE(z.Zmaz().has_value());
  EXPECT_EQ(*z.Citaj(), "");
  EXPECT_EQ(RegQuery(), "");

  const std::vector<std::string> argv = {"C:\\Program Files\\Brevlin\\brevlin.exe", "-workdir",
                                         "C:\\Program Files\\Brevlin", "-config", "D:\\Dáta\\config.json"};
  const std::string presne =
      "\"C:\\Program Files\\Brevlin\\brevlin.exe\" -workdir \"C:\\Program Files\\Brevlin\" -config "
      "\"D:\\Dáta\\config.json\"";
  EXPECT_EQ(*z.Prikaz(argv), presne);
  ASSERT_TRUE(z.Zapis(argv).has_value());
  EXPECT_EQ(*z.Citaj(), presne);
  std::string reg = RegQuery();
  EXPECT_NE(reg.find("REG_SZ"), std::string::npos) << reg;
  EXPECT_NE(reg.find("-workdir \"C:\\Program Files\\Brevlin\""), std::string::npos) << reg;

  // Writing again replaces the one value.
  ASSERT_TRUE(z.Zapis({"C:\\B\\brevlin.exe", "-workdir", "C:\\B"}).has_value());
  EXPECT_EQ(*z.Citaj(), "\"C:\\B\\brevlin.exe\" -workdir \"C:\\B\"");

  ASSERT_TRUE(z.Zmaz().has_value());
  EXPECT_EQ(*z.Citaj(), "");
  EXPECT_EQ(RegQuery(), "");
  EXPECT_TRUE(z.Zmaz().has_value()) << "deleting a missing value succeeds";
}

TEST(RunValue, AValueWrittenByAnotherProgramIsReadAsItStands) {
  auto v = SpustiPrikaz({"reg", "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "Brevlin", "/t",
                         "REG_EXPAND_SZ", "/d", "C:\\Stara\\brevlin.exe", "/f"},
                        {}, std::chrono::seconds(60));
  ASSERT_TRUE(v.has_value() && v->kod == 0) << (v ? v->vystup : v.error().text());
  EXPECT_EQ(*ZaznamSpustaniaSystemu().Citaj(), "C:\\Stara\\brevlin.exe");
  ASSERT_TRUE(ZaznamSpustaniaSystemu().Zmaz().has_value());
}

}  // namespace
}  // namespace brevlin::platforma
