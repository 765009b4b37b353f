// The installation's mark on the web server's answers, as the port-holder
// probe of a later start reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pomocky.h"
#include "web/web.h"
#include "windows/instancia.h"
#include "zivy_web.h"

namespace brevlin {
namespace {

std::string Znacka(const std::string& data) {
  test::ZivyWeb w;
  WebObjekty o;
  o.cfgPath = data + "-config.json";
  o.cfg.DataDir = data;
  w.Spusti(o);
  auto z = w.Ziadaj("/favicon.svg");
  EXPECT_EQ(z.status, 200);
  // The probe of the same installation recognises it; that of another data
  // folder does not.
  const std::string url = "http://127.0.0.1:" + std::to_string(w.Port()) + "/";
  auto nasa = platforma::OdpovedaBrevlinVerzia(url, platforma::ZnamkaInstancie(data), std::chrono::seconds(10));
  EXPECT_TRUE(nasa.bezi);
  EXPECT_TRUE(nasa.nasa);
  auto ina = platforma::OdpovedaBrevlinVerzia(url, platforma::ZnamkaInstancie(data + "-ina"), std::chrono::seconds(10));
  EXPECT_TRUE(ina.bezi);
  EXPECT_FALSE(ina.nasa);
  return z.Hlavicka("x-brevlin");
}

TEST(ZnamkaInstancie, TheMarkOfOneInstallationOutlivesARestartAndTellsNothingOfThePath) {
  test::DocasnyPriecinok d;
  const std::string data = d / "data";
  const std::string prva = Znacka(data);
  EXPECT_EQ(prva.substr(0, 8), "brevlin-");
  // Restarted: the same mark, read from the salt the folder keeps.
  EXPECT_EQ(Znacka(data), prva);
  EXPECT_EQ(test::Precitaj(data + "/" + std::string(platforma::kSuborSoliZnamky)).size(), 32u);
  // The same path with the folder made anew is another installation.
  ASSERT_EQ(std::system(("rm -rf '" + data + "'").c_str()), 0);
  EXPECT_NE(Znacka(data), prva);
}

}  // namespace
}  // namespace brevlin
