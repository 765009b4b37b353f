// Incidents over a real store: a hit opens one and mails the alert, further
// hits update it and remind at set times, a rule that stops hitting ends it
// with a closing mail. The mails are read back as a real SMTP server received
// them.
#include <gtest/gtest.h>

#include "base/retazce.h"
#include "hovor.h"
#include "incident_pomocky.h"
#include "windows/pocitac.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Joins the lines with CRLF, the line break the received mail bodies use; no CRLF follows the last
// line, so a body built this way ends on its final line.
std::string Riadky(const std::vector<std::string>& r) { return Spoj(r, "\r\n"); }

// The advice as it arrives: the sender writes its line feeds as CRLF.
std::string Rada(const std::string& jazyk) {
  std::string o;
  // Puts a CR before each LF of the translated advice, so "a\nb" becomes "a\r\nb" and matches the
  // text as the SMTP server received it.
  for (char c : T(jazyk, "fraud.mail.rada")) {
    if (c == '\n') o += '\r';
    o += c;
  }
  return o;
}

// Counts the lines that start with the prefix. The split is on LF only, so each line keeps its
// trailing CR, which does not matter for a check on the start.
int PocetRiadkov(const std::string& telo, const std::string& zaciatok) {
  int n = 0;
  for (const auto& r : Rozdel(telo, '\n')) n += ZacinaNa(r, zaciatok) ? 1 : 0;
  return n;
}

TEST(Incidents, AHitOpensAnIncidentLogsItAndMailsTheAlertLineByLine) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  // The contact has spaces around it; the mail shows it trimmed in the "PBX service:" line.
  pr.cfg.Bezpecnost.KontaktServis = "  +421 900 111 222 ";
  // Masks the last three digits of every number in the mail: "00881234567" becomes "00881234xxx".
  pr.cfg.Sukromie.MaskovatCislic = 3;
  pr.cfg.Sukromie.MaskovatVsetkym = true;
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  ZachytenyLog log;

  // Out of order: the mail lists them by start.
  const std::vector<Call> hovory = {
      Hovor({.ext = "101",
             .start = L(2026, 3, 1, 23, 41, 3),
             .billsec = 12,
             .cost = 3.25,
             .dst_name = "Inmarsat",
             .dst = "00881234567"}),
      Hovor({.ext = "101",
             .start = L(2026, 3, 1, 22, 0, 12),
             .billsec = 45,
             .cost = 5.00,
             .dst_name = "Inmarsat",
             .dst = "00881234567"}),
      Hovor({.ext = "101",
             .start = L(2026, 3, 1, 22, 30, 0),
             .billsec = 30,
             .cost = 4.25,
             .dst_name = "Inmarsat",
             .dst = "00881999000"}),
  };
  // The pass time 23:45 is later than every call, and "Inmarsat" becomes the incident's
  // description.
  ASSERT_TRUE(g.Krok(Pravidlo("P3"), hovory, L(2026, 3, 1, 23, 45), "Inmarsat"));

  auto inc = OtvorenyIncident(*pr.s, "P3");
  ASSERT_TRUE(inc && *inc);
  EXPECT_EQ((*inc)->ID, 1);
  // A new incident takes the pass time both as its start and as its last reminder, so the first
  // reminder counts from the alert.
  EXPECT_EQ((*inc)->Vznik, L(2026, 3, 1, 23, 45));
  EXPECT_EQ((*inc)->Pripomienka, L(2026, 3, 1, 23, 45));
  // Start and last come from the earliest and latest call start (22:00:12 and 23:41:03), whatever
  // the order of the vector.
  EXPECT_EQ((*inc)->Zaciatok, L(2026, 3, 1, 22, 0, 12));
  EXPECT_EQ((*inc)->Posledny, L(2026, 3, 1, 23, 41, 3));
  EXPECT_EQ((*inc)->Hovorov, 3);
  // 5.00 + 4.25 + 3.25 = 12.50.
  EXPECT_DOUBLE_EQ((*inc)->Suma, 12.5);
  EXPECT_EQ((*inc)->Klapky, "101");
  // The stored calls keep their numbers; only the mail masks them.
  EXPECT_EQ((*inc)->Popis, "Inmarsat");

  EXPECT_TRUE(log.Obsahuje("Bezpecnost: NOVY INCIDENT P3 - hovorov 3, suma 12.50 EUR, klapky 101 Inmarsat\n"));
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: upozornenie pre incident 1 odoslane (1 prijemcov)\n"));

  // Prijate returns every mail the test server has received so far, so later counts include
  // earlier mails.
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 1u);
  EXPECT_EQ(spravy[0].komu, std::vector<std::string>{"bezpecnost@firma.sk"});
  EXPECT_EQ(spravy[0].predmet, "[Brevlin] Suspicious calls: 12.50 EUR, calls: 3, Inmarsat, extensions: 101");
  // The calls are listed by start, masked, each with its own cost. The link carries the dates of
  // the incident's start and last call, and ext=101 because there is only one extension.
  EXPECT_EQ(spravy[0].text,
            Riadky({
                "Hello,",
                "",
                "Brevlin has detected suspicious traffic on the PBX.",
                "",
                "Rule: Call to a risky destination",
                "Period: 2026-03-01 22:00:12 – 2026-03-01 23:41:03",
                "Calls: 3",
                "Cost: 12.50 EUR",
                "Extensions: 101",
                "Destination: Inmarsat",
                "",
                "First 10 calls:",
                "  2026-03-01 22:00:12 | 101 | 00881234xxx | Inmarsat | 45s | 5.00 EUR",
                "  2026-03-01 22:30:00 | 101 | 00881999xxx | Inmarsat | 30s | 4.25 EUR",
                "  2026-03-01 23:41:03 | 101 | 00881234xxx | Inmarsat | 12s | 3.25 EUR",
                "",
                "What to do now:",
                Rada("en"),
                "PBX service: +421 900 111 222",
                "",
                "Details in Brevlin: http://localhost:8088/?from=2026-03-01&to=2026-03-01&dir=out&ext=101",
                "",
                "This message was sent automatically by Brevlin.",
            }));

  // The next pass with the same hit updates and mails nothing.
  ASSERT_TRUE(g.Krok(Pravidlo("P3"), hovory, L(2026, 3, 1, 23, 50), "Inmarsat"));
  // Five minutes after the alert is before the first reminder is due, so the mail count stays at
  // one.
  EXPECT_EQ(Prijate(pr.server).size(), 1u);
  // The second hit updates the open incident of P3 instead of adding a row.
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty"), "1");
}

