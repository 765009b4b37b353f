// The mail sender against a real SMTP server (aiosmtpd), in the set-ups the
// sender must cope with: STARTTLS with a login, implicit TLS with a login, a
// login offered without TLS, and a server that does not take PLAIN. What the
// server received is read back from its record and checked: envelope,
// headers and the decoded attachments.
#include <gtest/gtest.h>

#include <regex>

#include "base/base64.h"
#include "base/retazce.h"
#include "billing/posta.h"
#include "core/i18n.h"
#include "core/secret.h"
#include "smtp_pomocky.h"
#include "sprava_pomocky.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

const std::string kUser = "uctovnik@firma.sk";
const std::string kHeslo = "Heslo-č1";  // 8 characters, 9 bytes

}  // namespace

// Shared by every test here: one certificate is made for the whole suite, and SSL_CERT_FILE points
// at it while the suite runs, so the sender checks the test server's certificate against it. The
// previous value of the variable is kept and put back in TearDownTestSuite.
class PostaServer : public ::testing::Test {
protected:
  // ASSERT_TRUE returns only from this function, so a failed certificate leaves cert_ allocated
  // and SSL_CERT_FILE untouched. The old SSL_CERT_FILE is read before setenv overwrites it.
  static void SetUpTestSuite() {
    cert_ = new Certifikat();
    ASSERT_TRUE(cert_->Vyrob()) << "openssl req failed";
    // Certificates are checked for real, against the one the test made.
    const char* stary = std::getenv("SSL_CERT_FILE");
    // The string from getenv may be overwritten by a later setenv, so the value is copied into a
    // string the fixture owns before the variable changes.
    stareCert_ = stary ? new std::string(stary) : nullptr;
    // The third argument 1 replaces any value already set.
    setenv("SSL_CERT_FILE", cert_->cert.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // When there was no earlier value, the variable is removed rather than set to an empty string,
    // so the environment ends up as it was before the suite.
    if (stareCert_) {
      setenv("SSL_CERT_FILE", stareCert_->c_str(), 1);
    } else {
      unsetenv("SSL_CERT_FILE");
    }
    // Both pointers may be null here, and delete on a null pointer does nothing.
    delete stareCert_;
    delete cert_;
  }

  // Builds settings for one running test server: loopback host, the server's port and the fixed
  // login. The mode string goes through unchanged, so its spelling and case are what the sender
  // has to interpret. From is set explicitly, so the envelope sender can be checked against it.
  static SMTPConfig Nastavenie(const TestovaciSMTPServer& server, const std::string& mod) {
    SMTPConfig s;
    s.Host = "127.0.0.1";
    s.Port = server.port();
    s.Zabezpecenie = mod;
    s.User = kUser;
    s.Password = kHeslo;
    s.From = "brevlin@firma.sk";
    return s;
  }

  // Raw pointers created in SetUpTestSuite and released in TearDownTestSuite. They stay null until
  // the suite starts.
  static Certifikat* cert_;
  static std::string* stareCert_;
};

Certifikat* PostaServer::cert_ = nullptr;
std::string* PostaServer::stareCert_ = nullptr;

TEST_F(PostaServer, TwoCsvAttachmentsArriveIntactThroughBothTlsModes) {
  // STARTTLS is what a port other than 465 gets when the mode is left empty;
  // "SSL" in capitals asks for TLS from the first byte on any port.
  struct Zostava {
    std::string serverMod, mod;
  };
  // Each pair gives the server mode and the sender mode that must reach it: an empty mode on a
  // non-465 port for STARTTLS, and a capitalised SSL for implicit TLS.
  const Zostava zostavy[] = {{"starttls", ""}, {"implicit", "SSL"}};

  const std::string predmet = "Zostava za obdobie 01.02.2026 – 28.02.2026";
  // The body mixes a bare \n with \r\n and has a line that begins with a dot. The expected text
  // part shows the \n turned into \r\n and the dotted line arriving unchanged after the SMTP
  // transfer.
  const std::string telo = "Dobrý deň,\n.bodka na začiatku riadka\r\nkoniec";
  std::string binarne;
  // Every byte value from 0 to 255, followed by 3000 filler bytes, so the base64 part spans many
  // lines and covers all byte values.
  for (int i = 0; i < 256; ++i) binarne += static_cast<char>(i);
  // The first attachment starts with non-ASCII bytes and has a line beginning with a dot. Both
  // must come back unchanged after base64 decoding.
  const std::vector<Priloha> prilohy = {
      {"klapky_20260201.csv", "text/csv; charset=utf-8",
       "\xEF\xBB\xBFKlapka;Meno;Cena\r\n100;Ján Novák;12,50\r\n.101;Účtáreň;0,00\r\n"},
      {"hovory_20260201.csv", "text/csv; charset=utf-8", binarne + std::string(3000, 'x')},
  };

  for (const auto& z : zostavy) {
    // A fresh server for each mode. It is destroyed at the end of the iteration, so no record
    // carries over to the next mode.
    TestovaciSMTPServer server({.mod = z.serverMod, .user = kUser, .heslo = kHeslo}, *cert_);
    // A port of zero or less means the server did not start. The mode is printed to tell the
    // iterations apart.
    ASSERT_GT(server.port(), 0) << z.serverMod;
    SMTPConfig s = Nastavenie(server, z.mod);
    // The server expects the plain kHeslo, so the login succeeds only if the sender turns the
    // encrypted value back into the password.
    s.Password = *EncryptSecret(kHeslo);  // a protected password is decrypted for the login
    // One string holds two addresses separated by ';'. The record must show them as two envelope
    // recipients and the To header must join them with ", ".
    auto r = Posli(s, {"a@firma.sk; b@firma.sk"}, predmet, telo, prilohy);
    ASSERT_TRUE(r) << z.serverMod << ": " << r.error().text();

    auto u = server.Udalosti();
    auto login = Druhu(u, "auth");
    ASSERT_EQ(login.size(), 1u) << z.serverMod;
    // PLAIN is used in both modes, and the tls flag shows the login happened only after encryption
    // was set up.
    EXPECT_EQ(login[0]["mechanizmus"], "PLAIN");
    EXPECT_EQ(login[0]["login"], kUser);
    EXPECT_EQ(login[0]["ok"], true);
    EXPECT_EQ(login[0]["tls"], true);

    auto spravy = Druhu(u, "sprava");
    ASSERT_EQ(spravy.size(), 1u) << z.serverMod;
    const json& m = spravy[0];
    EXPECT_EQ(m["mail_from"], "brevlin@firma.sk");
    EXPECT_EQ(m["rcpt_tos"], json::array({"a@firma.sk", "b@firma.sk"}));
    EXPECT_EQ(m["tls"], true);
    EXPECT_EQ(m["prihlaseny"], true);

    // The record stores the message bytes as base64, so they are decoded before the headers are
    // parsed.
    std::string surove = *ZBase64(m["data"].get<std::string>());
    Cast cela = RozoberCast(surove);
    EXPECT_EQ(cela.hlavicky["From"], "brevlin@firma.sk");
    EXPECT_EQ(cela.hlavicky["To"], "a@firma.sk, b@firma.sk");
    EXPECT_EQ(cela.hlavicky["MIME-Version"], "1.0");
    EXPECT_TRUE(ZacinaNa(cela.hlavicky["Subject"], "=?utf-8?q?Zostava_za_obdobie_01.02.2026_=E2=80=93_28.02.2026"))
        << cela.hlavicky["Subject"];
    // The offset may be +0100 or +0200, depending on whether the send happens in summer or winter
    // time.
    EXPECT_TRUE(std::regex_match(
        cela.hlavicky["Date"],
        std::regex(
            R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d \+0[12]00)")))
        << cela.hlavicky["Date"];
    std::smatch h;
    std::string typ = cela.hlavicky["Content-Type"];
    // The boundary is captured so the body can be split into its parts.
    ASSERT_TRUE(std::regex_match(typ, h, std::regex(R"(multipart/mixed; boundary="(brevlin-\d+)\")"))) << typ;

    auto casti = Casti(cela.telo, h[1].str());
    // One text part followed by one part for each attachment, in the order they were given.
    ASSERT_EQ(casti.size(), 3u);
    EXPECT_EQ(casti[0].hlavicky["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_EQ(casti[0].telo, "Dobrý deň,\r\n.bodka na začiatku riadka\r\nkoniec");
    for (std::size_t i = 0; i < prilohy.size(); ++i) {
      const Cast& c = casti[i + 1];
      EXPECT_EQ(c.hlavicky.at("Content-Type"), "text/csv; charset=utf-8");
      EXPECT_EQ(c.hlavicky.at("Content-Transfer-Encoding"), "base64");
      EXPECT_EQ(c.hlavicky.at("Content-Disposition"), "attachment; filename=\"" + prilohy[i].Meno + "\"");
      // Dekoduj reverses the base64 of the part. The result must equal the attachment's bytes
      // exactly, including the 256 byte values.
      EXPECT_EQ(Dekoduj(c.telo), prilohy[i].Obsah) << prilohy[i].Meno;
    }
  }
}

// The same server serves both sends. Verification fails for a name the certificate does not list,
// and passes only once InsecureTLS turns the check off.
TEST_F(PostaServer, CertificateIsCheckedUnlessSwitchedOff) {
  TestovaciSMTPServer server({.mod = "implicit", .user = kUser, .heslo = kHeslo}, *cert_);
  ASSERT_GT(server.port(), 0);
  // The certificate names 127.0.0.1, not "localhost".
  SMTPConfig s = Nastavenie(server, "ssl");
  s.Host = "localhost";
  auto r = posliDo(s, {"a@firma.sk"}, "P", "t", {}, 60s, 60s);
  ASSERT_FALSE(r);
  EXPECT_TRUE(
      ZacinaNa(r.error().text(),
               fmt::format("pripojenie na SMTP localhost:{} zlyhalo: tls: certificate verify failed", server.port())))
      << r.error().text();
  // The send stops at the TLS handshake, so the server records neither a login nor a message.
  EXPECT_TRUE(server.Udalosti().empty());

  s.InsecureTLS = true;
  r = posliDo(s, {"a@firma.sk"}, "P", "t", {}, 60s, 60s);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(Druhu(server.Udalosti(), "sprava").size(), 1u);
}

TEST_F(PostaServer, PlainLoginWithoutTlsOnlyToThisComputer) {
  // 127.0.0.2 is a loopback address, but by name it is not this computer, so
  // it stands for a remote server that offers a login without encryption.
  TestovaciSMTPServer vzdialeny({.mod = "plain", .host = "127.0.0.2", .user = kUser, .heslo = kHeslo}, *cert_);
  ASSERT_GT(vzdialeny.port(), 0);
  // An empty mode on a port other than 465 means STARTTLS, as the first test shows. The server
  // here runs in plain mode and still offers a login.
  SMTPConfig s = Nastavenie(vzdialeny, "");
  s.Host = "127.0.0.2";
  auto r = Posli(s, {"a@firma.sk"}, "P", "t", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "prihlásenie na SMTP zlyhalo: unencrypted connection");
  // The login error carries a detail object. A caller can look for it without parsing the text.
  const auto* d = r.error().Detail<chybaPrihlaseniaSMTP>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mechanizmy, "LOGIN PLAIN");
  // 17 is the character count of kUser, and 8 is the character count of kHeslo, not its 9 bytes.
  EXPECT_EQ(d->dlzkaMena, 17);
  EXPECT_EQ(d->dlzkaHesla, 8);
  // The refusal happens before anything is sent: no login attempt and no message appear in the
  // record.
  EXPECT_TRUE(vzdialeny.Udalosti().empty()) << "credentials or mail reached the server";

  TestovaciSMTPServer miestny({.mod = "plain", .host = "127.0.0.1", .user = kUser, .heslo = kHeslo}, *cert_);
  ASSERT_GT(miestny.port(), 0);
  r = Posli(Nastavenie(miestny, ""), {"a@firma.sk"}, "P", "t", {});
  ASSERT_TRUE(r) << r.error().text();
  auto u = miestny.Udalosti();
  // Exactly two events, in this order: the login, marked as without TLS, then the message.
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0]["udalost"], "auth");
  EXPECT_EQ(u[0]["ok"], true);
  EXPECT_EQ(u[0]["tls"], false);
  EXPECT_EQ(u[1]["udalost"], "sprava");
}

TEST_F(PostaServer, RefusedLoginNamesWhatTheServerOffers) {
  Prekladac en = NovyPrekladac("en");
  // A server that offers only LOGIN still gets PLAIN, and says no.
  {
    // bezPlain makes the server offer only LOGIN. The sender still tries PLAIN and gets the 504
    // reply.
    TestovaciSMTPServer server({.mod = "starttls", .user = kUser, .heslo = kHeslo, .bezPlain = true}, *cert_);
    ASSERT_GT(server.port(), 0);
    SMTPConfig s = Nastavenie(server, "starttls");
    auto r = PosliSkusobny(s, "a@firma.sk", "P", "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "prihlásenie na SMTP zlyhalo: 504 5.5.4 Unrecognized authentication type");
    // pricina holds the server's reply alone. text() adds the login prefix in front of it.
    ASSERT_NE(r.error().pricina(), nullptr);
    EXPECT_EQ(r.error().pricina()->text(), "504 5.5.4 Unrecognized authentication type");
    // The explanation is two translated sentences joined by a space: the general login sentence
    // with the full error text, then the detail with the offered mechanisms and the lengths 17 and
    // 8.
    EXPECT_EQ(vysvetliChybuPosty(r.error(), s, en), en.T("posta.chyba.prihlasenie", r.error().text()) + " " +
                                                        en.T("posta.chyba.prihlasenie_detail", "LOGIN", 17, 8));
    // A login refused for its mechanism leaves no event in the record. A wrong password, in the
    // next block, does leave one.
    EXPECT_TRUE(server.Udalosti().empty());
  }
  // A wrong password: the server's own refusal is the cause.
  {
    TestovaciSMTPServer server({.mod = "starttls", .user = kUser, .heslo = kHeslo}, *cert_);
    ASSERT_GT(server.port(), 0);
    SMTPConfig s = Nastavenie(server, "");
    // Only one character differs from kHeslo: a plain c takes the place of the accented letter.
    s.Password = "Heslo-c1";
    auto r = PosliSkusobny(s, "a@firma.sk", "P", "t");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "prihlásenie na SMTP zlyhalo: 535 5.7.8 Authentication credentials invalid");
    const auto* d = r.error().Detail<chybaPrihlaseniaSMTP>();
    ASSERT_NE(d, nullptr);
    // This server offers both mechanisms, and the detail lists them as the server announced them.
    EXPECT_EQ(d->mechanizmy, "LOGIN PLAIN");
    auto u = server.Udalosti();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0]["ok"], false);
    EXPECT_EQ(u[0]["tls"], true);
  }
}
