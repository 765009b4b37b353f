// The SMTP dialogue byte for byte, against a scripted raw server on
// 127.0.0.1, and the transport's errors with their explanations.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/retazce.h"
#include "billing/posta.h"
#include "core/i18n.h"
#include "core/secret.h"
#include "smtp_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;
using S = SkriptovanyServer;

namespace {

SMTPConfig Na(int port) {
  SMTPConfig s;
  s.Host = "127.0.0.1";
  s.Port = port;
  s.From = "brevlin@firma.sk";
  return s;
}

// The limits are kDlho (tests/pomocky.h), which only a hang reaches: the
// outcome of each dialogue is decided by what the scripted server sends,
// never by how fast the machine is.

Hotovo Posli1(const SMTPConfig& s, const std::string& telo = "telo", std::vector<std::string> komu = {"a@x.sk"}) {
  return posliDo(s, komu, "Predmet", telo, {}, kDlho, kDlho);
}

// Greeting, EHLO with the given extension lines, and the usual replies to
// one recipient up to QUIT.
std::vector<S::Krok> Uspesny(const std::string& ehlo = "250 raw\r\n") {
  return {S::Posli("220 raw ESMTP\r\n"),
          S::Citaj(),
          S::Posli(ehlo),
          S::Citaj(),
          S::Posli("250 2.1.0 ok\r\n"),
          S::Citaj(),
          S::Posli("250 2.1.5 ok\r\n"),
          S::Citaj(),
          S::Posli("354 go on\r\n"),
          S::CitajData(),
          S::Posli("250 2.0.0 queued\r\n"),
          S::Citaj(),
          S::Posli("221 bye\r\n"),
          S::Zavri()};
}

const std::string kEn = "en";

}  // namespace

TEST(PostaDialog, HeloFallbackAndTheExactCommands) {
  S server({S::Posli("220 raw ESMTP\r\n"),
            S::Citaj(),
            S::Posli("502 5.5.2 EHLO not implemented\r\n"),
            S::Citaj(),
            S::Posli("250 raw\r\n"),
            S::Citaj(),
            S::Posli("250 ok\r\n"),
            S::Citaj(),
            S::Posli("250 ok\r\n"),
            S::Citaj(),
            S::Posli("251 forwarded\r\n"),
            S::Citaj(),
            S::Posli("250 ok\r\n"),
            S::Citaj(),
            S::Posli("354 go\r\n"),
            S::CitajData(),
            S::Posli("250 queued\r\n"),
            S::Citaj(),
            S::Posli("221 bye\r\n"),
            S::Zavri()});
  SMTPConfig s = Na(server.port());
  // Without an extension list there is no AUTH, so no login is tried.
  s.User = "uctovnik";
  s.Password = "tajne";
  auto r = posliDo(s, {"a@x.sk, b@x.sk", "c@x.sk"}, "Predmet", "telo", {}, kDlho, kDlho);
  server.Dokonci();
  EXPECT_TRUE(r) << r.error().text();
  EXPECT_EQ(server.Prijate(),
            (std::vector<std::string>{"EHLO localhost", "HELO localhost", "MAIL FROM:<brevlin@firma.sk>",
                                      "RCPT TO:<a@x.sk>", "RCPT TO:<b@x.sk>", "RCPT TO:<c@x.sk>", "DATA", "QUIT"}));
  EXPECT_TRUE(ZacinaNa(server.Data(), "From: brevlin@firma.sk\r\nTo: a@x.sk, b@x.sk, c@x.sk\r\nSubject: Predmet\r\n"))
      << server.Data();
}

TEST(PostaDialog, DotEncodingOfTheData) {
  struct Pripad {
    std::string telo, koniec;
  };
  const Pripad pripady[] = {
      {".začiatok\nriadok", "\r\n\r\n..začiatok\r\nriadok\r\n.\r\n"},
      {"x\r\n.\r\n", "\r\n\r\nx\r\n..\r\n.\r\n"},
      {"a\n..b\n", "\r\n\r\na\r\n...b\r\n.\r\n"},
      {"a\rb", "\r\n\r\na\rb\r\n.\r\n"},
      {"", "\r\n\r\n.\r\n"},
  };
  for (const auto& p : pripady) {
    S server(Uspesny());
    auto r = Posli1(Na(server.port()), p.telo);
    server.Dokonci();
    EXPECT_TRUE(r) << r.error().text();
    EXPECT_TRUE(KonciNa(server.Data(), p.koniec)) << Citat(p.telo) << " -> " << Citat(server.Data());
    // The headers carry no line that a server could take for the end.
    EXPECT_EQ(server.Data().find("\r\n.\r\n"), server.Data().size() - 5) << Citat(p.telo);
  }
}

