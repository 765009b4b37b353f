#pragma once
// The byte stream under the mail sender: one TCP connection to a mail
// server, in plain text or TLS, with a deadline on every read and write.
//
// The network and TLS library stays inside smtp_spojenie.cpp. Its errors
// come back in the wording that the mail error explanations look for:
// "connection refused", "no such host", "i/o timeout" and, for a server that
// answers a TLS handshake in plain text, "first record does not look like a
// TLS handshake".

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

struct NastavenieTLS {
  std::string server;       // the name the certificate must carry (also sent as SNI)
  bool neoverovat = false;  // accept any certificate for any name
};

class SpojenieSMTP {
public:
  using Hodiny = std::chrono::steady_clock;

  virtual ~SpojenieSMTP() = default;

  // Reads one line up to and without its line feed (a CR before it is
  // dropped too). A line longer than the reader's bound is an error.
  [[nodiscard]] virtual Vysledok<std::string> CitajRiadok() = 0;
  [[nodiscard]] virtual Hotovo Zapis(std::string_view data) = 0;
  // Switches the open connection to TLS (after the server's yes to STARTTLS).
  [[nodiscard]] virtual Hotovo ZacniTLS(const NastavenieTLS& tls) = 0;
  virtual bool Sifrovane() const = 0;
  // Every later read and write fails with an i/o timeout once this passes.
  virtual void NastavTermin(Hodiny::time_point termin) = 0;
  virtual void Zatvor() = 0;
};

// Resolves the host, connects and, for `tls`, completes the handshake, all
// within `limit`. The host is the bare name or address (no brackets). A stop
// requested on `stop` closes the connection at once, at any step of the
// dialogue: what waits on the server then fails as "prerušené".
[[nodiscard]] Vysledok<std::unique_ptr<SpojenieSMTP>> VytocSMTP(const std::string& host, int port, bool tls,
                                                                const NastavenieTLS& nastavenie,
                                                                SpojenieSMTP::Hodiny::duration limit,
                                                                std::stop_token stop = {});

}  // namespace brevlin
