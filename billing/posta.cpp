#include "billing/posta.h"

#include <algorithm>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/cas.h"
#include "base/retazce.h"
#include "billing/smtp_spojenie.h"
#include "core/i18n.h"
#include "core/secret.h"

namespace brevlin {

namespace {

using namespace std::chrono_literals;

// Lines of headers carrying encoded words may be at most 76 characters long;
// the same bound serves every header, so no mail client has to unfold a
// line it would otherwise cut.
constexpr std::size_t kRiadokHlavicky = 76;
constexpr std::size_t kSlovoQ = 75;
constexpr std::size_t kNajdlhsiaOdpoved = 1024 * 1024;

std::string ModZabezpecenia(const SMTPConfig& s) { return MaleAscii(s.Zabezpecenie); }

bool ImplicitnyMod(const std::string& mod) { return mod == "ssl" || mod == "smtps" || mod == "implicit"; }
bool StarttlsMod(const std::string& mod) { return mod == "none" || mod == "ziadne" || mod == "starttls"; }

// A control character in an address would end the SMTP command or the header
// line it stands in and let the rest pass as a command or header of its own.
bool MaRiadiaciZnak(std::string_view s) { return std::any_of(s.begin(), s.end(), RiadiaciZnak); }

// ---- the message ----

// Breaks a header line (without its CRLF) before blanks so that no line is
// longer than the bound where a blank allows it; a word longer than a line
// stays whole. Unfolding (removing the CRLFs) gives back the line unchanged.
std::string Zloz(const std::string& riadok) {
  std::size_t dvojbodka = riadok.find(": ");
  std::size_t najskor = dvojbodka == std::string::npos ? 0 : dvojbodka + 2;
  std::string o;
  std::size_t zaciatok = 0;
  while (riadok.size() - zaciatok > kRiadokHlavicky) {
    std::size_t od = std::max(zaciatok + 1, najskor);
    std::size_t zlom = std::string::npos;
    for (std::size_t i = od; i < riadok.size() && i - zaciatok <= kRiadokHlavicky; ++i) {
      if (riadok[i] == ' ') zlom = i;
    }
    if (zlom == std::string::npos) zlom = riadok.find(' ', od);
    if (zlom == std::string::npos) break;
    o.append(riadok, zaciatok, zlom - zaciatok);
    o += "\r\n";
    zaciatok = zlom;
  }
  o.append(riadok, zaciatok, std::string::npos);
  return o;
}

void Hlavicka(std::string& o, const std::string& meno, const std::string& hodnota) {
  o += Zloz(meno + ": " + hodnota);
  o += "\r\n";
}

bool TrebaKodovat(std::string_view s) {
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return true;
  }
  return false;
}

std::string ZnakQ(std::string_view znak) {
  std::string o;
  for (char c : znak) {
    auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      o += '_';
    } else if (b > 0x20 && b < 0x7F && b != '=' && b != '?' && b != '_') {
      o += c;
    } else {
      o += fmt::format("={:02X}", b);
    }
  }
  return o;
}

// RFC 2047 "Q" encoded words of at most 75 characters, none splitting a
// character; the first is shorter by the header name, so that every line of
// the folded header keeps to 76 characters.
std::string KodujPredmet(std::string_view predmet, std::size_t prvyRiadok) {
  constexpr std::string_view kZaciatok = "=?utf-8?q?";
  constexpr std::string_view kKoniec = "?=";
  std::vector<std::string> slova;
  std::string slovo;
  std::size_t miesto = prvyRiadok - kZaciatok.size() - kKoniec.size();
  std::size_t i = 0;
  while (i < predmet.size()) {
    std::size_t zac = i;
    DekodujUtf8(predmet, i);
    std::string kod = ZnakQ(predmet.substr(zac, i - zac));
    if (!slovo.empty() && slovo.size() + kod.size() > miesto) {
      slova.push_back(std::string(kZaciatok) + slovo + std::string(kKoniec));
      slovo.clear();
      miesto = kSlovoQ - kZaciatok.size() - kKoniec.size();
    }
    slovo += kod;
  }
  if (!slovo.empty()) slova.push_back(std::string(kZaciatok) + slovo + std::string(kKoniec));
  return Spoj(slova, " ");
}