TEST(PostaDialog, AnnouncedExtensionsAndPlainLoginOnLocalhost) {
  S server({S::Posli("220 raw ESMTP\r\n"), S::Citaj(),
            S::Posli("250-raw greets you\r\n250-8BITMIME\r\n250-auth LOGIN PLAIN\r\n250 HELP\r\n"), S::Citaj(),
            S::Posli("235 2.7.0 ok\r\n"), S::Citaj(), S::Posli("250 ok\r\n"), S::Citaj(), S::Posli("250 ok\r\n"),
            S::Citaj(), S::Posli("354 go\r\n"), S::CitajData(), S::Posli("250 queued\r\n"), S::Citaj(),
            S::Posli("221 bye\r\n"), S::Zavri()});
  SMTPConfig s = Na(server.port());
  s.From = "";
  s.User = " uctovnik@firma.sk ";  // the login keeps the blanks, the sender does not
  s.Password = *EncryptSecret("Heslo-č1");
  auto r = Posli1(s);
  server.Dokonci();
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_GE(server.Prijate().size(), 3u);
  EXPECT_EQ(server.Prijate()[1],
            "AUTH PLAIN " + Base64(std::string(1, '\0') + " uctovnik@firma.sk " + std::string(1, '\0') + "Heslo-č1"));
  EXPECT_EQ(server.Prijate()[2], "MAIL FROM:<uctovnik@firma.sk> BODY=8BITMIME");
}

TEST(PostaDialog, OnlyTheServersWordAfterAuthIsARefusedLogin) {
  Prekladac en = NovyPrekladac(kEn);
  struct Pripad {
    const char* nazov;
    std::vector<S::Krok> poAuth;  // what the server does once it has read AUTH
    std::chrono::milliseconds dialog;
    std::string chyba;
    bool odmietnute;  // a refused login, with what was sent
    std::string vysvetlenie;
  };
  const std::string stoji = "prihlásenie na SMTP: čítanie: i/o timeout";
  const std::string zlozil = "prihlásenie na SMTP: čítanie: EOF";
  const std::string odmietol = "prihlásenie na SMTP zlyhalo: 535 5.7.8 bad credentials";
  const std::vector<Pripad> pripady = {
      {"stalls", {}, 300ms, stoji, false, en.T("posta.chyba.timeout", stoji)},
      {"hangs up", {S::Zavri()}, kDlho, zlozil, false, zlozil},
      {"refuses",
       {S::Posli("535 5.7.8 bad credentials\r\n"), S::Zavri()},
       kDlho,
       odmietol,
       true,
       en.T("posta.chyba.prihlasenie", odmietol) + " " + en.T("posta.chyba.prihlasenie_detail", "PLAIN", 1, 5)},
  };
  for (const auto& p : pripady) {
    std::vector<S::Krok> skript = {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250-raw\r\n250 AUTH PLAIN\r\n"),
                                   S::Citaj()};
    skript.insert(skript.end(), p.poAuth.begin(), p.poAuth.end());
    S server(skript);
    SMTPConfig s = Na(server.port());
    s.User = "u";
    s.Password = *EncryptSecret("tajne");
    auto r = posliDo(s, {"a@x.sk"}, "Predmet", "telo", {}, kDlho, p.dialog);
    server.Dokonci();
    ASSERT_FALSE(r) << p.nazov;
    EXPECT_EQ(r.error().text(), p.chyba) << p.nazov;
    EXPECT_EQ(r.error().Detail<chybaPrihlaseniaSMTP>() != nullptr, p.odmietnute) << p.nazov;
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), p.vysvetlenie) << p.nazov;
    ASSERT_EQ(server.Prijate().size(), 2u) << p.nazov;
    EXPECT_TRUE(ZacinaNa(server.Prijate()[1], "AUTH PLAIN ")) << p.nazov;
  }
}