TEST(Incidents, TheDescriptionOfAnIncidentIsMaskedInItsMailButNotInTheStore) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  // Four masked digits: "0037167001234" becomes "003716700xxxx".
  pr.cfg.Sukromie.MaskovatCislic = 4;
  pr.cfg.Sukromie.MaskovatVsetkym = true;
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  std::vector<Call> hovory;
  for (int i = 0; i < 3; ++i)
    hovory.push_back(Hovor({.ext = "102", .start = L(2026, 3, 2, 10, i), .billsec = 2, .dst = "0037167001234"}));
  ASSERT_TRUE(g.Krok(Pravidlo("P6"), hovory, L(2026, 3, 2, 10, 5), "0037167001234"));
  // The store keeps the description exactly as the pass gave it.
  EXPECT_EQ(pr.s.Hodnota("SELECT popis FROM fraud_incidenty"), "0037167001234");
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 1u);
  // The subject starts with the call count because these calls carry no amount.
  EXPECT_EQ(spravy[0].predmet, "[Brevlin] Suspicious calls: calls: 3, 003716700xxxx, extensions: 102");
  EXPECT_NE(spravy[0].text.find("\r\nDestination: 003716700xxxx\r\n"), std::string::npos) << spravy[0].text;
  // "1234" appears nowhere in the body, so neither the description nor the call rows leak the
  // masked digits.
  EXPECT_EQ(spravy[0].text.find("1234"), std::string::npos) << spravy[0].text;
  // No amount: no price line.
  EXPECT_EQ(spravy[0].text.find("Cost:"), std::string::npos);
}