std::string DatumSpravy(std::int64_t sekundy) {
  static const char* const kDni[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const kMesiace[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Cas c = Cas::Lokalny(sekundy);
  Datum d = c.Rozloz();
  int posun = c.Posun();
  char znamienko = posun < 0 ? '-' : '+';
  if (posun < 0) posun = -posun;
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}{:02}{:02}", kDni[DenVTyzdni(d)], d.den,
                     kMesiace[d.mesiac - 1], d.rok, d.hodina, d.minuta, d.sekunda, znamienko, posun / 3600,
                     (posun % 3600) / 60);
}

// SMTP dot-encoding: a line that begins with a dot gets a second one, a bare
// line feed goes out as CRLF, and the data ends with a line break and a line
// holding a single dot.
std::string Bodkuj(std::string_view data) {
  std::string o;
  o.reserve(data.size() + data.size() / 32 + 8);
  bool zaciatokRiadku = true;
  bool poCR = false;
  for (char c : data) {
    if (zaciatokRiadku && c == '.') o += '.';
    if (c == '\n' && !poCR) o += '\r';
    o += c;
    zaciatokRiadku = c == '\n';
    poCR = c == '\r';
  }
  if (!zaciatokRiadku) o += poCR ? "\n" : "\r\n";
  o += ".\r\n";
  return o;
}

// ---- the dialogue ----

struct Odpoved {
  int kod = 0;
  std::vector<std::string> riadky;
  std::string Text() const { return fmt::format("{} {}", kod, Spoj(riadky, " ")); }
};

Chyba Prihlasenie(Chyba pricina, std::string mechanizmy, const std::string& meno, const std::string& heslo) {
  std::string text = "prihlásenie na SMTP zlyhalo: " + pricina.text();
  return Chyba::SDetailom(std::move(text),
                          chybaPrihlaseniaSMTP{std::move(mechanizmy), PocetZnakov(meno), PocetZnakov(heslo)},
                          std::move(pricina));
}

class Dialog {
public:
  explicit Dialog(SpojenieSMTP& s) : s_(s) {}

  Vysledok<Odpoved> Citaj() {
    Odpoved o;
    std::size_t spolu = 0;
    for (;;) {
      auto r = s_.CitajRiadok();
      if (!r) return Zlyhanie(r.error());
      const std::string& riadok = *r;
      spolu += riadok.size();
      bool cislo = riadok.size() >= 3 && SamCislice(std::string_view(riadok).substr(0, 3));
      bool oddelovac = riadok.size() == 3 || riadok[3] == ' ' || riadok[3] == '-';
      if (!cislo || !oddelovac) return Zlyhanie("chybná odpoveď servera: {}", Citat(riadok));
      int kod = std::stoi(riadok.substr(0, 3));
      if (!o.riadky.empty() && kod != o.kod) return Zlyhanie("chybná odpoveď servera: {}", Citat(riadok));
      o.kod = kod;
      o.riadky.push_back(riadok.size() > 4 ? riadok.substr(4) : std::string());
      if (riadok.size() == 3 || riadok[3] == ' ') return o;
      if (spolu > kNajdlhsiaOdpoved) return Zlyhanie("odpoveď servera je príliš dlhá");
    }
  }

  // Sends one command line and reads the reply; a reply whose code is not
  // one of `ocakavane` becomes the error, with the server's own text.
  Vysledok<Odpoved> Prikaz(const std::string& riadok, std::initializer_list<int> ocakavane) {
    if (auto w = s_.Zapis(riadok + "\r\n"); !w) return Zlyhanie(w.error());
    return Ocakavaj(ocakavane);
  }

  Vysledok<Odpoved> Ocakavaj(std::initializer_list<int> ocakavane) {
    auto o = Citaj();
    if (!o) return o;
    for (int k : ocakavane) {
      if (o->kod == k) return o;
    }
    return Zlyhanie(Chyba(o->Text()));
  }

  // The greeting, then EHLO, or HELO when the server refuses EHLO.
  Hotovo Zacni() {
    if (auto g = Ocakavaj({220}); !g) return Zlyhanie(g.error());
    return Pozdrav();
  }

