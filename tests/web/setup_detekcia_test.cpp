// The wizard's detection against the Yeastar simulator (counts, the PBX's
// own lists, ordering, the period) and for the push kinds, which must not
// make a collector at all.

#include "web/setup_detekcia.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/retazce.h"
#include "billing/smtp_pomocky.h"
#include "pbx/yeastar_simulator.h"

namespace brevlin {
namespace {

using json = nlohmann::json;

// Slovak, the default language (texts are looked up at each use).
const Prekladac kSk;

json Hovor(int i, std::int64_t kedy, const std::string& klapka, const std::string& linka) {
  return {{"uid", "d" + std::to_string(i)}, {"timestamp", kedy},   {"call_from_number", klapka},
          {"call_to_number", "0903123456"}, {"talk_duration", 30}, {"disposition", "ANSWERED"},
          {"call_type", "Outbound"},        {"dst_trunk", linka}};
}

class SetupDetekcia : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(sim.Bezi()) << "the simulator did not start"; }
  Config Nastavenie() {
    Config c = defaultConfig();
    c.PBXType = "yeastar";
    c.Yeastar = {"127.0.0.1", sim.Port(), "brevlin", "tajne", false, false};
    return c;
  }
  test::SimulatorYeastar sim;
};

TEST_F(SetupDetekcia, TrunksComeMostCallsFirstAndExtensionsInExtensionOrderWithTheirNames) {
  const std::int64_t t = Cas::Teraz().Unix() - 86400;
  json cdr = json::array();
  const std::string klapky[] = {"1001", "101", "20"};
  for (int i = 0; i < 50; ++i) cdr.push_back(Hovor(i, t + i, klapky[i % 3], i < 40 ? "A" : "B"));
  sim.Nastav({{"cdr", cdr},
              {"linky", {{{"name", "C"}}, {{"name", "A"}}, {{"name", "B"}}}},
              {"klapky",
               {{{"id", 1}, {"number", "20"}, {"caller_id_name", "Jana"}},
                {{"id", 2}, {"number", "555"}, {"caller_id_name", "Recepcia"}},
                {{"id", 3}, {"number", "101"}}}}});

  auto d = Detekuj(Nastavenie(), kSk, Cas::Teraz());
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(DetekciaJSON(*d).dump(),
            nlohmann::ordered_json(
                {{"hovorov", 50},
                 {"vzorka", false},
                 {"linky",
                  {{{"nazov", "A"}, {"pocet", 40}}, {{"nazov", "B"}, {"pocet", 10}}, {{"nazov", "C"}, {"pocet", 0}}}},
                 {"klapky",
                  {{{"nazov", "20"}, {"pocet", 16}, {"meno", "Jana"}},
                   {{"nazov", "101"}, {"pocet", 17}},
                   {{"nazov", "555"}, {"pocet", 0}, {"meno", "Recepcia"}},
                   {{"nazov", "1001"}, {"pocet", 17}}}}})
                .dump());

  // A list that fails adds nothing and is no failure.
  sim.Nastav(
      {{"odpovede",
        {{"/trunk/list", {{"status", 500}, {"raw", "x"}}}, {"/extension/list", {{"status", 500}, {"raw", "x"}}}}}});
  d = Detekuj(Nastavenie(), kSk, Cas::Teraz());
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->Linky.size(), 2u);
  EXPECT_EQ(d->Klapky.size(), 3u);

  // A failing fetch and a failing login have their own texts.
  sim.Nastav({{"strana_chyba", {{"page", 1}, {"status", 500}, {"raw", "x"}}}});
  d = Detekuj(Nastavenie(), kSk, Cas::Teraz());
  ASSERT_FALSE(d);
  EXPECT_TRUE(ZacinaNa(d.error().text(), "Načítanie hovorov zlyhalo: ")) << d.error().text();
  Config zle = Nastavenie();
  zle.Yeastar.ClientSecret = "zle";
  d = Detekuj(zle, kSk, Cas::Teraz());
  ASSERT_FALSE(d);
  EXPECT_TRUE(ZacinaNa(d.error().text(), "Pripojenie na ústredňu zlyhalo: ")) << d.error().text();
}