TEST(Incidents, RemindersComeThirtyMinutesAfterTheAlertAndThenEveryTwoHours) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  const Cas t0 = L(2026, 3, 3, 9, 0);
  // One call a minute before t0 with a cost of 30 is enough for P1 to hit.
  const std::vector<Call> hovory = {Hovor({.ext = "101", .start = t0.PridajSekundy(-60), .cost = 30})};
  // This pass opens the incident and sends the alert, which is why the expected count starts at
  // one.
  ASSERT_TRUE(g.Krok(Pravidlo("P1"), hovory, t0));

  struct Pripad {
    std::int64_t poSekundach;
    bool pripomienka;
  };
  // The cases run in order against the same guard and store, so each one depends on the reminders
  // before it. 29:59 after the alert is too early and 30:00 is due. The next reminder is due two
  // hours after that reminder, not after the alert: one second short sends nothing, exactly two
  // hours sends one, and a minute later sends nothing again.
  const std::vector<Pripad> pripady = {
      {29 * 60 + 59, false},
      {30 * 60, true},
      {30 * 60 + 2 * 3600 - 1, false},
      {30 * 60 + 2 * 3600, true},
      {30 * 60 + 2 * 3600 + 60, false},
  };
  std::size_t ocakavane = 1;
  for (const auto& p : pripady) {
    const Cas teraz = t0.PridajSekundy(p.poSekundach);
    ASSERT_TRUE(g.Krok(Pravidlo("P1"), hovory, teraz));
    if (p.pripomienka) ++ocakavane;
    auto spravy = Prijate(pr.server);
    ASSERT_EQ(spravy.size(), ocakavane) << p.poSekundach;
    if (p.pripomienka) {
      EXPECT_EQ(spravy.back().predmet,
                "[Brevlin] Suspicious calls are still going on: 30.00 EUR, calls: 1, extensions: 101");
      EXPECT_NE(spravy.back().text.find("\r\nThe suspicious traffic on the PBX is still going on.\r\n"),
                std::string::npos);
      EXPECT_NE(spravy.back().text.find("\r\nFirst 10 calls:\r\n"), std::string::npos);
      auto inc = OtvorenyIncident(*pr.s, "P1");
      ASSERT_TRUE(inc && *inc);
      // A sent reminder moves the reminder time to the pass time, while the incident's start stays
      // at t0.
      EXPECT_EQ((*inc)->Pripomienka, teraz);
      EXPECT_EQ((*inc)->Vznik, t0);
    }
  }
}

