// The wizard's save refused for what it was asked: a trunk's own price list
// that the next start could not load, settings that would not fit in the
// file. Refused with the reason, the file as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "billing/rating.h"
#include "core/cesty.h"
#include "core/config.h"
#include "core/i18n.h"
#include "pomocky.h"
#include "web/setup.h"
#include "windows/crontab.h"
#include "windows/zaznam_spustania.h"
#include "zastupca_crontabu.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

// The save of `telo` in the folder's config.json, with a crontab stand-in
// for autostart.
Odpoved Uloz(const test::DocasnyPriecinok& dir, const json& telo) {
  auto crontab = platforma::NovyCrontab(test::ZastupcaCrontabu(dir.cesta()));
  KontextSprievodcu k;
  k.cfgPath = dir / "config.json";
  k.spustanie = SluzbySpustania{&platforma::ZaznamSpustaniaSystemu(), crontab.get(),
                                [] { return std::string("/opt/brevlin/brevlin"); }};
  Poziadavka r;
  r.Metoda = "POST";
  r.Telo = telo.dump();
  Odpoved w;
  SetupUlozit(k, r, w, NovyPrekladac("sk"));
  return w;
}

TEST(SetupUlozitOdmietnutia, ATrunksPriceListThatCannotBeLoadedIsRefusedWithTheReason) {
  const std::string vzor = "# plan: sk\nprefix;nazov;operator;cena;poplatok;prvy;dalsi\n09;Mobil;O2;0.10;0;60;60\n";
  struct Pripad {
    const char* co;
    std::string cennik;  // of the trunk SIP-O2, relative to the configuration's folder
    int status;
  } pripady[] = {
      {"a list that is not there", "pricelists/o2-2027.csv", 400},
      {"a folder, not a file", "pricelists", 400},
      {"a list that loads", "pricelists/o2.csv", 200},
      {"none of its own: the default list", "", 200},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    test::DocasnyPriecinok dir;
    ASSERT_TRUE(VytvorPriecinky(dir / "pricelists").has_value());
    test::Zapis(dir / "pricelists/o2.csv", vzor);
    const std::string cfg = dir / "config.json";
    test::Zapis(cfg, json{{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}}.dump(2));
    const std::string pred = test::Precitaj(cfg);

    json telo = {
        {"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}}}, {"trunks", {{"SIP-O2", {{"operator", "O2"}}}}}};
    if (!p.cennik.empty()) telo["trunks"]["SIP-O2"]["pricelist"] = p.cennik;
    Odpoved w = Uloz(dir, telo);
    ASSERT_EQ(w.Status, p.status) << w.Telo;

    if (p.status == 400) {
      Config skusobny;
      skusobny.Trunks["SIP-O2"].Pricelist = dir / p.cennik;
      auto ocakavana = NewTrunkRating(skusobny, std::make_shared<const Rater>());
      // The reason is the one the next start would have stopped with.
      ASSERT_FALSE(ocakavana);
      EXPECT_EQ(json::parse(w.Telo)["chyba"],
                NovyPrekladac("sk").T("sprievodca.cennik_linky", ocakavana.error().text()));
      EXPECT_NE(ocakavana.error().text().find(dir / p.cennik), std::string::npos) << ocakavana.error().text();
      EXPECT_EQ(test::Precitaj(cfg), pred);
      continue;
    }
    // Saved, and the saved configuration starts.
    auto n = loadConfig(cfg);
    ASSERT_FALSE(n.chyba) << n.chyba->text();
    EXPECT_EQ(n.hodnota.Trunks.at("SIP-O2").Pricelist, p.cennik.empty() ? "" : dir / p.cennik);
    EXPECT_TRUE(NewTrunkRating(n.hodnota, std::make_shared<const Rater>()).has_value());
  }
}

TEST(SetupUlozitOdmietnutia, SettingsThatWouldNotFitInTheFileAreTheRequestsFault) {
  test::DocasnyPriecinok dir;
  const std::string cfg = dir / "config.json";
  // Written by hand 300 bytes below the limit, with a trunk no route would accept.
  Config c = defaultConfig();
  c.PBXType = "smdr";
  c.SMDR.Profile = "custom";
  c.Trunks["velka"].Operator = std::string(kNajviacKonfiguracie - 6000, 'o');
  ASSERT_TRUE(ulozConfig(cfg, c).has_value());
  const auto velkost = static_cast<long long>(test::Precitaj(cfg).size());
  c.Trunks["velka"].Operator.append(static_cast<std::size_t>(kNajviacKonfiguracie - 300 - velkost), 'o');
  ASSERT_TRUE(ulozConfig(cfg, c).has_value());
  ASSERT_FALSE(loadConfig(cfg).chyba);
  const std::string pred = test::Precitaj(cfg);
  Odpoved w = Uloz(dir, {{"pbx_type", "smdr"}, {"smdr", {{"profile", "custom"}, {"pattern", std::string(1000, 'p')}}}});
  EXPECT_EQ(w.Status, 400) << w.Telo;
  const std::string text = json::parse(w.Telo)["chyba"];
  EXPECT_TRUE(text.starts_with("Konfiguráciu sa nepodarilo uložiť: ")) << text;
  EXPECT_NE(text.find("moze mat najviac 4194304 - zmena sa neulozila"), std::string::npos) << text;
  EXPECT_EQ(test::Precitaj(cfg), pred);
}

}  // namespace
}  // namespace brevlin
