#include "windows/instancia.h"

#include <gtest/gtest.h>

#include "windows/pomocky_windows.h"
#include "windows/procesy.h"
#include "windows/wine/pomocnik.h"

namespace brevlin::platforma {
namespace {

int ZaberVInomProcese(const std::string& cfg) {
  auto v = SpustiPrikaz({testy::Pomocnik("zaber_instanciu"), cfg}, {}, std::chrono::seconds(60));
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().text());
  return v ? v->kod : -1;
}

TEST(InstanceMutex, NameIgnoresCaseAndSeparatorsAndIsGlobal) {
  std::string a = *CestaZamkuInstancie("C:\\Brevlin\\config.json");
  EXPECT_EQ(a.substr(0, 15), "Global\\Brevlin-");
  EXPECT_EQ(a.size(), 31u);
  EXPECT_EQ(a, *CestaZamkuInstancie("c:\\BREVLIN\\Config.JSON"));
  EXPECT_EQ(a, *CestaZamkuInstancie("C:/Brevlin//x/../config.json"));
  EXPECT_NE(a, *CestaZamkuInstancie("C:\\Brevlin\\config2.json"));
}

TEST(InstanceMutex, RelativePathNamesTheSameMutexAsTheAbsoluteOne) {
  wchar_t buf[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, buf);
  EXPECT_EQ(MenoInstancie("config.json"), MenoInstancie(Uzky(buf) + "\\config.json"));
}

TEST(InstanceMark, DataFolderInAnyCaseOrWithTrailingSeparatorGivesOneMark) {
  std::string z = ZnamkaInstancie("C:\\Data\\");
  EXPECT_EQ(z, ZnamkaInstancie("c:\\data"));
  EXPECT_EQ(z.size(), 24u);
  EXPECT_EQ(z.substr(0, 8), "brevlin-");
  EXPECT_NE(z, ZnamkaInstancie("C:\\Data2"));
}

TEST(InstanceMutex, SecondInstanceIsRefusedWhileTheMutexIsHeldAndAllowedAfter) {
  const std::string drzana = "C:\\brevlin-test\\drzana\\config.json";
  const std::string ina = "C:\\brevlin-test\\ina\\config.json";
  const std::string neskor = "C:\\brevlin-test\\neskor\\config.json";
  // A process that claimed and ended leaves the mutex free.
  EXPECT_EQ(ZaberVInomProcese(neskor), 0);
  auto z = ZaberInstanciu(drzana);
  ASSERT_TRUE(z.has_value()) << z.error().text();
  EXPECT_TRUE(*z);
  EXPECT_EQ(ZaberVInomProcese(drzana), 1);
  EXPECT_EQ(ZaberVInomProcese(ina), 0);
  // Differing only in case is the same configuration.
  EXPECT_EQ(ZaberVInomProcese("c:\\BREVLIN-TEST\\drzana\\CONFIG.json"), 1);
  auto znova = ZaberInstanciu(neskor);
  ASSERT_TRUE(znova.has_value()) << znova.error().text();
  EXPECT_TRUE(*znova);
}

}  // namespace
}  // namespace brevlin::platforma