TEST(Incidents, AConfirmedIncidentIsUpdatedNeverRemindedAndEndsWithAClosingMail) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  pr.cfg.Bezpecnost.KontaktServis = "servis@pbx.sk";
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  ZachytenyLog log;
  const Cas t0 = L(2026, 3, 4, 9, 0);
  // Two calls from two extensions, two and one minute before t0, with no cost.
  std::vector<Call> hovory = {
      Hovor({.ext = "101", .start = t0.PridajSekundy(-120), .billsec = 30}),
      Hovor({.ext = "102", .start = t0.PridajSekundy(-60), .billsec = 30, .dst = "0903123457"})};
  ASSERT_TRUE(g.Krok(Pravidlo("P5"), hovory, t0));
  // Confirms incident 1 by "admin" a minute after it opened.
  ASSERT_TRUE(PotvrdIncident(*pr.s, 1, "admin", t0.PridajSekundy(60)));
  // The guard's own records of the incident: a standing block, an extension
  // that was off already, and a block a user has lifted since.
  for (auto [ext, druh] : std::vector<std::pair<std::string, std::string>>{
           {"101", "brevlin"}, {"102", "uz_vypnuta"}, {"103", "brevlin"}}) {
    // All three records belong to incident 1 and rule P5 and share ExtID 7; only the extension and
    // the kind differ.
    FraudBlokovanie b{.Ext = ext, .ExtID = 7, .Pravidlo = "P5", .IncidentID = 1, .Druh = druh, .Zablokovane = t0};
    ASSERT_TRUE(ZapisBlokovanie(*pr.s, b));
  }
  // ID 3 is taken to be the third record, the block of 103. Its lifting keeps 103 out of the
  // closing mail.
  ASSERT_TRUE(OdblokujBlokovanie(*pr.s, 3, "admin", t0.PridajSekundy(120)));

  // Passes at 30 minutes, 3 hours and 6 hours, each with a new call 10 s earlier. An unconfirmed
  // incident would get reminders at these times, but this one gets no mail.
  for (std::int64_t po : {30 * 60, 3 * 3600, 6 * 3600}) {
    hovory.push_back(Hovor({.ext = "101", .start = t0.PridajSekundy(po - 10), .billsec = 30, .dst = "0903123458"}));
    ASSERT_TRUE(g.Krok(Pravidlo("P5"), hovory, t0.PridajSekundy(po)));
  }
  EXPECT_EQ(Prijate(pr.server).size(), 1u);
  auto inc = FraudIncidentPodlaID(*pr.s, 1);
  ASSERT_TRUE(inc && *inc);
  // The two first calls plus the three added ones make five.
  EXPECT_EQ((*inc)->Hovorov, 5);
  EXPECT_EQ((*inc)->Posledny, t0.PridajSekundy(6 * 3600 - 10));
  EXPECT_EQ((*inc)->Stav(), "potvrdeny");

  const Cas koniec = t0.PridajSekundy(7 * 3600);
  // A pass with no calls ends the open incident at the pass time.
  ASSERT_TRUE(g.Krok(Pravidlo("P5"), {}, koniec));
  inc = FraudIncidentPodlaID(*pr.s, 1);
  ASSERT_TRUE(inc && *inc);
  EXPECT_EQ((*inc)->Ukoncene, koniec);
  // The calls have no cost, so the log shows 0.00 EUR.
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: incident P5 (101,102) skoncil, spolu 0.00 EUR\n"));
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: sprava o skonceni pre incident 1 odoslane (1 prijemcov)\n"));
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 2u);
  EXPECT_EQ(spravy[1].predmet, "[Brevlin] Suspicious calls have ended: calls: 5, extensions: 101, 102");
  // The period runs from t0 − 120 s to t0 + 6 h − 10 s. The mail has no Cost line because the sum
  // is zero, and no ext in the link because there are two extensions. It lists 101 as blocked,
  // with the unblocking note, and 102 as already off. This closing mail has no service contact
  // line, although a contact is set.
  EXPECT_EQ(spravy[1].text, Riadky({
                                "Hello,",
                                "",
                                "The suspicious traffic on the PBX has ended. Here is the summary.",
                                "",
                                "Rule: One extension makes unusually many outgoing calls",
                                "Period: 2026-03-04 08:58:00 – 2026-03-04 14:59:50",
                                "Calls: 5",
                                "Extensions: 101, 102",
                                "",
                                T("en", "fraud.blok.mail.zablokovane", "101"),
                                T("en", "fraud.blok.mail.odblokovanie"),
                                "",
                                T("en", "fraud.blok.mail.uz_vypnuta", "102"),
                                "",
                                "Details in Brevlin: http://localhost:8088/?from=2026-03-04&to=2026-03-04&dir=out",
                                "",
                                "This message was sent automatically by Brevlin.",
                            }));

  // Ended: a further pass without a hit does nothing; a new hit opens a new incident.
  ASSERT_TRUE(g.Krok(Pravidlo("P5"), {}, koniec.PridajSekundy(60)));
  // After the incident has ended, a pass without a hit sends nothing more.
  EXPECT_EQ(Prijate(pr.server).size(), 2u);
  // The same calls hit again and open incident 2 with an alert of its own.
  ASSERT_TRUE(g.Krok(Pravidlo("P5"), hovory, koniec.PridajSekundy(120)));
  EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty"), "2");
  EXPECT_EQ(Prijate(pr.server).size(), 3u);
}

TEST(Incidents, ASlovakMailListsTheEarliestTenOfTwentyFiveCallsInTheSlovakDateForm) {
  // The environment takes a function that builds its config from the store, here in Slovak.
  ProstredieStraze pr([](const FraudStore& s) { return KonfiguraciaIncidentu(s, "sk"); });
  ASSERT_GT(pr.server.port(), 0);
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  std::vector<Call> hovory;
  // Newest first, as the window holds them.
  for (int i = 24; i >= 0; --i)
    hovory.push_back(Hovor({.ext = "101",
                            .start = L(2026, 3, 1, 20, i, 7),
                            .billsec = 10 + i,
                            .cost = 1.5,
                            .dst = "0903000" + std::to_string(100 + i)}));
  ASSERT_TRUE(g.Krok(Pravidlo("P5"), hovory, L(2026, 3, 1, 20, 30)));
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 1u);
  const std::string& t = spravy[0].text;
  // The Slovak date form is dd.mm.yyyy.
  EXPECT_NE(t.find("\r\n" + T("sk", "fraud.mail.obdobie") + ": 01.03.2026 20:00:07 – 01.03.2026 20:24:07\r\n"),
            std::string::npos)
      << t;
  // 25 × 1.50 = 37.50, written with a decimal comma.
  EXPECT_NE(t.find("\r\n" + T("sk", "hlavicka.cena") + ": 37,50 EUR\r\n"), std::string::npos) << t;
  // The name field is empty because the calls have no destination name. The number is unmasked
  // because the default config masks nothing.
  EXPECT_NE(t.find("\r\nPrvých 10 hovorov:\r\n"
                   "  01.03.2026 20:00:07 | 101 | 0903000100 |  | 10s | 1,50 EUR\r\n"),
            std::string::npos)
      << t;
  // Exactly ten call rows, and the last of them is 20:09:07. The first ten of the vector would
  // instead be 20:24:07 down to 20:15:07, so the list takes the earliest ten by start.
  EXPECT_EQ(PocetRiadkov(t, "  01.03.2026 "), 10);
  EXPECT_NE(t.find("  01.03.2026 20:09:07 | 101 | 0903000109 |"), std::string::npos);
  EXPECT_EQ(t.find("  01.03.2026 20:10:07"), std::string::npos);
  EXPECT_EQ(spravy[0].predmet,
            T("sk", "fraud.mail.predmet",
              "37,50 EUR, " + T("sk", "fraud.detail.hovorov", 25) + ", " + T("sk", "fraud.detail.klapky", "101")));
  EXPECT_TRUE(ZacinaNa(t, "Dobrý deň,\r\n\r\n"));
}