  Hotovo Pozdrav() {
    rozsirenia_.clear();
    auto e = Prikaz("EHLO localhost", {250});
    if (e) {
      for (std::size_t i = 1; i < e->riadky.size(); ++i) {
        const std::string& r = e->riadky[i];
        auto medzera = r.find(' ');
        std::string kluc = r.substr(0, medzera);
        for (auto& c : kluc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        rozsirenia_[kluc] = medzera == std::string::npos ? std::string() : r.substr(medzera + 1);
      }
      return {};
    }
    // Only a refusal in words gets the older greeting; a broken connection
    // would break it just the same.
    if (!SamCislice(e.error().text().substr(0, 3))) return Zlyhanie(e.error());
    if (auto h = Prikaz("HELO localhost", {250}); !h) return Zlyhanie(h.error());
    return {};
  }

  bool Ma(const std::string& rozsirenie) const { return rozsirenia_.count(rozsirenie) != 0; }
  const std::string& Parametre(const std::string& rozsirenie) const { return rozsirenia_.at(rozsirenie); }

  Hotovo StartTLS(const NastavenieTLS& tls) {
    if (auto r = Prikaz("STARTTLS", {220}); !r) return Zlyhanie(r.error());
    if (auto r = s_.ZacniTLS(tls); !r) return r;
    return Pozdrav();
  }

  // A refused login carries the server's word and what was sent; a server
  // that stops answering or drops the line after AUTH has refused nothing,
  // so its error is the transport's, which tells a time-out as such.
  Hotovo Prihlas(const std::string& meno, const std::string& heslo, const std::string& mechanizmy) {
    auto prenos = [](const Chyba& c) { return Zlyhanie(Chyba::Obal("prihlásenie na SMTP: " + c.text(), c)); };
    if (auto w = s_.Zapis("AUTH PLAIN " + Base64(std::string(1, '\0') + meno + std::string(1, '\0') + heslo) + "\r\n");
        !w) {
      return prenos(w.error());
    }
    auto r = Citaj();
    if (!r) return prenos(r.error());
    if (r->kod == 235) return {};
    if (r->kod == 334) {
      // PLAIN carries everything in the first line; a challenge means the
      // server wants something else, so the exchange is cancelled.
      (void)Prikaz("*", {501});
      return Zlyhanie(
          Prihlasenie(Chyba(fmt::format("server poslal výzvu namiesto prijatia prihlásenia: {}", r->Text())),
                      mechanizmy, meno, heslo));
    }
    return Zlyhanie(Prihlasenie(Chyba(r->Text()), mechanizmy, meno, heslo));
  }

private:
  SpojenieSMTP& s_;
  std::map<std::string, std::string> rozsirenia_;
};

bool JeLokalny(const std::string& host) { return host == "localhost" || host == "127.0.0.1" || host == "::1"; }

// Steps after the connection is open; the caller closes it on every way out.
[[nodiscard]] Hotovo Rozhovor(SpojenieSMTP& spoj, const SMTPConfig& s, const NastavenieTLS& tls, const std::string& od,
                              const std::vector<std::string>& komu, const std::string& data) {
  Dialog d(spoj);
  if (auto r = d.Zacni(); !r) return r;
  if (!spoj.Sifrovane() && d.Ma("STARTTLS")) {
    if (auto r = d.StartTLS(tls); !r) return Zlyhanie(Chyba::Obal("STARTTLS zlyhalo: " + r.error().text(), r.error()));
  }

  if (!s.User.empty()) {
    auto heslo = DecryptSecret(s.Password);
    if (!heslo) {
      return Zlyhanie(Chyba::Obal("heslo k SMTP sa nepodarilo dešifrovať: " + heslo.error().text(), heslo.error()));
    }
    if (d.Ma("AUTH")) {
      const std::string& mechanizmy = d.Parametre("AUTH");
      if (!spoj.Sifrovane() && !JeLokalny(s.Host)) {
        return Zlyhanie(Prihlasenie(Chyba("unencrypted connection"), mechanizmy, s.User, *heslo));
      }
      if (auto r = d.Prihlas(s.User, *heslo, mechanizmy); !r) return r;
    }
  }

  // The text part goes out as 8-bit UTF-8; a server that says it takes that
  // is told so.
  std::string mail = "MAIL FROM:<" + od + ">";
  if (d.Ma("8BITMIME")) mail += " BODY=8BITMIME";
  if (auto r = d.Prikaz(mail, {250}); !r) {
    return Zlyhanie(Chyba::Obal(fmt::format("server odmietol odosielateľa {}: {}", od, r.error().text()), r.error()));
  }
  for (const auto& a : komu) {
    if (auto r = d.Prikaz("RCPT TO:<" + a + ">", {250, 251}); !r) {
      return Zlyhanie(Chyba::Obal(fmt::format("server odmietol príjemcu {}: {}", a, r.error().text()), r.error()));
    }
  }
  if (auto r = d.Prikaz("DATA", {354}); !r) return Zlyhanie(r.error());
  if (auto w = spoj.Zapis(Bodkuj(data)); !w) return w;
  if (auto r = d.Ocakavaj({250}); !r) return Zlyhanie(r.error());

  // The server has taken the message: it will be delivered whatever becomes
  // of QUIT, and reporting a failure here would only have it sent twice.
  (void)d.Prikaz("QUIT", {221});
  return {};
}

}  // namespace