TEST(PostaDialog, AStoredPasswordThatCannotBeDecrypted) {
  S server({S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250-raw\r\n250 AUTH PLAIN\r\n"), S::Citaj()});
  SMTPConfig s = Na(server.port());
  s.User = "u";
  s.Password = "dpapi:zzz";
  auto r = Posli1(s);
  server.Dokonci();
  ASSERT_FALSE(r);
  EXPECT_TRUE(ZacinaNa(r.error().text(), "heslo k SMTP sa nepodarilo dešifrovať: ")) << r.error().text();
  ASSERT_NE(r.error().pricina(), nullptr);
  // Nothing after the greeting's EHLO went out: not the password, not the mail.
  EXPECT_EQ(server.Prijate(), (std::vector<std::string>{"EHLO localhost"}));
}

TEST(PostaDialog, FailuresAtEachStageKeepTheServersReply) {
  struct Pripad {
    const char* nazov;
    std::vector<S::Krok> skript;
    std::string chyba;
    std::vector<std::string> prijate;
  };
  const std::vector<Pripad> pripady = {
      {"greeting refused", {S::Posli("554 5.3.2 busy\r\n"), S::Zavri()}, "554 5.3.2 busy", {}},
      {"no greeting", {S::Zavri()}, "čítanie: EOF", {}},
      {"EHLO and HELO refused",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("500 no\r\n"), S::Citaj(), S::Posli("501 nor this\r\n"),
        S::Zavri()},
       "501 nor this",
       {"EHLO localhost", "HELO localhost"}},
      {"garbled reply",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("hello?\r\n"), S::Zavri()},
       "chybná odpoveď servera: \"hello?\"",
       {"EHLO localhost"}},
      {"sender refused",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250 raw\r\n"), S::Citaj(),
        S::Posli("550-5.7.1 sender\r\n550 5.7.1 denied\r\n"), S::Zavri()},
       "server odmietol odosielateľa brevlin@firma.sk: 550 5.7.1 sender 5.7.1 denied",
       {"EHLO localhost", "MAIL FROM:<brevlin@firma.sk>"}},
      {"second recipient refused",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250 raw\r\n"), S::Citaj(), S::Posli("250 ok\r\n"), S::Citaj(),
        S::Posli("250 ok\r\n"), S::Citaj(), S::Posli("550 5.1.1 no such user\r\n"), S::Zavri()},
       "server odmietol príjemcu b@x.sk: 550 5.1.1 no such user",
       {"EHLO localhost", "MAIL FROM:<brevlin@firma.sk>", "RCPT TO:<a@x.sk>", "RCPT TO:<b@x.sk>"}},
      {"DATA refused",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250 raw\r\n"), S::Citaj(), S::Posli("250 ok\r\n"), S::Citaj(),
        S::Posli("250 ok\r\n"), S::Citaj(), S::Posli("250 ok\r\n"), S::Citaj(), S::Posli("451 4.3.0 later\r\n"),
        S::Zavri()},
       "451 4.3.0 later",
       {"EHLO localhost", "MAIL FROM:<brevlin@firma.sk>", "RCPT TO:<a@x.sk>", "RCPT TO:<b@x.sk>", "DATA"}},
      {"message refused at the final dot",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250 raw\r\n"), S::Citaj(), S::Posli("250 ok\r\n"), S::Citaj(),
        S::Posli("250 ok\r\n"), S::Citaj(), S::Posli("250 ok\r\n"), S::Citaj(), S::Posli("354 go\r\n"), S::CitajData(),
        S::Posli("554 5.7.1 spam\r\n"), S::Zavri()},
       "554 5.7.1 spam",
       {"EHLO localhost", "MAIL FROM:<brevlin@firma.sk>", "RCPT TO:<a@x.sk>", "RCPT TO:<b@x.sk>", "DATA"}},
      {"STARTTLS refused",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250-raw\r\n250 STARTTLS\r\n"), S::Citaj(),
        S::Posli("454 4.7.0 TLS not available\r\n"), S::Zavri()},
       "STARTTLS zlyhalo: 454 4.7.0 TLS not available",
       {"EHLO localhost", "STARTTLS"}},
      {"STARTTLS answered in plain text",
       {S::Posli("220 raw\r\n"), S::Citaj(), S::Posli("250-raw\r\n250 STARTTLS\r\n"), S::Citaj(),
        S::Posli("220 go ahead\r\n"), S::Posli("this is no TLS at all\r\n")},
       "STARTTLS zlyhalo: tls: first record does not look like a TLS handshake",
       {"EHLO localhost", "STARTTLS"}},
  };
  for (const auto& p : pripady) {
    S server(p.skript);
    auto r = Posli1(Na(server.port()), "telo", {"a@x.sk", "b@x.sk"});
    server.Dokonci();
    ASSERT_FALSE(r) << p.nazov;
    EXPECT_EQ(r.error().text(), p.chyba) << p.nazov;
    EXPECT_EQ(server.Prijate(), p.prijate) << p.nazov;
  }
}