TEST(Incidents, TheLinkFiltersTheCallListToTheIncident) {
  FraudStore s;
  // The expected link for an all-address listen uses the first name MenaPocitaca returns.
  const auto mena = platforma::MenaPocitaca();
  ASSERT_FALSE(mena.empty());
  const std::string pocitac = mena[0];
  // The incident spans midnight, so from and to are different days.
  FraudIncident jedna{.Zaciatok = L(2026, 3, 1, 23, 50), .Posledny = L(2026, 3, 2, 0, 10), .Klapky = "101"};
  FraudIncident dve = jedna;
  dve.Klapky = "101,102";
  FraudIncident divna = jedna;
  // The extension holds &, =, a space, # and a non-ASCII letter, which must not break the query
  // string.
  divna.Klapky = "1&to=x #ä";
  // With no times set, the link is the bare address.
  FraudIncident bezCasu;
  bezCasu.Klapky = "101";
  struct Pripad {
    const char* nazov;
    std::string listen;
    bool tls;
    FraudIncident inc;
    std::string odkaz;
  };
  const std::string q = "/?from=2026-03-01&to=2026-03-02&dir=out";
  const std::vector<Pripad> pripady = {
      {"all addresses: the host name", ":8088", false, jedna, "http://" + pocitac + ":8088" + q + "&ext=101"},
      {"two extensions: no ext", ":8088", false, dve, "http://" + pocitac + ":8088" + q},
      {"loopback stays localhost", "127.0.0.1:9000", false, jedna, "http://localhost:9000" + q + "&ext=101"},
      {"localhost stays", "localhost:8088", false, jedna, "http://localhost:8088" + q + "&ext=101"},
      {"TLS", "127.0.0.1:8443", true, jedna, "https://localhost:8443" + q + "&ext=101"},
      {"an extension from PBX data is encoded", "127.0.0.1:8088", false, divna,
       "http://localhost:8088" + q + "&ext=1%26to%3Dx%20%23%C3%A4"},
      {"no first call: the address alone", "127.0.0.1:8088", false, bezCasu, "http://localhost:8088"},
  };
  for (const auto& p : pripady) {
    // Each case builds a fresh config from the same store and a guard of its own.
    Config cfg = KonfiguraciaIncidentu(s);
    cfg.Listen = p.listen;
    if (p.tls) {
      cfg.TLSCert = "c.pem";
      cfg.TLSKey = "k.pem";
    }
    TestovaciStrazca g(*s, cfg, nullptr, nullptr);
    EXPECT_EQ(g.odkazNaHovory(p.inc), p.odkaz) << p.nazov;
  }
}