TEST_F(SetupDetekcia, ThePeriodIsTheRequestedMonthsBackAndThreeWhenNoneIsGiven) {
  const Cas teraz = Cas::Lokalny(1767258000);  // 2026-01-01 10:00 in Bratislava
  struct Pripad {
    int mesiace;
    int ocakavane;
  };
  for (const Pripad& p : {Pripad{0, 3}, Pripad{-2, 3}, Pripad{12, 12}, Pripad{1, 1}}) {
    sim.Zabudni();
    Config c = Nastavenie();
    c.ImportMonths = p.mesiace;
    auto d = Detekuj(c, kSk, teraz);
    ASSERT_TRUE(d) << d.error().text();
    auto hladania = sim.Ziadosti("/cdr/search");
    ASSERT_FALSE(hladania.empty()) << p.mesiace;
    EXPECT_EQ(hladania[0]["query"]["start_time"], std::to_string(teraz.PridajMesiace(-p.ocakavane).Unix()))
        << p.mesiace;
  }
  // Through the request: "mesiace" is the period.
  sim.Zabudni();
  const Cas pred = Cas::Teraz().PridajMesiace(-12);
  auto d = DetekujZPoziadavky(
      json{{"pbx_type", "yeastar"},
           {"mesiace", 12},
           {"yeastar",
            {{"host", "127.0.0.1"}, {"port", sim.Port()}, {"client_id", "brevlin"}, {"client_secret", "tajne"}}}}
          .dump(),
      defaultConfig(), kSk);
  const Cas po = Cas::Teraz().PridajMesiace(-12);
  ASSERT_TRUE(d) << d.error().text();
  auto hladania = sim.Ziadosti("/cdr/search");
  ASSERT_FALSE(hladania.empty());
  std::int64_t od = std::stoll(hladania[0]["query"]["start_time"].get<std::string>());
  EXPECT_GE(od, pred.Unix());
  EXPECT_LE(od, po.Unix());
}

TEST(SetupDetekciaPush, PushKindsAnswerEmptyListsWithoutMakingACollector) {
  // The running collection's port: a dialling collector would connect here.
  int port = 0;
  int fd = test::Pocuvaj(port);
  ASSERT_GE(fd, 0);
  for (const char* kind : {"smdr", "panasonic", "3cx-cdr", "threecx-cdr"}) {
    // Settings no collector could be built from (no profile, no pattern) and
    // a PBX address that is our listener.
    std::string telo =
        json{{"pbx_type", kind},
             {"smdr", {{"mode", "connect"}, {"host", "127.0.0.1"}, {"port", port}, {"profile", "nie-je"}}},
             {"threecx_cdr", {{"rezim", "klient"}, {"host", "127.0.0.1"}, {"port", port}}}}
            .dump();
    auto d = DetekujZPoziadavky(telo, defaultConfig(), kSk);
    ASSERT_TRUE(d) << kind << ": " << d.error().text();
    EXPECT_EQ(DetekciaJSON(*d).dump(), R"({"hovorov":0,"vzorka":false,"linky":[],"klapky":[]})") << kind;
  }
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "a connection reached the PBX's address";
  ::close(fd);
}

TEST(SetupDetekciaZoradenie, ExtensionsFollowExtensionOrderAndTrunksTheirCounts) {
  auto k = zoradeneKlapky({{"1001", 1}, {"20", 2}, {"101", 3}}, {{"101", "Eva"}, {"9", "Nikto"}});
  std::vector<std::string> mena;
  for (const auto& x : k) mena.push_back(x.Nazov + "/" + x.Meno);
  EXPECT_EQ(mena, (std::vector<std::string>{"20/", "101/Eva", "1001/"}));
  auto l = zoradenePodlaPoctu({{"B", 10}, {"A", 40}, {"C", 0}, {"D", 10}});
  std::vector<std::string> linky;
  for (const auto& x : l) linky.push_back(x.Nazov);
  EXPECT_EQ(linky, (std::vector<std::string>{"A", "B", "D", "C"}));
}

}  // namespace
}  // namespace brevlin
