// The mail sender's pieces that need no server: settings helpers, recipient
// cleaning, the message bytes, base64 lines, the error explanations and the
// mail status.
#include <gtest/gtest.h>

#include <regex>

#include "base/base64.h"
#include "base/retazce.h"
#include "billing/posta.h"
#include "billing/stav_posty.h"
#include "core/i18n.h"

using namespace brevlin;
using namespace std::chrono_literals;

namespace {

// Only host, mode and port are set, since these are all that port(), implicitneTLS() and the
// explanations read in these tests. Everything else keeps its default.
SMTPConfig Nastavenie(std::string zabezpecenie, int port) {
  SMTPConfig s;
  s.Host = "mail.example.sk";
  s.Zabezpecenie = std::move(zabezpecenie);
  s.Port = port;
  return s;
}

// Turns nanoseconds since the epoch into a system_clock time point. duration_cast truncates if the
// clock is coarser, but the multipart test expects all nine digits in the boundary.
std::chrono::system_clock::time_point Okamih(std::int64_t ns) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns)));
}

// The header lines of a message up to the empty line, each unfolded, and the
// raw lines as written.
struct Hlavicky {
  // The header lines exactly as written, without their CRLF.
  std::vector<std::string> surove;
  // Maps a header name to its unfolded value. A repeated name keeps only its last value.
  std::map<std::string, std::string> hodnoty;
  // Header names in the order they appear, used to check that folding neither adds nor reorders
  // headers.
  std::vector<std::string> poradie;
};

// Reads CRLF-terminated lines until the first empty line or until no CRLF is left. Each line that
// starts with a blank is then appended to the header before it.
Hlavicky CitajHlavicky(const std::string& m) {
  Hlavicky h;
  std::size_t i = 0;
  for (;;) {
    std::size_t k = m.find("\r\n", i);
    // k == i means an empty line, which ends the headers. npos means the message has no body
    // separator.
    if (k == std::string::npos || k == i) break;
    h.surove.push_back(m.substr(i, k - i));
    i = k + 2;
  }
  std::string posledna;
  for (const auto& r : h.surove) {
    // r is never empty here, because the first loop stops at the first empty line.
    if (r[0] == ' ' || r[0] == '\t') {
      // The continuation line is appended with its leading blank, so "a" followed by " b" unfolds
      // to "a b".
      h.hodnoty[posledna] += r;
      continue;
    }
    auto d = r.find(": ");
    posledna = r.substr(0, d);
    h.poradie.push_back(posledna);
    h.hodnoty[posledna] = r.substr(d + 2);
  }
  return h;
}