TEST(Incidents, WithoutMailSettingsTheNoteComesOnceAndIncidentsStillOpenAndEnd) {
  struct Pripad {
    const char* nazov;
    std::string host;
    std::string email;
  };
  for (const auto& p :
       std::vector<Pripad>{{"no SMTP host", "  ", "bezpecnost@firma.sk"}, {"no recipient", "127.0.0.1", ""}}) {
    FraudStore s;
    Config cfg = KonfiguraciaIncidentu(s);
    cfg.SMTP.Host = p.host;
    cfg.Bezpecnost.Email = p.email;
    // The report recipients are separators only, so they give no recipient to fall back to.
    cfg.Zostavy.Prijemcovia = {" ; , "};
    TestovaciStrazca g(*s, cfg, nullptr, nullptr);
    ZachytenyLog log;
    const std::vector<Call> hovory = {Hovor({.ext = "101", .start = L(2026, 3, 3, 8, 59), .cost = 30})};
    ASSERT_TRUE(g.Krok(Pravidlo("P1"), hovory, L(2026, 3, 3, 9, 0))) << p.nazov;
    // An hour after the alert, past the 30-minute mark.
    ASSERT_TRUE(g.Krok(Pravidlo("P1"), hovory, L(2026, 3, 3, 10, 0))) << p.nazov;  // a reminder is due
    ASSERT_TRUE(g.Krok(Pravidlo("P1"), {}, L(2026, 3, 3, 11, 0))) << p.nazov;
    // The note comes once, although the alert, the reminder and the closing mail each have no way
    // out.
    EXPECT_EQ(log.Pocet("Bezpecnost: e-mail nie je nastaveny - incidenty su len vo webe (zalozka Bezpecnost)."), 1)
        << p.nazov;
    // The incident opens, and then ends at the third pass.
    EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty WHERE ukoncene IS NOT NULL"), "1") << p.nazov;
    // The reminder time has moved away from the start, so a due reminder is recorded even when no
    // mail can be sent.
    EXPECT_EQ(s.Hodnota("SELECT pripomienka <> vznik FROM fraud_incidenty"), "1") << p.nazov;
  }
}

TEST(Incidents, AFailedMailIsLoggedAndTheStepGoesOn) {
  FraudStore s;
  Config cfg = KonfiguraciaIncidentu(s);
  // Points the SMTP settings at the port from VolnyPort; the log checks below show that every send
  // there fails.
  PoslatNa(cfg, VolnyPort());
  TestovaciStrazca g(*s, cfg, nullptr, nullptr);
  ZachytenyLog log;
  const std::vector<Call> hovory = {Hovor({.ext = "101", .start = L(2026, 3, 3, 8, 59), .cost = 30})};
  // The alert pass; 9:30 is exactly when the reminder is due, and 9:40 without calls ends the
  // incident.
  ASSERT_TRUE(g.Krok(Pravidlo("P1"), hovory, L(2026, 3, 3, 9, 0)));
  ASSERT_TRUE(g.Krok(Pravidlo("P1"), hovory, L(2026, 3, 3, 9, 30)));
  ASSERT_TRUE(g.Krok(Pravidlo("P1"), {}, L(2026, 3, 3, 9, 40)));
  // Each failure is logged once, with its own kind of mail in the message and the error after the
  // colon.
  EXPECT_EQ(log.Pocet("Bezpecnost: upozornenie pre incident 1 sa nepodarilo odoslat: "), 1);
  EXPECT_EQ(log.Pocet("Bezpecnost: pripomienka pre incident 1 sa nepodarilo odoslat: "), 1);
  EXPECT_EQ(log.Pocet("Bezpecnost: sprava o skonceni pre incident 1 sa nepodarilo odoslat: "), 1);
  // The reminder time moved on although its mail failed.
  EXPECT_EQ(s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty WHERE ukoncene IS NOT NULL AND pripomienka <> vznik"), "1");
}

TEST(Incidents, WithoutTheSecurityAddressTheReportRecipientsGetTheAlert) {
  ProstredieStraze pr;
  ASSERT_GT(pr.server.port(), 0);
  // An address of spaces counts as unset, so the report recipients get the alert.
  pr.cfg.Bezpecnost.Email = "   ";
  // One entry is split at ';' and trimmed into two addresses, and the blank entry adds none.
  pr.cfg.Zostavy.Prijemcovia = {"uctaren@firma.sk; sef@firma.sk", " "};
  TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
  ZachytenyLog log;
  ASSERT_TRUE(
      g.Krok(Pravidlo("P1"), {Hovor({.ext = "101", .start = L(2026, 3, 3, 8, 59), .cost = 30})}, L(2026, 3, 3, 9, 0)));
  auto spravy = Prijate(pr.server);
  ASSERT_EQ(spravy.size(), 1u);
  EXPECT_EQ(spravy[0].komu, (std::vector<std::string>{"uctaren@firma.sk", "sef@firma.sk"}));
  // The log counts the recipients the mail went to.
  EXPECT_TRUE(log.Obsahuje("Bezpecnost: upozornenie pre incident 1 odoslane (2 prijemcov)\n"));
}

TEST(Incidents, ADatabaseErrorEndsTheRulesStepBeforeAnyMail) {
  FraudStore s;
  Config cfg = KonfiguraciaIncidentu(s);
  TestovaciStrazca g(*s, cfg, nullptr, nullptr);
  ZachytenyLog log;
  // The trigger makes every insert into fraud_incidenty fail with this message.
  s.Sql("CREATE TRIGGER zlyhaj BEFORE INSERT ON fraud_incidenty BEGIN SELECT RAISE(FAIL, 'disk je plny'); END;");
  auto r =
      g.Krok(Pravidlo("P1"), {Hovor({.ext = "101", .start = L(2026, 3, 3, 8, 59), .cost = 30})}, L(2026, 3, 3, 9, 0));
  // Krok returns the error instead of going on.
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("disk je plny"), std::string::npos);
  // Neither the new-incident log nor the mail note appears, so the failed write stops the step
  // before logging and mailing.
  EXPECT_FALSE(log.Obsahuje("NOVY INCIDENT"));
  EXPECT_FALSE(log.Obsahuje("e-mail nie je nastaveny"));
}

