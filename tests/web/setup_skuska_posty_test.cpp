// The wizard's test mail: the stored password reused only for the same
// server, and the message itself through a real SMTP server (aiosmtpd) in
// each security mode.

#include "web/setup_skuska_posty.h"

#include <gtest/gtest.h>

#include "billing/posta.h"
#include "billing/smtp_pomocky.h"
#include "billing/sprava_pomocky.h"
#include "core/secret.h"

namespace brevlin {
namespace {

using json = nlohmann::json;
using test::Certifikat;
using test::TestovaciSMTPServer;

// Slovak, the default language (texts are looked up at each use).
const Prekladac kSk;
const std::string kUser = "uctovnik@firma.sk";
const std::string kHeslo = "Heslo-č1";

std::string Chrane(const std::string& s) {
  auto e = EncryptSecret(s);
  EXPECT_TRUE(e);
  return e.value_or("");
}

TEST(SetupPosta, TheStoredPasswordIsUsedOnlyForTheSameServer) {
  Config zaklad = defaultConfig();
  const std::string ulozene = Chrane("ulozene");
  zaklad.SMTP = {"smtp.firma.sk", 465, "brevlin@firma.sk", ulozene, "", "ssl", false};
  auto s = [](const std::string& host, int port, const std::string& user, const std::string& heslo,
              const std::string& zabezpecenie) { return SMTPConfig{host, port, user, heslo, "", zabezpecenie, false}; };
  auto bezOverenia = [](SMTPConfig c) {
    c.InsecureTLS = true;
    return c;
  };
  struct Pripad {
    std::string meno;
    SMTPConfig vstup;
    bool ok;
    std::string heslo;
  };
  const Pripad pripady[] = {
      {"same server in capitals", s(" SMTP.FIRMA.SK ", 465, "brevlin@firma.sk", "", ""), true, ulozene},
      {"no port and SSL means 465", s("smtp.firma.sk", 0, "brevlin@firma.sk", "", "SSL"), true, ulozene},
      {"a protected text sent", s("smtp.firma.sk", 465, "brevlin@firma.sk", Chrane("cudzie"), ""), true, ulozene},
      {"entered", s("ina.firma.sk", 25, "ina", "nove", ""), true, "nove"},
      {"another user", s("smtp.firma.sk", 465, "ina@firma.sk", "", ""), false, ""},
      {"another port", s("smtp.firma.sk", 587, "brevlin@firma.sk", "", ""), false, ""},
      {"no port is 587 without SSL", s("smtp.firma.sk", 0, "brevlin@firma.sk", "", "starttls"), false, ""},
      {"another host", s("smtp.ina.sk", 465, "brevlin@firma.sk", "", ""), false, ""},
      // Never over a weaker connection than the one it was stored for.
      {"STARTTLS in place of TLS", s("smtp.firma.sk", 465, "brevlin@firma.sk", "", "starttls"), false, ""},
      {"the certificate check off", bezOverenia(s("smtp.firma.sk", 465, "brevlin@firma.sk", "", "ssl")), false, ""},
      {"the check off with the password typed", bezOverenia(s("smtp.firma.sk", 465, "brevlin@firma.sk", "nove", "ssl")),
       true, "nove"},
  };
  for (const Pripad& p : pripady) {
    auto r = prectajPostu(p.vstup, zaklad, kSk);
    if (!p.ok) {
      ASSERT_FALSE(r) << p.meno;
      EXPECT_EQ(r.error().text(), "Poštový server sa líši od uloženého – zadajte heslo znova.") << p.meno;
      continue;
    }
    ASSERT_TRUE(r) << p.meno << ": " << r.error().text();
    EXPECT_EQ(r->Password, p.heslo) << p.meno;
  }
  // Stored over STARTTLS without the check: TLS from the first byte, or
  // the check on, is no weaker.
  Config slabe = defaultConfig();
  slabe.SMTP = {"smtp.firma.sk", 587, "brevlin@firma.sk", ulozene, "", "starttls", true};
  for (SMTPConfig v : {SMTPConfig{"smtp.firma.sk", 587, "brevlin@firma.sk", "", "", "ssl", true},
                       SMTPConfig{"smtp.firma.sk", 587, "brevlin@firma.sk", "", "", "starttls", false}}) {
    auto r = prectajPostu(v, slabe, kSk);
    ASSERT_TRUE(r) << v.Zabezpecenie << ": " << r.error().text();
    EXPECT_EQ(r->Password, ulozene) << v.Zabezpecenie;
  }
  // Nothing stored: an empty password is no password.
  auto r = prectajPostu(s("smtp.ina.sk", 25, "x", "", ""), defaultConfig(), kSk);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Password, "");
}

class SetupPostaServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    cert_ = new Certifikat();
    ASSERT_TRUE(cert_->Vyrob()) << "openssl req failed";
    // The test's own certificate is the trusted one.
    setenv("SSL_CERT_FILE", cert_->cert.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete cert_;
    cert_ = nullptr;
  }
  static json Telo(int port, const std::string& zabezpecenie, const std::string& heslo, const std::string& prijemca) {
    return {{"smtp",
             {{"host", "127.0.0.1"},
              {"port", port},
              {"user", kUser},
              {"password", heslo},
              {"from", "brevlin@firma.sk"},
              {"zabezpecenie", zabezpecenie}}},
            {"prijemca", prijemca}};
  }
  static Certifikat* cert_;
};
Certifikat* SetupPostaServer::cert_ = nullptr;