bool Nastavena(const SMTPConfig& s) { return !Orez(s.Host).empty(); }

int port(const SMTPConfig& s) {
  if (s.Port >= 1) return s.Port;
  return ImplicitnyMod(ModZabezpecenia(s)) ? 465 : 587;
}

bool implicitneTLS(const SMTPConfig& s) {
  std::string mod = ModZabezpecenia(s);
  if (ImplicitnyMod(mod)) return true;
  if (StarttlsMod(mod)) return false;
  return s.Port == 465;
}

std::string odosielatel(const SMTPConfig& s) {
  std::string_view od = Orez(s.From);
  if (!od.empty()) return std::string(od);
  return std::string(Orez(s.User));
}

std::vector<std::string> ocistiAdresy(const std::vector<std::string>& adresy) {
  std::vector<std::string> o;
  for (const auto& polozka : adresy) {
    std::size_t zac = 0;
    for (std::size_t i = 0; i <= polozka.size(); ++i) {
      if (i == polozka.size() || polozka[i] == ',' || polozka[i] == ';') {
        std::string_view kus = Orez(std::string_view(polozka).substr(zac, i - zac));
        if (!kus.empty()) o.emplace_back(kus);
        zac = i + 1;
      }
    }
  }
  return o;
}

std::string zalomBase64(std::string_view data) {
  std::string b = Base64(data);
  std::string o;
  o.reserve(b.size() + b.size() / 76 * 2);
  std::size_t i = 0;
  while (b.size() - i > 76) {
    o.append(b, i, 76);
    o += "\r\n";
    i += 76;
  }
  o.append(b, i, std::string::npos);
  return o;
}

std::string sprava(const std::string& od, const std::vector<std::string>& komu, const std::string& predmet,
                   const std::string& telo, const std::vector<Priloha>& prilohy) {
  return sprava(od, komu, predmet, telo, prilohy, std::chrono::system_clock::now());
}

std::string sprava(const std::string& od, const std::vector<std::string>& komu, const std::string& predmet,
                   const std::string& telo, const std::vector<Priloha>& prilohy,
                   std::chrono::system_clock::time_point t) {
  std::string o;
  Hlavicka(o, "From", od);
  Hlavicka(o, "To", Spoj(komu, ", "));
  Hlavicka(
      o, "Subject",
      TrebaKodovat(predmet) ? KodujPredmet(predmet, kRiadokHlavicky - std::string_view("Subject: ").size()) : predmet);
  Hlavicka(o, "MIME-Version", "1.0");
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  auto sekundy = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  Hlavicka(o, "Date", DatumSpravy(sekundy));
  if (prilohy.empty()) {
    Hlavicka(o, "Content-Type", "text/plain; charset=utf-8");
    o += "\r\n";
    o += telo;
    return o;
  }
  std::string hranica = fmt::format("brevlin-{}", ns);
  Hlavicka(o, "Content-Type", "multipart/mixed; boundary=\"" + hranica + "\"");
  o += "\r\n";
  o += "--" + hranica + "\r\n";
  Hlavicka(o, "Content-Type", "text/plain; charset=utf-8");
  o += "\r\n";
  o += telo;
  o += "\r\n";
  for (const auto& p : prilohy) {
    o += "--" + hranica + "\r\n";
    Hlavicka(o, "Content-Type", p.Typ);
    Hlavicka(o, "Content-Transfer-Encoding", "base64");
    Hlavicka(o, "Content-Disposition", "attachment; filename=\"" + p.Meno + "\"");
    o += "\r\n";
    o += zalomBase64(p.Obsah);
    o += "\r\n";
  }
  o += "--" + hranica + "--\r\n";
  return o;
}