// Decodes "=?utf-8?q?...?=" words separated by blanks; each word on its own
// must be whole UTF-8.
std::string DekodujSlovaQ(const std::string& hodnota, bool& celeZnaky) {
  std::string o;
  celeZnaky = true;
  for (const auto& slovo : Rozdel(hodnota, ' ')) {
    // An encoded word may be at most 75 characters long under RFC 2047.
    EXPECT_LE(slovo.size(), 75u) << slovo;
    EXPECT_TRUE(ZacinaNa(slovo, "=?utf-8?q?") && KonciNa(slovo, "?=")) << slovo;
    // 10 is the length of the "=?utf-8?q?" prefix, and 12 adds the 2 characters of the closing
    // "?=".
    std::string obsah = slovo.substr(10, slovo.size() - 12);
    std::string bajty;
    for (std::size_t i = 0; i < obsah.size(); ++i) {
      if (obsah[i] == '_') {
        bajty += ' ';
      } else if (obsah[i] == '=') {
        // Reads the two hex digits after '=': for example "=C4" gives the byte 0xC4. i then skips
        // over both digits.
        bajty += static_cast<char>(std::stoi(obsah.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        bajty += obsah[i];
      }
    }
    // The loop depends on DekodujUtf8 moving i past each sequence. A negative result marks a
    // character cut off at the end of the word.
    for (std::size_t i = 0; i < bajty.size();) {
      if (DekodujUtf8(bajty, i) < 0) celeZnaky = false;
    }
    // Words are joined without the blank between them. A space inside the text is carried as '_',
    // so it is not lost.
    o += bajty;
  }
  return o;
}

}  // namespace

// Port rules from the table: a port of zero or less becomes 465 when implicit and 587 otherwise,
// and any other port is kept. ssl, smtps and implicit mean implicit TLS in any case and on any
// port. An empty or unknown mode means implicit TLS only on port 465. Worked case: " ssl" with its
// leading blank is not recognised, so on port 0 it gives 587 without TLS, while on 465 it counts
// as unknown and gives implicit TLS.
TEST(Posta, SecurityModeGivesPortAndImplicitTLS) {
  struct Pripad {
    std::string mod;
    int port;
    int efektivny;
    bool implicitne;
  };
  const Pripad pripady[] = {
      {"SSL", 0, 465, true},
      {"smtps", 0, 465, true},
      {"Implicit", 25, 25, true},
      {"", 0, 587, false},
      {"", 465, 465, true},
      {"niečo", 465, 465, true},
      {"starttls", 465, 465, false},
      {"ziadne", 465, 465, false},
      {"NONE", 0, 587, false},
      {" ssl", 0, 587, false},
      {" ssl", 465, 465, true},
      {"", -5, 587, false},
      {"starttls", 2525, 2525, false},
  };
  for (const auto& p : pripady) {
    SMTPConfig s = Nastavenie(p.mod, p.port);
    // Citat quotes the mode, so leading blanks are visible in a failure message.
    EXPECT_EQ(port(s), p.efektivny) << Citat(p.mod) << " " << p.port;
    EXPECT_EQ(implicitneTLS(s), p.implicitne) << Citat(p.mod) << " " << p.port;
  }
}

// Nastavena checks only the host, after trimming blanks. odosielatel takes the trimmed From, falls
// back to the trimmed User when From is blank, and returns empty when both are blank.
TEST(Posta, SetUpAndSender) {
  SMTPConfig s;
  EXPECT_FALSE(Nastavena(s));
  s.Host = " \t ";
  EXPECT_FALSE(Nastavena(s));
  s.Host = "smtp.example.sk";
  EXPECT_TRUE(Nastavena(s));

  s.User = "  uctovnik@firma.sk ";
  EXPECT_EQ(odosielatel(s), "uctovnik@firma.sk");
  s.From = " brevlin@firma.sk ";
  EXPECT_EQ(odosielatel(s), "brevlin@firma.sk");
  s.From = "   ";
  s.User = " ";
  EXPECT_EQ(odosielatel(s), "");
}

// Every input string is split on both ';' and ',' and each piece is trimmed. Empty pieces are
// dropped, but order and repeated addresses are kept.
TEST(Posta, CleaningRecipientsKeepsOrderAndDuplicates) {
  EXPECT_EQ(ocistiAdresy({"a@x.sk; b@x.sk,,c@x.sk", " "}), (std::vector<std::string>{"a@x.sk", "b@x.sk", "c@x.sk"}));
  EXPECT_EQ(ocistiAdresy({" a@x.sk ;a@x.sk", "\tb@x.sk\t"}), (std::vector<std::string>{"a@x.sk", "a@x.sk", "b@x.sk"}));
  EXPECT_TRUE(ocistiAdresy({" ; , ", "", ",;"}).empty());
  EXPECT_TRUE(ocistiAdresy({}).empty());
}

// Each 3 input bytes become 4 characters, so 57 bytes fill exactly one 76-character line with no
// trailing CRLF. 58 bytes make 20 groups, 80 characters: 76, then CRLF, then 4.
TEST(Posta, Base64LinesOf76) {
  // 57 bytes make exactly 76 characters.
  std::string b57(57, 'x');
  EXPECT_EQ(zalomBase64(b57), Base64(b57));
  EXPECT_EQ(zalomBase64(b57).size(), 76u);
  std::string b58(58, 'x');
  std::string z = zalomBase64(b58);
  ASSERT_EQ(z.size(), 76u + 2 + 4);
  EXPECT_EQ(z.substr(76, 2), "\r\n");
  EXPECT_EQ(z.substr(0, 76) + z.substr(78), Base64(b58));
  EXPECT_EQ(zalomBase64(""), "");
  // 1000 bytes make 334 groups, 1336 characters, which is 17 full lines and a shorter last one.
  // Rejoining the lines must decode back to the input.
  std::string dlhe(1000, '\x7f');
  std::string zd = zalomBase64(dlhe);
  std::string spolu;
  for (const auto& r : Rozdel(zd, '\n')) {
    std::string riadok = KonciNa(r, "\r") ? r.substr(0, r.size() - 1) : r;
    EXPECT_LE(riadok.size(), 76u);
    spolu += riadok;
  }
  EXPECT_EQ(ZBase64(spolu), dlhe);
}

// The exact bytes: six headers in a fixed order, an empty line, then the body unchanged, with no
// CRLF added at its end.
TEST(Posta, PlainMessageBytes) {
  // 3 March 2026 13:05:09 UTC is 14:05:09 in Bratislava.
  std::string m = sprava("brevlin@firma.sk", {"a@firma.sk", "b@firma.sk"}, "Test 1", "Riadok\r\nďalší", {},
                         Okamih(1772543109'000000000));
  EXPECT_EQ(m,
            "From: brevlin@firma.sk\r\n"
            "To: a@firma.sk, b@firma.sk\r\n"
            "Subject: Test 1\r\n"
            "MIME-Version: 1.0\r\n"
            "Date: Tue, 03 Mar 2026 14:05:09 +0100\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "\r\n"
            "Riadok\r\nďalší");
  // An instant in summer time gets +0200. The offset therefore comes from the zone's rules at that
  // instant, not from a fixed value.
  std::string leto = sprava("a@b.sk", {"c@d.sk"}, "x", "", {}, Okamih(1782900000'000000000));
  EXPECT_NE(leto.find("\r\nDate: Wed, 01 Jul 2026 12:00:00 +0200\r\n"), std::string::npos) << leto;
}

// The boundary is "brevlin-" followed by the instant in nanoseconds since the epoch. The text part
// is not encoded, and each attachment is base64. Every part ends with CRLF before the next
// delimiter, so an empty attachment leaves just an empty line. The last delimiter ends in "--" and
// CRLF.
TEST(Posta, MultipartMessageBytes) {
  std::vector<Priloha> prilohy = {
      {"klapky_20260201.csv", "text/csv; charset=utf-8", "ext;cost\r\n100;1,50\r\n"},
      {"prazdna.csv", "text/csv; charset=utf-8", ""},
  };
  std::string m = sprava("brevlin@firma.sk", {"a@firma.sk"}, "Zostava", "Dobrý deň,\r\nzostava.", prilohy,
                         Okamih(1772543109'123456789));
  const std::string b = "brevlin-1772543109123456789";
  EXPECT_EQ(m,
            "From: brevlin@firma.sk\r\n"
            "To: a@firma.sk\r\n"
            "Subject: Zostava\r\n"
            "MIME-Version: 1.0\r\n"
            "Date: Tue, 03 Mar 2026 14:05:09 +0100\r\n"
            "Content-Type: multipart/mixed; boundary=\"" +
                b +
                "\"\r\n"
                "\r\n"
                "--" +
                b +
                "\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n"
                "\r\n"
                "Dobrý deň,\r\nzostava.\r\n"
                "--" +
                b +
                "\r\n"
                "Content-Type: text/csv; charset=utf-8\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"klapky_20260201.csv\"\r\n"
                "\r\n"
                "ZXh0O2Nvc3QNCjEwMDsxLDUwDQo=\r\n"
                "--" +
                b +
                "\r\n"
                "Content-Type: text/csv; charset=utf-8\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"prazdna.csv\"\r\n"
                "\r\n"
                "\r\n"
                "--" +
                b + "--\r\n");
}

// Pure ASCII stays as it is, including a tab. Any other byte turns the whole subject into a
// Q-encoded word. Inside the word a space becomes '_', and '_', '=' and '?' are hex-escaped: "a
// b_c=d? é" gives "a_b=5Fc=3Dd=3F_" followed by the two bytes of é. ':' and '@' are kept as they
// are.
TEST(Posta, SubjectEncodedOnlyWhenNeeded) {
  auto predmet = [](const std::string& p) {
    return CitajHlavicky(sprava("a@b.sk", {"c@d.sk"}, p, "", {}, Okamih(0))).hodnoty["Subject"];
  };
  EXPECT_EQ(predmet("Report 2026-02 for ext 100"), "Report 2026-02 for ext 100");
  EXPECT_EQ(predmet("a\tb"), "a\tb");
  EXPECT_EQ(predmet("Čau"), "=?utf-8?q?=C4=8Cau?=");
  EXPECT_EQ(predmet("a b_c=d? é"), "=?utf-8?q?a_b=5Fc=3Dd=3F_=C3=A9?=");
  // A line break in a subject cannot start a header of its own.
  EXPECT_EQ(predmet("x\r\nBcc: z@z.sk"), "=?utf-8?q?x=0D=0ABcc:_z@z.sk?=");
}

// Twelve repeats of the accented subject have to split into several encoded words. The ASCII
// subject and the fifteen recipients have to fold at blanks. Each raw line must fit in 76
// characters, and unfolding must return the original values.
TEST(Posta, LongHeadersAreFoldedAndUnfoldBack) {
  std::string dlhyPredmet;
  for (int i = 0; i < 12; ++i)
    dlhyPredmet += "Zostava za obdobie 01.02.2026 – 28.02.2026 (klapka č. " + std::to_string(i) + ") ";
  std::string asciiPredmet;
  for (int i = 0; i < 20; ++i) asciiPredmet += "word" + std::to_string(i) + " ";
  std::vector<std::string> komu;
  for (int i = 0; i < 15; ++i) komu.push_back("prijemca" + std::to_string(i) + "@firma.example.sk");

  for (const auto& predmet : {dlhyPredmet, asciiPredmet}) {
    std::string m = sprava("brevlin@firma.sk", komu, predmet, "telo", {}, Okamih(0));
    Hlavicky h = CitajHlavicky(m);
    for (const auto& r : h.surove) EXPECT_LE(r.size(), 76u) << r;
    // Folding only adds continuation lines; it never adds a header or changes their order.
    EXPECT_EQ(h.poradie, (std::vector<std::string>{"From", "To", "Subject", "MIME-Version", "Date", "Content-Type"}));
    EXPECT_EQ(h.hodnoty["To"], Spoj(komu, ", "));
    if (predmet == asciiPredmet) {
      EXPECT_EQ(h.hodnoty["Subject"], predmet);
    } else {
      bool cele = false;
      EXPECT_EQ(DekodujSlovaQ(h.hodnoty["Subject"], cele), predmet);
      // An encoded word that ended inside a multi-byte character would set cele to false.
      EXPECT_TRUE(cele) << "an encoded word splits a character";
    }
  }
}

// The explanation is picked from substrings of the error text and from the settings. A non-TLS
// reply on an implicit connection suggests STARTTLS. A timeout with starttls on port 465 suggests
// SSL, and on other settings it is a plain timeout. Both wordings of a refused connection, and
// both of an unknown host, map to the same key. A refused recipient is returned as it stands, and
// so is "I/O TIMEOUT" in capitals, which is not recognised.
TEST(Posta, ExplanationsFollowTheErrorText) {
  Prekladac en = NovyPrekladac("en");
  SMTPConfig starttls465 = Nastavenie("starttls", 465);
  SMTPConfig ssl465 = Nastavenie("ssl", 0);
  SMTPConfig beznz = Nastavenie("", 587);
  struct Pripad {
    std::string text;
    SMTPConfig s;
    std::string kluc;  // empty: the error's own text
  };
  const Pripad pripady[] = {
      {"pripojenie na SMTP a:465 zlyhalo: tls: first record does not look like a TLS handshake", ssl465,
       "posta.chyba.starttls_miesto_ssl"},
      {"prihlásenie na SMTP zlyhalo: 535 5.7.8 bad", beznz, "posta.chyba.prihlasenie"},
      {"pripojenie na SMTP a:587 zlyhalo: tcp spojenie: connection refused", beznz, "posta.chyba.neodpoveda"},
      {"dial tcp: No connection could be made because the target machine actively refused it", beznz,
       "posta.chyba.neodpoveda"},
      {"pripojenie na SMTP x:587 zlyhalo: vyhľadanie x: no such host", beznz, "posta.chyba.nenajdene"},
      {"lookup x: No such host is known.", beznz, "posta.chyba.nenajdene"},
      {"čítanie: i/o timeout", starttls465, "posta.chyba.ssl_miesto_starttls"},
      {"context deadline exceeded", starttls465, "posta.chyba.ssl_miesto_starttls"},
      {"čítanie: i/o timeout", ssl465, "posta.chyba.timeout"},
      {"čítanie: i/o timeout", beznz, "posta.chyba.timeout"},
      {"server odmietol príjemcu x@y: 550 5.1.1 unknown", beznz, ""},
      {"I/O TIMEOUT", starttls465, ""},
  };
  for (const auto& p : pripady) {
    // An empty key means the explanation must equal the error text. Otherwise it is the
    // translation with the text as its argument, which puts the text in parentheses, as the final
    // check shows.
    std::string ocakavane = p.kluc.empty() ? p.text : en.T(p.kluc, p.text);
    EXPECT_EQ(vysvetliChybuPosty(Chyba(p.text), p.s, en), ocakavane) << p.text;
  }
  EXPECT_EQ(
      vysvetliChybuPosty(Chyba("čítanie: i/o timeout"), beznz, en),
      "The mail server did not respond in time – check the address and network connection (čítanie: i/o timeout)");
}

// The lengths 9 and 12 come from the detail object, not from the settings. The detail is still
// found after Obal has wrapped the error once more.
TEST(Posta, LoginExplanationNamesMechanismsAndLengths) {
  Chyba login =
      Chyba::SDetailom("prihlásenie na SMTP zlyhalo: 504 5.5.4 Unrecognized authentication type",
                       chybaPrihlaseniaSMTP{"LOGIN", 9, 12}, Chyba("504 5.5.4 Unrecognized authentication type"));
  // Found also when a caller has wrapped it once more.
  Chyba obalena = Chyba::Obal("test zlyhal: " + login.text(), login);
  Prekladac en = NovyPrekladac("en");
  std::string ocakavane =
      "The mail server rejected the login – check the name and password (" + obalena.text() +
      ") The server offers login methods: LOGIN. The name sent had 9 characters and the password 12 characters – "
      "if your password has a different length, a character was lost while copying.";
  EXPECT_EQ(vysvetliChybuPosty(obalena, Nastavenie("", 587), en), ocakavane);
  // The Slovak translation is checked only by its opening words and by the mechanism name
  // appearing in it.
  std::string sk = vysvetliChybuPosty(login, Nastavenie("", 587), NovyPrekladac("sk"));
  EXPECT_TRUE(ZacinaNa(sk, "Poštový server odmietol prihlásenie")) << sk;
  EXPECT_NE(sk.find("LOGIN"), std::string::npos) << sk;
}

TEST(Posta, MailStatus) {
  StavPosty stav;
  auto prazdny = stav.Info();
  // The keys come out in alphabetical order, so this dump is always the same. An empty status has
  // no time of last send.
  EXPECT_EQ(prazdny.dump(), R"({"chyba":"","prijemcov":0})");
  stav.Chyba(Chyba("pripojenie na SMTP x:587 zlyhalo: connection refused"));
  EXPECT_EQ(stav.Info()["chyba"], "pripojenie na SMTP x:587 zlyhalo: connection refused");
  EXPECT_FALSE(stav.Info().contains("posledne_odoslanie"));
  // Uspech clears the error and sets the recipient count and the time of last send.
  stav.Uspech(3);
  auto po = stav.Info();
  EXPECT_EQ(po["chyba"], "");
  EXPECT_EQ(po["prijemcov"], 3);
  ASSERT_TRUE(po.contains("posledne_odoslanie"));
  auto cas = ParsujRFC3339(po["posledne_odoslanie"].get<std::string>());
  ASSERT_TRUE(cas);
  // The time of last send must be within 5 seconds of now.
  EXPECT_LE(std::llabs(cas->Unix() - Cas::Teraz().Unix()), 5);
  // An RFC 3339 time with a local offset of +01:00 or +02:00 and no fraction of a second.
  EXPECT_TRUE(std::regex_match(po["posledne_odoslanie"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+0[12]:00)")));
  stav.Chyba(Chyba("druha"));
  // A later error replaces the error text but keeps the count from the last success.
  EXPECT_EQ(stav.Info()["prijemcov"], 3);
  EXPECT_EQ(stav.Info()["chyba"], "druha");
}