TEST_F(SetupPostaServer, TheTestMailArrivesInEverySecurityModeWithItsSubjectAndBothParagraphs) {
  struct Rezim {
    std::string server, zabezpecenie;
  };
  for (const Rezim& m : {Rezim{"starttls", "starttls"}, Rezim{"implicit", "ssl"}, Rezim{"plain", "none"}}) {
    TestovaciSMTPServer server({.mod = m.server, .user = kUser, .heslo = kHeslo}, *cert_);
    ASSERT_GT(server.port(), 0) << m.server;
    auto r =
        PosliSkusobnuPostu(Telo(server.port(), m.zabezpecenie, kHeslo, " test@firma.sk ").dump(), defaultConfig(), kSk);
    ASSERT_TRUE(r) << m.server << ": " << r.error().text();
    auto u = server.Udalosti();
    auto spravy = test::Druhu(u, "sprava");
    ASSERT_EQ(spravy.size(), 1u) << m.server;
    EXPECT_EQ(spravy[0]["tls"], m.server != "plain") << m.server;
    EXPECT_EQ(spravy[0]["prihlaseny"], true) << m.server;
    test::PrijataSprava s = test::Rozober(spravy[0]);
    EXPECT_EQ(s.komu, std::vector<std::string>{"test@firma.sk"}) << m.server;
    EXPECT_EQ(s.predmet, "Brevlin – skúšobný e-mail") << m.server;
    EXPECT_EQ(s.text,
              "Odosielanie e-mailov z programu Brevlin funguje.\r\n\r\n"
              "Túto správu vyvolalo tlačidlo „Poslať skúšobný e-mail“ v sprievodcovi nastavením.")
        << m.server;
    EXPECT_TRUE(s.prilohy.empty());
  }
}

TEST_F(SetupPostaServer, TheStoredPasswordLogsInToTheSameServerAndIsRefusedForAnother) {
  TestovaciSMTPServer server({.mod = "starttls", .user = kUser, .heslo = kHeslo}, *cert_);
  ASSERT_GT(server.port(), 0);
  Config zaklad = defaultConfig();
  zaklad.SMTP = {"127.0.0.1", server.port(), kUser, Chrane(kHeslo), "brevlin@firma.sk", "starttls", false};

  auto r = PosliSkusobnuPostu(Telo(server.port(), "starttls", "", "test@firma.sk").dump(), zaklad, kSk);
  ASSERT_TRUE(r) << r.error().text();
  auto login = test::Druhu(server.Udalosti(), "auth");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0]["ok"], true);

  json ina = Telo(server.port(), "starttls", "", "test@firma.sk");
  ina["smtp"]["user"] = "iny@firma.sk";
  r = PosliSkusobnuPostu(ina.dump(), zaklad, kSk);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), kSk.T("sprievodca.posta_heslo_znova"));
  EXPECT_EQ(test::Druhu(server.Udalosti(), "auth").size(), 1u);

  // A refused login is explained as the sender explains it.
  json zle = Telo(server.port(), "starttls", "zle-heslo", "test@firma.sk");
  r = PosliSkusobnuPostu(zle.dump(), zaklad, kSk);
  ASSERT_FALSE(r);
  SMTPConfig s{"127.0.0.1", server.port(), kUser, "zle-heslo", "brevlin@firma.sk", "starttls", false};
  auto priamo = PosliSkusobny(s, "test@firma.sk", "x", "y");
  ASSERT_FALSE(priamo);
  EXPECT_EQ(r.error().text(), vysvetliChybuPosty(priamo.error(), s, kSk));
}

TEST(SetupPostaBezServera, AMissingRecipientOrServerIsAnsweredWithoutAnyConnection) {
  test::SkriptovanyServer server({});
  ASSERT_GT(server.port(), 0);
  struct Pripad {
    std::string telo;
    std::string kluc;
  };
  const std::string port = std::to_string(server.port());
  const Pripad pripady[] = {
      {R"({"smtp": {"host": "127.0.0.1", "port": )" + port + R"(}, "prijemca": "  "})", "sprievodca.posta_vyplnte"},
      {R"({"smtp": {"host": "127.0.0.1", "port": )" + port + R"(}})", "sprievodca.posta_vyplnte"},
      {R"({"smtp": {"host": " ", "port": )" + port + R"(}, "prijemca": "a@firma.sk"})", "sprievodca.posta_vyplnte"},
      {R"({"smtp": {"host": "127.0.0.1", "port": "25"}, "prijemca": "a@firma.sk"})", "sprievodca.udaje"},
      {R"({"smtp": {}, "prijemca": 5})", "sprievodca.udaje"},
      {"nie je json", "sprievodca.udaje"},
  };
  for (const Pripad& p : pripady) {
    auto r = PosliSkusobnuPostu(p.telo, defaultConfig(), kSk);
    ASSERT_FALSE(r) << p.telo;
    EXPECT_EQ(r.error().text(), kSk.T(p.kluc)) << p.telo;
  }
  server.Dokonci();
  EXPECT_EQ(server.Spojeni(), 0);
}

}  // namespace
}  // namespace brevlin