TEST(PostaDialog, AcceptedMessageCountsAsSentWhateverBecomesOfQuit) {
  const std::vector<std::vector<S::Krok>> konce = {
      {S::Citaj(), S::Zavri()},                                   // the server hangs up on QUIT
      {S::Citaj(), S::Posli("500 5.5.1 what?\r\n"), S::Zavri()},  // or refuses it
      {S::Zavri()},                                               // or is gone before QUIT
  };
  for (std::size_t i = 0; i < konce.size(); ++i) {
    std::vector<S::Krok> skript = {S::Posli("220 raw\r\n"), S::Citaj(),     S::Posli("250 raw\r\n"),   S::Citaj(),
                                   S::Posli("250 ok\r\n"),  S::Citaj(),     S::Posli("250 ok\r\n"),    S::Citaj(),
                                   S::Posli("354 go\r\n"),  S::CitajData(), S::Posli("250 queued\r\n")};
    skript.insert(skript.end(), konce[i].begin(), konce[i].end());
    S server(skript);
    auto r = Posli1(Na(server.port()));
    server.Dokonci();
    EXPECT_TRUE(r) << i << ": " << r.error().text();
    EXPECT_FALSE(server.Data().empty()) << i;
  }
}

TEST(PostaDialog, SettingsAndAddressesCheckedBeforeAnyCommand) {
  struct Pripad {
    std::string host, from, user;
    std::vector<std::string> komu;
    std::string chyba;
  };
  const Pripad pripady[] = {
      {" ", "brevlin@firma.sk", "", {"a@x.sk"}, "SMTP nie je nastavené"},
      {"127.0.0.1", "brevlin@firma.sk", "", {" ; ", ","}, "nie je zadaný žiadny príjemca"},
      {"127.0.0.1", " ", " ", {"a@x.sk"}, "nie je zadaný odosielateľ (from ani user)"},
      {"127.0.0.1",
       "brevlin@firma.sk",
       "",
       {"a@x.sk>\r\nRCPT TO:<zly@x.sk"},
       "adresa príjemcu \"a@x.sk>\\r\\nRCPT TO:<zly@x.sk\" obsahuje riadiaci znak"},
      {"127.0.0.1",
       "brevlin@firma.sk",
       "",
       {"a@x.sk", "b@x\x7f.sk"},
       "adresa príjemcu \"b@x\\x7f.sk\" obsahuje riadiaci znak"},
      {"127.0.0.1",
       "brevlin@firma.sk\nBcc: zly@x.sk",
       "",
       {"a@x.sk"},
       "adresa odosielateľa \"brevlin@firma.sk\\nBcc: zly@x.sk\" obsahuje riadiaci znak"},
      {"127.0.0.1", "", "u\x01@x.sk", {"a@x.sk"}, "adresa odosielateľa \"u\\x01@x.sk\" obsahuje riadiaci znak"},
  };
  for (const auto& p : pripady) {
    S server(Uspesny());
    SMTPConfig s = Na(server.port());
    s.Host = p.host;
    s.From = p.from;
    s.User = p.user;
    auto r = posliDo(s, p.komu, "Predmet", "telo", {}, kDlho, kDlho);
    server.Dokonci();
    ASSERT_FALSE(r) << p.chyba;
    EXPECT_EQ(r.error().text(), p.chyba);
    EXPECT_EQ(server.Spojeni(), 0) << p.chyba;
  }
}

