#include "app/lista.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/spustanie_pomocky.h"
#include "pomocky_logu.h"

namespace brevlin {
namespace {

// An ICO with the given widths; each image's data is its width repeated.
std::string Ico(const std::vector<int>& sirky) {
  auto u16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& s, unsigned v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  std::string h, data;
  u16(h, 0), u16(h, 1), u16(h, static_cast<unsigned>(sirky.size()));
  unsigned posun = 6 + 16 * static_cast<unsigned>(sirky.size());
  for (int w : sirky) {
    std::string obraz(4, static_cast<char>(w % 256));
    h += static_cast<char>(w % 256), h += static_cast<char>(w % 256), h += '\0', h += '\0';
    u16(h, 1), u16(h, 32), u32(h, static_cast<unsigned>(obraz.size())),
        u32(h, posun + static_cast<unsigned>(data.size()));
    data += obraz;
  }
  return h + data;
}

TEST(Lista, IconImageIsTheNarrowestAtLeastAsWideAsWanted) {
  std::string ico = Ico({16, 32, 48, 256});
  struct Pripad {
    int metrika;
    char obrazok;  // the chosen image's first byte: its width
  } pripady[] = {{20, 32}, {16, 16}, {300, 16}, {4, 16}, {256, 0}, {48, 48}, {49, 0}};
  for (const auto& p : pripady) {
    auto o = obrazokICO(ico, velkostMalejIkony(p.metrika));
    ASSERT_TRUE(o.has_value()) << p.metrika;
    EXPECT_EQ((*o)[0], p.obrazok) << p.metrika;
  }
  // The order of the entries plays no part; among equal widths the first.
  std::string obratene = Ico({256, 48, 32, 16, 32});
  EXPECT_EQ((*obrazokICO(obratene, 20))[0], 32);
  EXPECT_EQ(obrazokICO(obratene, 20)->data(), obratene.data() + 6 + 16 * 5 + 8);
  // Smaller than wanted everywhere: the widest.
  EXPECT_EQ((*obrazokICO(Ico({16, 32}), 48))[0], 32);

  std::string kratky = ico.substr(0, 5);
  std::string bezObrazkov = Ico({});
  std::string zaKoncom = ico.substr(0, 6 + 16 * 2);  // entries inside, images outside
  std::string nulovy = ico;
  nulovy[6 + 8] = nulovy[6 + 9] = nulovy[6 + 10] = nulovy[6 + 11] = 0;  // the 16-pixel image has size 0
  std::string vstupyVon = ico.substr(0, 6 + 16 * 3);
  for (const auto& [nazov, zly] : std::vector<std::pair<std::string, std::string>>{{"5 bytes", kratky},
                                                                                   {"no images", bezObrazkov},
                                                                                   {"data outside", zaKoncom},
                                                                                   {"size 0", nulovy},
                                                                                   {"entries outside", vstupyVon}}) {
    EXPECT_FALSE(obrazokICO(zly, 16).has_value()) << nazov;
  }

  // The built-in picture has the four sizes.
  for (int w : {16, 32, 48, 256}) {
    auto o = obrazokICO(ikonaICO(), w);
    ASSERT_TRUE(o.has_value()) << w;
    EXPECT_EQ(o->substr(0, 4), "\x89PNG") << w;
  }
}

TEST(Lista, TipIsCutTo127UnitsNeverInsideAPair) {
  EXPECT_EQ(TipListy("http://localhost:8088"), u"Brevlin - http://localhost:8088");
  std::string dlha = "http://" + std::string(200, 'a');
  auto tip = TipListy(dlha);
  EXPECT_EQ(tip.size(), 127u);
  EXPECT_EQ(tip.substr(0, 17), u"Brevlin - http://");

  // "Brevlin - " is 10 units; 116 more fill 126, and the pair that would be
  // units 127 and 128 does not fit: it is left out whole.
  std::string sPar = std::string(116, 'x') + "\xF0\x9F\x93\x9E" + "yy";  // U+1F4DE
  auto t = TipListy(sPar);
  EXPECT_EQ(t.size(), 126u);
  EXPECT_EQ(t.back(), u'x');
  // One unit less before it: the pair fits exactly.
  auto t2 = TipListy(std::string(115, 'x') + "\xF0\x9F\x93\x9E" + "yy");
  EXPECT_EQ(t2.size(), 127u);
  EXPECT_EQ(t2.substr(125), u"\U0001F4DE");
  EXPECT_EQ(kopirujText("abc", 0), u"");
  EXPECT_EQ(kopirujText("abc", 1), u"");
}

struct FalosnySystem : platforma::SystemListy {
  void ZmazIkonu() override { volania.push_back("zmaz-ikonu"); }
  void UkonciSlucku() override { volania.push_back("koniec"); }
  void PosliZatvorenie() override { volania.push_back("zatvor"); }
  void ZobrazPonuku(const std::vector<platforma::PolozkaPonuky>& p) override {
    volania.push_back("ponuka");
    ponuka = p;
  }
  Hotovo OtvorAdresu(const std::string& a) override {
    volania.push_back("otvor " + a);
    if (chybaPrehliadaca) return Zlyhanie("rundll32 chyba");
    return {};
  }
  Hotovo OtvorPriecinok(const std::string& c) override {
    volania.push_back("priecinok " + c);
    return Zlyhanie("explorer chyba");
  }
  std::intptr_t Predvolena(unsigned s, std::uintptr_t, std::intptr_t) override {
    volania.push_back("predvolena " + std::to_string(s));
    return 7;
  }
  std::vector<std::string> volania;
  std::vector<platforma::PolozkaPonuky> ponuka;
  bool chybaPrehliadaca = false;
};

struct Ikona {
  test::FalosneSpustanie spustanie;
  int skoncene = 0;
  int relacii = 0;  // of them, ends of the Windows session
  FalosnySystem system;
  IkonaVListe Nova(std::string logy = "/srv/data/./logy") {
    Prekladac p;
    p.Kod = "en";
    return IkonaVListe(
        "http://localhost:8088", logy, "/srv/config.json", p,
        [this](DovodKonca d) {
          ++skoncene;
          if (d == DovodKonca::KoniecRelacie) ++relacii;
        },
        spustanie.Sluzby());
  }
};

TEST(Lista, MessagesAndTheirActions) {
  struct Pripad {
    unsigned sprava;
    std::uintptr_t w;
    std::intptr_t l;
    std::vector<std::string> volania;
    std::intptr_t vysledok;
    int skoncene = 0;  // 1: the run ended by Quit, 2: by the session's end
  } pripady[] = {
      {wmTray, 0, wmLBtnUp, {"otvor http://localhost:8088"}, 0},
      {wmTray, 0, wmLBtnDbl, {"otvor http://localhost:8088"}, 0},
      {wmTray, 0, wmRBtnUp, {"ponuka"}, 0},
      {wmTray, 0, 519, {}, 0},  // the middle button
      {wmCommand, idOtvorit, 0, {"otvor http://localhost:8088"}, 0},
      {wmCommand, 0x10000 | idNastavit, 0, {"otvor http://localhost:8088/setup"}, 0},  // only the low 16 bits count
      {wmCommand, idLogy, 0, {"priecinok /srv/data/logy"}, 0},
      {wmCommand, idUkoncit, 0, {"zatvor"}, 0},
      {wmCommand, 77, 0, {}, 0},
      {wmClose, 0, 0, {"zmaz-ikonu", "koniec"}, 0, 1},
      {wmDestroy, 0, 0, {"zmaz-ikonu", "koniec"}, 0, 1},
      // Logoff or shutdown: allowed when asked, the run ended when told.
      {wmQueryEndSession, 0, 0, {}, 1},
      {wmEndSession, 1, 0, {"zmaz-ikonu", "koniec"}, 0, 2},
      {wmEndSession, 0, 0, {}, 0},  // another program refused: the session goes on
      {15, 0, 0, {"predvolena 15"}, 7},
  };
  for (const auto& p : pripady) {
    Ikona i;
    test::ZachytenyLog log;
    auto ikona = i.Nova();
    EXPECT_EQ(ikona.Sprava(i.system, p.sprava, p.w, p.l), p.vysledok) << p.sprava << "/" << p.w << "/" << p.l;
    EXPECT_EQ(i.system.volania, p.volania) << p.sprava << "/" << p.w << "/" << p.l;
    EXPECT_EQ(i.skoncene, p.skoncene == 0 ? 0 : 1) << p.sprava << "/" << p.w;
    EXPECT_EQ(i.relacii, p.skoncene == 2 ? 1 : 0) << p.sprava << "/" << p.w;
    EXPECT_TRUE(log.Riadky().empty()) << "a failed explorer start is ignored";
  }
}

TEST(Lista, MenuFollowsTheLogFolderAndTheAutostartState) {
  Ikona i;
  auto ikona = i.Nova();
  auto p = ikona.Ponuka();
  auto popis = [](const std::vector<platforma::PolozkaPonuky>& v) {
    std::vector<std::string> o;
    for (const auto& x : v)
      o.push_back(x.oddelovac ? "---" : std::to_string(x.id) + (x.zaskrtnuta ? "*" : "") + " " + x.text);
    return o;
  };
  EXPECT_EQ(popis(p), (std::vector<std::string>{"1 Open Brevlin", "2 Setup wizard", "3 Log folder", "---",
                                                "4 Start automatically", "---", "9 Quit"}));
  ASSERT_TRUE(NastavSpustanie(true, "/srv/config.json", i.spustanie.Sluzby()).has_value());
  EXPECT_TRUE(ikona.Ponuka()[4].zaskrtnuta);

  auto bezLogov = i.Nova("");
  EXPECT_EQ(bezLogov.Ponuka().size(), 6u);
  for (const auto& x : bezLogov.Ponuka()) EXPECT_NE(x.id, idLogy);
}

TEST(Lista, DuringTheWizardEveryOpeningOpensTheWizardAndAutostartIsNotOffered) {
  Ikona i;
  auto ikona = i.Nova();
  ikona.LenSprievodca();
  std::vector<std::string> polozky;
  for (const auto& x : ikona.Ponuka()) polozky.push_back(x.oddelovac ? "---" : std::to_string(x.id) + " " + x.text);
  EXPECT_EQ(polozky, (std::vector<std::string>{"2 Setup wizard", "3 Log folder", "---", "9 Quit"}));
  ikona.Sprava(i.system, wmCommand, idOtvorit, 0);
  ikona.Sprava(i.system, wmCommand, idNastavit, 0);
  ikona.Sprava(i.system, wmTray, 0, wmLBtnUp);
  ikona.Sprava(i.system, wmCommand, idAutostart, 0);
  EXPECT_EQ(i.system.volania, std::vector<std::string>(3, "otvor http://localhost:8088/setup"));
  EXPECT_TRUE(i.spustanie.zaznam.hodnota.empty());
  ikona.Sprava(i.system, wmCommand, idUkoncit, 0);
  ikona.Sprava(i.system, wmClose, 0, 0);
  EXPECT_EQ(i.skoncene, 1);
}

TEST(Lista, AutostartItemSwitchesToTheOppositeAndLogsIt) {
  Ikona i;
  test::ZachytenyLog log;
  auto ikona = i.Nova();
  ikona.Sprava(i.system, wmCommand, idAutostart, 0);
  EXPECT_FALSE(i.spustanie.zaznam.hodnota.empty());
  EXPECT_EQ(i.spustanie.planovac.ulohy.size(), 1u);
  ikona.Sprava(i.system, wmCommand, idAutostart, 0);
  EXPECT_TRUE(i.spustanie.zaznam.hodnota.empty());
  i.spustanie.zaznam.chybaZapisu = "Access is denied.";
  ikona.Sprava(i.system, wmCommand, idAutostart, 0);
  EXPECT_EQ(log.Vezmi(), (std::vector<std::string>{"Automaticke spustanie: true", "Automaticke spustanie: false",
                                                   "Automaticke spustanie sa nepodarilo zmenit: Access is denied."}));

  i.system.chybaPrehliadaca = true;
  ikona.Sprava(i.system, wmTray, 0, wmLBtnUp);
  EXPECT_EQ(log.Vezmi(), std::vector<std::string>{"Prehliadac sa nepodarilo otvorit: rundll32 chyba"});
}

}  // namespace
}  // namespace brevlin