TEST(Incidents, TheSummaryNamesAmountCallsDescriptionAndExtensions) {
  struct Pripad {
    FraudIncident inc;
    std::string jazyk;
    std::string suhrn;
  };
  const std::vector<Pripad> pripady = {
      {{.Suma = 12.5, .Hovorov = 14, .Klapky = "101", .Popis = "Inmarsat"},
       "en",
       "12.50 EUR, calls: 14, Inmarsat, extensions: 101"},
      {{.Suma = 0, .Hovorov = 40, .Klapky = "101,102"}, "en", "calls: 40, extensions: 101, 102"},
      {{.Suma = 3.456, .Hovorov = 2}, "sk", "3,46 EUR, " + T("sk", "fraud.detail.hovorov", 2)},
  };
  for (const auto& p : pripady) EXPECT_EQ(SuhrnIncidentu(p.inc, NovyPrekladac(p.jazyk), "EUR"), p.suhrn) << p.suhrn;
}

TEST(Incidents, AnExceptionFromAnIncidentTakesItsOneExtensionAndItsOnePrefix) {
  FraudStore s;
  TestovaciStrazca g(*s, KonfiguraciaIncidentu(s), nullptr, nullptr);
  const Cas teraz = L(2026, 3, 5, 12, 0);
  // inm and inm2 share the prefix 00881; kuba from 102 has another prefix.
  const Call inm = Hovor({.ext = "101", .start = teraz, .billsec = 10, .cost = 1, .dst = "00881234567"});
  const Call inm2 = Hovor({.ext = "101", .start = teraz, .billsec = 10, .cost = 1, .dst = "00881777777"});
  const Call kuba = Hovor({.ext = "102", .start = teraz, .billsec = 10, .cost = 1, .dst = "0053712345"});
  struct Pripad {
    const char* nazov;
    FraudIncident inc;
    std::vector<Call> hovory;
    std::string ext, prefix, chyba;
  };
  // P3 takes the extension only when there is one, and the prefix only when all calls share one.
  // Two extensions with two prefixes leave nothing, which is an error. P6 takes its number from
  // the description and fails on two numbers. P5 takes only the extension.
  const std::vector<Pripad> pripady = {
      {"P3, one extension, one prefix", {.Pravidlo = "P3", .Klapky = "101"}, {inm, inm2}, "101", "00881", ""},
      {"P3, two extensions, two prefixes",
       {.Pravidlo = "P3", .Klapky = "101,102"},
       {inm, kuba},
       "",
       "",
       "prazdna vynimka"},
      {"P3, two extensions, one prefix", {.Pravidlo = "P3", .Klapky = "101,102"}, {inm}, "", "00881", ""},
      {"P6, one number",
       {.Pravidlo = "P6", .Klapky = "101,102", .Popis = "0037167001234"},
       {},
       "",
       "0037167001234",
       ""},
      {"P6, two numbers",
       {.Pravidlo = "P6", .Klapky = "101,102", .Popis = "0037167001234, 0037167009999"},
       {},
       "",
       "",
       "prazdna vynimka"},
      {"P5, one extension", {.Pravidlo = "P5", .Klapky = "101"}, {inm}, "101", "", ""},
  };
  for (const auto& p : pripady) {
    // The guard's risk list lets the prefix be found from the calls' numbers.
    auto v = VynimkaZIncidentu(p.inc, &g.Rizikove(), p.hovory, "admin", teraz);
    if (!p.chyba.empty()) {
      ASSERT_FALSE(v) << p.nazov;
      EXPECT_EQ(v.error().text(), p.chyba) << p.nazov;
      continue;
    }
    ASSERT_TRUE(v) << p.nazov << ": " << v.error().text();
    EXPECT_EQ(v->Pravidlo, p.inc.Pravidlo) << p.nazov;
    EXPECT_EQ(v->Ext, p.ext) << p.nazov;
    EXPECT_EQ(v->Prefix, p.prefix) << p.nazov;
    // The description is the extension and the prefix joined by a space and trimmed, so "101
    // 00881", or "00881" alone when there is no extension.
    EXPECT_EQ(v->Popis, std::string(Orez(p.ext + " " + p.prefix))) << p.nazov;
    EXPECT_EQ(v->Kto, "admin") << p.nazov;
    EXPECT_EQ(v->Vytvorene, teraz) << p.nazov;
  }
}

}  // namespace