TEST(PostaDialog, TransportErrorsAndTheirExplanations) {
  Prekladac en = NovyPrekladac(kEn);

  // Nothing listens.
  {
    int port = VolnyPort();
    SMTPConfig s = Na(port);
    auto r = Posli1(s);
    ASSERT_FALSE(r);
    std::string e = fmt::format("pripojenie na SMTP 127.0.0.1:{} zlyhalo: tcp spojenie: connection refused", port);
    EXPECT_EQ(r.error().text(), e);
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), en.T("posta.chyba.neodpoveda", e));
  }
  // An unknown name (the reserved .invalid domain never resolves).
  {
    SMTPConfig s = Na(25);
    s.Host = "neexistuje.invalid";
    auto r = Posli1(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "pripojenie na SMTP neexistuje.invalid:25 zlyhalo: vyhľadanie neexistuje.invalid: no such host");
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), en.T("posta.chyba.nenajdene", r.error().text()));
  }
  // Implicit TLS to a server that greets in plain text.
  {
    S server({S::Posli("220 raw ESMTP\r\n")});
    SMTPConfig s = Na(server.port());
    s.Zabezpecenie = "ssl";
    auto r = Posli1(s);
    server.Dokonci();
    ASSERT_FALSE(r);
    std::string e = fmt::format(
        "pripojenie na SMTP 127.0.0.1:{} zlyhalo: tls: first record does not look like a TLS handshake", server.port());
    EXPECT_EQ(r.error().text(), e);
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), en.T("posta.chyba.starttls_miesto_ssl", e));
  }
  // An IPv6 literal is dialled in brackets, with the mode's default port.
  {
    SMTPConfig s = Na(0);
    s.Host = "fe80::1";
    auto r = posliDo(s, {"a@x.sk"}, "P", "t", {}, 1s, 1s);
    ASSERT_FALSE(r);
    EXPECT_TRUE(ZacinaNa(r.error().text(), "pripojenie na SMTP [fe80::1]:587 zlyhalo: ")) << r.error().text();
  }
}

TEST(PostaDialog, DeadlinesBoundConnectionAndDialogue) {
  Prekladac en = NovyPrekladac(kEn);
  // A server that accepts but never greets: the dialogue's limit ends it.
  {
    S server({});
    SMTPConfig s = Na(server.port());
    auto start = std::chrono::steady_clock::now();
    auto r = posliDo(s, {"a@x.sk"}, "P", "t", {}, kDlho, 300ms);
    auto trvalo = std::chrono::steady_clock::now() - start;
    server.Dokonci();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "čítanie: i/o timeout");
    EXPECT_GE(trvalo, 300ms);
    EXPECT_LT(trvalo, kDlho / 2);  // the short limit ended it, not the long one
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), en.T("posta.chyba.timeout", "čítanie: i/o timeout"));
  }
  // A listener whose accept queue is full leaves the connect hanging.
  {
    int port = 0;
    int fd = Pocuvaj(port, 0);
    ASSERT_GE(fd, 0);
    int plny = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(connect(plny, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    SMTPConfig s = Na(port);
    auto start = std::chrono::steady_clock::now();
    auto r = posliDo(s, {"a@x.sk"}, "P", "t", {}, 400ms, kDlho);
    auto trvalo = std::chrono::steady_clock::now() - start;
    close(plny);
    close(fd);
    ASSERT_FALSE(r);
    std::string e = fmt::format("pripojenie na SMTP 127.0.0.1:{} zlyhalo: tcp spojenie: i/o timeout", port);
    EXPECT_EQ(r.error().text(), e);
    EXPECT_GE(trvalo, 400ms);
    EXPECT_LT(trvalo, kDlho / 2);  // the short limit ended it, not the long one
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), en.T("posta.chyba.timeout", e));
  }
}

TEST(PostaDialog, AStopAbandonsTheDialogueAtOnce) {
  // The stop comes while the server holds the connection without a word;
  // only the abandonment can end the wait before the long limits.
  TichySMTPServer server;
  ASSERT_GT(server.port(), 0);
  std::stop_source zastav;
  Hotovo r;
  std::thread odosielatel(
      [&] { r = posliDo(Na(server.port()), {"a@x.sk"}, "P", "t", {}, kDlho, kDlho, zastav.get_token()); });
  ASSERT_TRUE(server.CakajNaSpojenia(1));
  zastav.request_stop();
  odosielatel.join();
  ASSERT_FALSE(r);
  // The stop may find the connection still being set up or already waiting
  // for the greeting; either way it was abandoned, not timed out.
  EXPECT_TRUE(KonciNa(r.error().text(), ": prerušené")) << r.error().text();
  EXPECT_TRUE(server.CakajNaZatvorenia(1));

  // A stop requested before the call: no dialogue at all.
  auto pred = posliDo(Na(server.port()), {"a@x.sk"}, "P", "t", {}, kDlho, kDlho, zastav.get_token());
  ASSERT_FALSE(pred);
  EXPECT_TRUE(KonciNa(pred.error().text(), ": prerušené")) << pred.error().text();
}
