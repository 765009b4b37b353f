// The collection loop while the data folder is gone: nothing is fetched or
// reported stored, the state the main page reads says why, and once the
// folder is back every call is stored, once.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/zber.h"
#include "kopia_databazy.h"
#include "pomocky.h"
#include "zber_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Seconds are always zero, so each call start falls on a whole minute.
Cas Lok(int r, int m, int d, int h, int mi) { return Cas::ZLokalnehoDatumu({r, m, d, h, mi, 0}); }

// A push source that remembers what the loop told it about storing.
class PushSoZlyhanim : public PushScenar {
public:
  using PushScenar::PushScenar;
  // An empty string records that storing works again.
  void UkladanieZlyhava(const std::optional<Chyba>& c) override { zlyhanie = c ? c->text() : ""; }
  std::string zlyhanie;
};

// Only the uid and minute vary, so calls differ by uid and start time alone.
Call Na(const std::string& uid, int minuta) {
  return Hovor({.uid = uid, .ext = "201", .start = Lok(2026, 5, 20, 9, minuta), .dst = "0903123456"});
}

// How the folder goes and comes back.
struct Udalost {
  const char* nazov;
  std::function<void(const std::string& data)> odide;
  std::function<void(const std::string& data)> vrati;
  // Text expected in the first log line once the folder is back.
  const char* riadokNavratu;
};

const Udalost kUdalosti[] = {
    {"deleted, then its backup put back",
     [](const std::string& d) {
       // The copy is taken before removal so that vrati can rename it back into place.
       SkopirujDatabazu(d, d + ".zaloha");
       fs::remove_all(d);
     },
     [](const std::string& d) { fs::rename(d + ".zaloha", d); }, "ina databaza Brevlinu"},
    {"renamed away and back", [](const std::string& d) { fs::rename(d, d + ".inde"); },
     [](const std::string& d) { fs::rename(d + ".inde", d); }, "je znova na svojom mieste"},
    {"deleted and made again empty, then its backup put back",
     [](const std::string& d) {
       SkopirujDatabazu(d, d + ".zaloha");
       fs::remove_all(d);
       // Leaves a folder at the same path with no database in it.
       fs::create_directory(d);
     },
     [](const std::string& d) {
       // Removes the empty folder left by odide so that the backup can take its name.
       fs::remove(d);
       fs::rename(d + ".zaloha", d);
     },
     "ina databaza Brevlinu"},
};

TEST(ZberBezPriecinka, NothingIsFetchedWhileTheFolderIsGoneAndEveryCallIsStoredOnceWhenItIsBack) {
  for (bool push : {true, false}) {
    for (const Udalost& u : kUdalosti) {
      SCOPED_TRACE(std::string(u.nazov) + (push ? ", push source" : ", pull source"));
      DocasnyPriecinok dir;
      const std::string data = dir / "data";
      fs::create_directory(data);
      auto s = OpenStore(data + "/brevlin.db");
      ASSERT_TRUE(s) << s.error().text();
      std::unique_ptr<Store> store = std::move(*s);
      // Time settings are fixed for the test, so the outcome depends on the folder alone.
      store->NastavUsadenie(0s);
      Config cfg = defaultConfig();
      // While storing fails, Cyklus must return this poll interval, checked below as 30s.
      cfg.PollSec = 30;
      // The first batch (t:1, t:2) is stored before the folder goes. The second batch of three is
      // fetched only after it returns, which gives the line "Importovanych 3 novych hovorov".
      std::vector<Davka> davky{{{Na("t:1", 1), Na("t:2", 2)}, {}}, {{Na("t:3", 3), Na("t:4", 4), Na("t:5", 5)}, {}}};
      std::shared_ptr<ScenarKolektor> k;
      PushSoZlyhanim* p = nullptr;
      if (push) {
        auto ps = std::make_shared<PushSoZlyhanim>(davky);
        p = ps.get();
        k = ps;
      } else {
        k = std::make_shared<ScenarKolektor>(davky);
      }
      auto stav = std::make_shared<StavPripojenia>();
      ZachytenyLog log;
      ZdrojeZberu z;
      z.cakanieNaUvolnenie = 0ms;
      z.cfg = cfg;
      z.store = store.get();
      z.stav = stav;
      z.drzitel = std::make_shared<DrzitelZberu>(std::make_shared<SkusobnaTarifikacia>(), nullptr);
      // Each cycle gets the same source object, so Volani() counts fetches across every cycle.
      z.NewCollector = [k](const Config&, std::stop_token) -> Vysledok<std::shared_ptr<Collector>> { return k; };
      z.hodiny = [] { return Lok(2026, 5, 20, 10, 0); };
      ZberHovorov zber(std::move(z));

      // Stores t:1 and t:2 while the folder is still present.
      zber.Cyklus();
      ASSERT_EQ(PocetHovorov(*store), 2);
      u.odide(data);
      // Drops the log lines written so far, so that only lines from the outage are counted below.
      log.Vezmi();

      for (int i = 0; i < 3; ++i) EXPECT_EQ(zber.Cyklus(), 30s);
      EXPECT_EQ(k->Volani(), 1u);  // the source keeps its calls: its queue, or its rows past last_import
      EXPECT_TRUE(zber.Nevlozene().empty());
      auto info = stav->Info();
      ASSERT_TRUE(info.contains("ukladanie")) << info.dump();
      EXPECT_NE(info["ukladanie"].get<std::string>().find(data + "/brevlin.db"), std::string::npos) << info.dump();
      EXPECT_EQ(info["ok"], true);  // the PBX is not what failed
      EXPECT_EQ(info["chyba"], "");
      if (p != nullptr) {
        EXPECT_EQ(p->zlyhanie, info["ukladanie"].get<std::string>());
      }
      auto riadky = log.Vezmi();
      ASSERT_EQ(riadky.size(), 1u);  // one error line, no call reported stored
      // rfind at position 0 checks that the line starts with this prefix.
      EXPECT_EQ(riadky[0].rfind("CHYBA: hovory sa neukladaju: databáza " + data + "/brevlin.db", 0), 0u) << riadky[0];

      u.vrati(data);
      zber.Cyklus();
      EXPECT_EQ(k->Volani(), 2u);
      if (!push) {
        // The pull source is read again from the last import stored before.
        EXPECT_EQ(k->od[1], Lok(2026, 5, 20, 9, 2).PridajSekundy(-6 * 3600));
      }
      EXPECT_FALSE(stav->Info().contains("ukladanie"));
      if (p != nullptr) {
        EXPECT_EQ(p->zlyhanie, "");
      }
      riadky = log.Vezmi();
      ASSERT_EQ(riadky.size(), 2u);
      EXPECT_NE(riadky[0].find(u.riadokNavratu), std::string::npos) << riadky[0];
      EXPECT_EQ(riadky[1], "Importovanych 3 novych hovorov");

      // Reopening the database from disk shows that all five calls were stored, each one once.
      ASSERT_TRUE(store->Close());
      auto znova = OpenStore(data + "/brevlin.db");
      ASSERT_TRUE(znova) << znova.error().text();
      EXPECT_EQ(Idcka(**znova), (std::vector<std::string>{"t:1", "t:2", "t:3", "t:4", "t:5"}));
    }
  }
}

}  // namespace