[[nodiscard]] Hotovo posliDo(const SMTPConfig& s, const std::vector<std::string>& prijemcovia,
                             const std::string& predmet, const std::string& telo, const std::vector<Priloha>& prilohy,
                             std::chrono::nanoseconds casNaSpojenie, std::chrono::nanoseconds casCelkom,
                             std::stop_token stop) {
  if (!Nastavena(s)) return Zlyhanie("SMTP nie je nastavené");
  std::vector<std::string> komu = ocistiAdresy(prijemcovia);
  if (komu.empty()) return Zlyhanie("nie je zadaný žiadny príjemca");
  for (const auto& a : komu) {
    if (MaRiadiaciZnak(a)) return Zlyhanie("adresa príjemcu {} obsahuje riadiaci znak", Citat(a));
  }
  std::string od = odosielatel(s);
  if (od.empty()) return Zlyhanie("nie je zadaný odosielateľ (from ani user)");
  if (MaRiadiaciZnak(od)) return Zlyhanie("adresa odosielateľa {} obsahuje riadiaci znak", Citat(od));

  int p = port(s);
  std::string adresa = (s.Host.find(':') != std::string::npos ? "[" + s.Host + "]" : s.Host) + ":" + std::to_string(p);
  NastavenieTLS tls{s.Host, s.InsecureTLS};

  auto spoj = VytocSMTP(s.Host, p, implicitneTLS(s), tls, casNaSpojenie, std::move(stop));
  if (!spoj) {
    return Zlyhanie(
        Chyba::Obal(fmt::format("pripojenie na SMTP {} zlyhalo: {}", adresa, spoj.error().text()), spoj.error()));
  }
  (*spoj)->NastavTermin(SpojenieSMTP::Hodiny::now() + casCelkom);
  Hotovo r = Rozhovor(**spoj, s, tls, od, komu, sprava(od, komu, predmet, telo, prilohy));
  (*spoj)->Zatvor();
  return r;
}

[[nodiscard]] Hotovo Posli(const SMTPConfig& s, const std::vector<std::string>& prijemcovia, const std::string& predmet,
                           const std::string& telo, const std::vector<Priloha>& prilohy, std::stop_token stop) {
  return posliDo(s, prijemcovia, predmet, telo, prilohy, 30s, 120s, std::move(stop));
}

[[nodiscard]] Hotovo PosliSkusobny(const SMTPConfig& s, const std::string& prijemca, const std::string& predmet,
                                   const std::string& telo) {
  return posliDo(s, {prijemca}, predmet, telo, {}, 15s, 15s);
}

std::string vysvetliChybuPosty(const Chyba& err, const SMTPConfig& s, const Prekladac& p) {
  const std::string& e = err.text();
  auto obsahuje = [&](std::string_view t) { return e.find(t) != std::string::npos; };
  if (const auto* login = err.Detail<chybaPrihlaseniaSMTP>()) {
    return p.T("posta.chyba.prihlasenie", e) + " " +
           p.T("posta.chyba.prihlasenie_detail", login->mechanizmy, login->dlzkaMena, login->dlzkaHesla);
  }
  if (obsahuje("first record does not look like a TLS handshake")) return p.T("posta.chyba.starttls_miesto_ssl", e);
  if (obsahuje("prihlásenie na SMTP zlyhalo")) return p.T("posta.chyba.prihlasenie", e);
  if (obsahuje("connection refused") || obsahuje("actively refused") || obsahuje("No connection could be made")) {
    return p.T("posta.chyba.neodpoveda", e);
  }
  if (obsahuje("no such host") || obsahuje("No such host")) return p.T("posta.chyba.nenajdene", e);
  if (!obsahuje("i/o timeout") && !obsahuje("deadline exceeded")) return e;
  // A server on 465 that waits for a TLS handshake leaves a plain client
  // waiting for its greeting until the time is up.
  if (!implicitneTLS(s) && port(s) == 465) return p.T("posta.chyba.ssl_miesto_starttls", e);
  return p.T("posta.chyba.timeout", e);
}

}  // namespace brevlin
