// The guard's mails leave from a task of their own: a pass only puts them
// into the outbox, a silent mail server holds neither the pass nor the stop,
// and what a stop left waiting goes out once after the next start.
#include <gtest/gtest.h>

#include <thread>

#include "incident_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

const char* const kCakajuce = "SELECT group_concat(druh, '|') FROM fraud_posta WHERE vybavene IS NULL";

}  // namespace

TEST(GuardMail, ASilentServerHoldsNeitherThePassNorTheStopAndTheNextStartSendsEachMailOnce) {
  TichySMTPServer tichy;
  ASSERT_GT(tichy.port(), 0);
  FraudStore s;
  Config cfg = KonfiguraciaIncidentu(s);
  PoslatNa(cfg, tichy.port());
  ASSERT_TRUE(s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
  const Cas t0 = L(2026, 3, 5, 10, 0);
  s.Vloz({Odchadzajuci("101", "0903123456", t0.PridajSekundy(-600), 30)});
  auto posta = std::make_shared<PostaStrazcu>(*s, PosliCez(cfg.SMTP));
  TestovaciStrazca g(*s, cfg, nullptr, nullptr, nullptr, posta);
  ZachytenyLog log;
  std::jthread uloha([posta](std::stop_token stop) { posta->Bez(stop); });

  // The pass that opens the incident returns; the task then sits in the
  // alert's dialogue, which only the server's silence can end.
  ASSERT_TRUE(g.Vyhodnot(t0));
  ASSERT_TRUE(tichy.CakajNaSpojenia(1));
  EXPECT_EQ(tichy.Zatvorenych(), 0);
  // A pass that ends the incident runs whole while that connection waits.
  ASSERT_TRUE(g.Vyhodnot(t0.PridajSekundy(2 * 3600)));
  EXPECT_EQ(tichy.Prijatych(), 1);
  EXPECT_EQ(tichy.Zatvorenych(), 0);
  EXPECT_EQ(s.Hodnota(kCakajuce), "upozornenie|sprava o skonceni");

  // The stop abandons the dialogue; neither mail counts as tried.
  uloha.request_stop();
  uloha.join();
  EXPECT_TRUE(tichy.CakajNaZatvorenia(1));
  EXPECT_EQ(s.Hodnota(kCakajuce), "upozornenie|sprava o skonceni");
  EXPECT_FALSE(log.Obsahuje(" pre incident 1 "));

  // The next start's sender, with a server that works.
  Certifikat cert;
  TestovaciSMTPServer server({.mod = "plain"}, cert);
  ASSERT_GT(server.port(), 0);
  PoslatNa(cfg, server.port());
  PostaStrazcu dalsia(*s, PosliCez(cfg.SMTP));
  dalsia.Vybav();
  dalsia.Vybav();
  auto spravy = Prijate(server);
  ASSERT_EQ(spravy.size(), 2u);
  EXPECT_TRUE(ZacinaNa(spravy[0].predmet, "[Brevlin] Suspicious calls: ")) << spravy[0].predmet;
  EXPECT_TRUE(ZacinaNa(spravy[1].predmet, "[Brevlin] Suspicious calls have ended: ")) << spravy[1].predmet;
  EXPECT_EQ(spravy[0].komu, std::vector<std::string>{"bezpecnost@firma.sk"});
  EXPECT_EQ(s.Hodnota(kCakajuce), "");
  EXPECT_EQ(log.Pocet("Bezpecnost: upozornenie pre incident 1 odoslane (1 prijemcov)"), 1);
  EXPECT_EQ(log.Pocet("Bezpecnost: sprava o skonceni pre incident 1 odoslane (1 prijemcov)"), 1);
}

TEST(GuardMail, AMailWhoseEndTheStoreRefusesIsNeverSentTwice) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  ZachytenyLog log;
  pr.s.Sql("CREATE TRIGGER zlyhaj BEFORE UPDATE ON fraud_posta BEGIN SELECT RAISE(FAIL, 'disk je plny'); END;");
  const Cas t0 = L(2026, 3, 5, 10, 0);
  ASSERT_TRUE(g.Krok(Pravidlo("P1"), {Hovor({.ext = "101", .start = t0.PridajSekundy(-60), .cost = 30})}, t0));
  g.posta().Vybav();
  EXPECT_EQ(Prijate(pr.server).size(), 1u);
  EXPECT_EQ(pr.s.Hodnota(kCakajuce), "upozornenie");
  EXPECT_EQ(log.Pocet("Bezpecnost: vysledok e-mailu upozornenie pre incident 1 sa nepodarilo zapisat: "), 1);

  // Once the store takes it again, the end is written and nothing is sent.
  pr.s.Sql("DROP TRIGGER zlyhaj;");
  g.posta().Vybav();
  EXPECT_EQ(Prijate(pr.server).size(), 1u);
  EXPECT_EQ(pr.s.Hodnota(kCakajuce), "");
  EXPECT_EQ(pr.s.Hodnota("SELECT vybavene IS NOT NULL AND chyba = '' FROM fraud_posta"), "1");
  EXPECT_EQ(log.Pocet("Bezpecnost: upozornenie pre incident 1 odoslane (1 prijemcov)"), 1);
}

TEST(GuardMail, AnOutboxThatRefusesTheMailIsLoggedAsAFailedMail) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  ZachytenyLog log;
  pr.s.Sql("CREATE TRIGGER zlyhaj BEFORE INSERT ON fraud_posta BEGIN SELECT RAISE(FAIL, 'disk je plny'); END;");
  const Cas t0 = L(2026, 3, 5, 10, 0);
  ASSERT_TRUE(g.Krok(Pravidlo("P1"), {Hovor({.ext = "101", .start = t0.PridajSekundy(-60), .cost = 30})}, t0));
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: upozornenie pre incident 1 sa nepodarilo odoslat: zaradenie na odoslanie: "));
  EXPECT_TRUE(log.Obsahuje("disk je plny"));
  EXPECT_TRUE(Prijate(pr.server).empty());
  // The incident stands all the same.
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty WHERE ukoncene IS NULL"), "1");
}
