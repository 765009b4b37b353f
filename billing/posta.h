#pragma once
// The one mail sender: every report, alert and test mail goes out through
// posliDo, one message per call on a connection of its own, synchronously.
// Around it the small helpers the other parts need: whether mail is set up,
// the cleaning of recipient lists, and a sentence explaining a send error.

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"
#include "core/config.h"

namespace brevlin {

class Prekladac;

// One attachment: file name, content type (written as given) and the bytes.
struct Priloha {
  std::string Meno;
  std::string Typ;
  std::string Obsah;
};

// What a refused login carries beside its cause ("prihlásenie na SMTP
// zlyhalo: <cause>"): the mechanisms the server's AUTH line offered, as it
// listed them, and the lengths in characters of the name and of the password
// as sent, so that a user can tell a character lost while copying.
struct chybaPrihlaseniaSMTP {
  std::string mechanizmy;
  int dlzkaMena = 0;
  int dlzkaHesla = 0;
};

// The host is not blank.
bool Nastavena(const SMTPConfig& s);
// The port in use: the configured one when 1 or more, else 465 for the
// implicit-TLS modes and 587 for every other.
int port(const SMTPConfig& s);
// TLS from the first byte: the modes "ssl", "smtps", "implicit" (any case);
// never "none", "ziadne", "starttls"; for any other mode when the port is 465.
bool implicitneTLS(const SMTPConfig& s);
// The sender: "from" trimmed, else "user" trimmed.
std::string odosielatel(const SMTPConfig& s);

// Every entry split at ',' and ';', pieces trimmed, empty ones dropped; order
// and duplicates kept.
std::vector<std::string> ocistiAdresy(const std::vector<std::string>& adresy);

// Sends one message. `casNaSpojenie` bounds the connection set-up (with the
// TLS handshake of implicit TLS), `casCelkom` the rest of the dialogue; a
// stop requested on `stop` abandons it at once (the error then says
// "prerušené").
[[nodiscard]] Hotovo posliDo(const SMTPConfig& s, const std::vector<std::string>& prijemcovia,
                             const std::string& predmet, const std::string& telo, const std::vector<Priloha>& prilohy,
                             std::chrono::nanoseconds casNaSpojenie, std::chrono::nanoseconds casCelkom,
                             std::stop_token stop = {});
// Reports, alerts and the fraud guard's mails: 30 s to connect, 120 s for the dialogue.
[[nodiscard]] Hotovo Posli(const SMTPConfig& s, const std::vector<std::string>& prijemcovia, const std::string& predmet,
                           const std::string& telo, const std::vector<Priloha>& prilohy, std::stop_token stop = {});
// The setup wizard's test mail: one recipient, no attachments, 15 s and 15 s.
[[nodiscard]] Hotovo PosliSkusobny(const SMTPConfig& s, const std::string& prijemca, const std::string& predmet,
                                   const std::string& telo);

// The whole message as sent after DATA (before dot-encoding), dated now or at `t`.
std::string sprava(const std::string& od, const std::vector<std::string>& komu, const std::string& predmet,
                   const std::string& telo, const std::vector<Priloha>& prilohy);
std::string sprava(const std::string& od, const std::vector<std::string>& komu, const std::string& predmet,
                   const std::string& telo, const std::vector<Priloha>& prilohy,
                   std::chrono::system_clock::time_point t);

// Standard base64 in lines of 76 characters joined by CRLF, no break after the last.
std::string zalomBase64(std::string_view data);

// A sentence in the translator's language that tells the user what a send
// error means and what to check.
std::string vysvetliChybuPosty(const Chyba& err, const SMTPConfig& s, const Prekladac& p);

}  // namespace brevlin