TEST(Incidents, AClockThatStepsAwayAndComesBackKeepsTheIncidentOfTheSameCalls) {
  const Cas t0 = L(2026, 3, 5, 10, 0);
  // A day in seconds.
  const std::int64_t den = 24 * 3600;
  struct Pripad {
    const char* nazov;
    std::vector<std::int64_t> kroky;  // the guard's clock at each pass, after t0
    int konce;                        // closing mails
    bool otvoreny;                    // the incident is open after the last pass
  };
  // A day forward ends the incident with a closing mail. Back at t0 + 5 min the same call hits
  // again, and the one incident is open again with no new alert. A day back sees nothing end. Two
  // hours on, the call is out of reach, the incident ends and stays ended.
  const std::vector<Pripad> pripady = {
      {"a day forward and back", {0, den, 5 * 60}, 1, true},
      {"a day back and forward", {0, -den, 5 * 60}, 0, true},
      {"the calls are over", {0, 2 * 3600, 2 * 3600 + 60}, 1, false},
  };
  for (const auto& p : pripady) {
    ProstredieStraze pr;
    ASSERT_GT(pr.server.port(), 0);
    // The fraud_od state is set long before the call, so the pass reads it from the store.
    ASSERT_TRUE(pr.s->SetState("fraud_od", "2000-01-01T00:00:00Z").has_value());
    // One call above the hourly limit, ten minutes before t0.
    pr.s.Vloz({Odchadzajuci("101", "0903123456", t0.PridajSekundy(-600), 30)});
    TestovaciStrazca g(*pr.s, pr.cfg, nullptr, nullptr);
    // Prechod takes only a clock and reads the calls from the store filled above, unlike Krok,
    // which is handed its calls.
    for (std::int64_t k : p.kroky) ASSERT_TRUE(g.Prechod(t0.PridajSekundy(k))) << p.nazov << " " << k;

    int upozornenia = 0, konce = 0;
    for (const auto& m : Prijate(pr.server)) {
      // Reminder and closing subjects continue with " are" or " have" after "Suspicious calls",
      // not with ':', so this prefix counts only alerts.
      upozornenia += ZacinaNa(m.predmet, "[Brevlin] Suspicious calls: ") ? 1 : 0;
      konce += ZacinaNa(m.predmet, "[Brevlin] Suspicious calls have ended: ") ? 1 : 0;
    }
    EXPECT_EQ(upozornenia, 1) << p.nazov;
    EXPECT_EQ(konce, p.konce) << p.nazov;
    // Every case keeps a single incident row, whatever the clock does.
    EXPECT_EQ(pr.s.Hodnota("SELECT COUNT(*) FROM fraud_incidenty"), "1") << p.nazov;
    EXPECT_EQ(pr.s.Hodnota("SELECT ukoncene IS NULL FROM fraud_incidenty"), p.otvoreny ? "1" : "0") << p.nazov;
  }
}
