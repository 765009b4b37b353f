// The mail sender's connection over Asio and OpenSSL. Every operation runs
// asynchronously on the connection's own io_context and is waited for only
// until the deadline; a passed deadline closes the socket, so no read or
// write can outlive the time the caller allowed.

#include "billing/smtp_spojenie.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "windows/korenove_certifikaty.h"

namespace brevlin {

namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Hodiny = SpojenieSMTP::Hodiny;
using boost::system::error_code;

constexpr std::size_t kNajdlhsiRiadok = 64 * 1024;
constexpr const char* kNieTLS = "first record does not look like a TLS handshake";
constexpr const char* kPrerusene = "prerušené";

// The text of a network or TLS error in the wording the explanations match.
std::string TextChyby(const error_code& ec, SSL* spojenie) {
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == asio::error::timed_out) return "i/o timeout";
  if (ec == asio::error::eof || ec == ssl::error::stream_truncated) return "EOF";
  if (ec == asio::error::connection_reset) return "connection reset by peer";
  if (ec == asio::error::broken_pipe) return "broken pipe";
  if (ec == asio::error::operation_aborted) return kPrerusene;
  if (ec.category() == asio::error::get_ssl_category()) {
    int dovod = ERR_GET_REASON(static_cast<unsigned long>(ec.value()));
    // A plain-text greeting read as a TLS record fails on its version bytes
    // or its length, depending on what the server wrote.
    if (dovod == SSL_R_WRONG_VERSION_NUMBER || dovod == SSL_R_HTTP_REQUEST || dovod == SSL_R_HTTPS_PROXY_REQUEST ||
        dovod == SSL_R_PACKET_LENGTH_TOO_LONG || dovod == SSL_R_UNKNOWN_PROTOCOL) {
      return kNieTLS;
    }
    if (dovod == SSL_R_CERTIFICATE_VERIFY_FAILED && spojenie != nullptr) {
      long v = SSL_get_verify_result(spojenie);
      return std::string("certificate verify failed: ") + X509_verify_cert_error_string(v);
    }
  }
  return ec.message();
}

// Name lookup with a deadline. getaddrinfo cannot be interrupted, so it runs
// on a thread of its own that may finish after the caller has given up.
struct Vyhladanie {
  std::mutex mu;
  std::condition_variable_any cv;
  bool hotovo = false;
  error_code chyba;
  std::vector<tcp::endpoint> adresy;
};

[[nodiscard]] Vysledok<std::vector<tcp::endpoint>> Vyhladaj(const std::string& host, int port,
                                                            Hodiny::time_point termin, std::stop_token stop) {
  error_code ec;
  auto ip = asio::ip::make_address(host, ec);
  if (!ec) return std::vector<tcp::endpoint>{tcp::endpoint(ip, static_cast<unsigned short>(port))};

  auto stav = std::make_shared<Vyhladanie>();
  std::thread([stav, host, port] {
    asio::io_context ioc;
    error_code chyba;
    auto vysledky = tcp::resolver(ioc).resolve(host, std::to_string(port), chyba);
    std::vector<tcp::endpoint> adresy;
    if (!chyba) {
      for (const auto& a : vysledky) adresy.push_back(a.endpoint());
    }
    std::lock_guard<std::mutex> z(stav->mu);
    stav->chyba = chyba;
    stav->adresy = std::move(adresy);
    stav->hotovo = true;
    stav->cv.notify_all();
  }).detach();

  std::unique_lock<std::mutex> z(stav->mu);
  if (!stav->cv.wait_until(z, stop, termin, [&] { return stav->hotovo; })) {
    return Zlyhanie("vyhľadanie {}: {}", host, stop.stop_requested() ? kPrerusene : "i/o timeout");
  }
  const error_code& e = stav->chyba;
  if (e == asio::error::host_not_found || e == asio::error::no_data || (!e && stav->adresy.empty())) {
    return Zlyhanie("vyhľadanie {}: no such host", host);
  }
  if (e) return Zlyhanie("vyhľadanie {}: {}", host, e.message());
  return stav->adresy;
}

bool JeIPAdresa(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

class AsioSpojenie final : public SpojenieSMTP {
public:
  // A stop closes the socket on the connection's own io_context, where the
  // waiting operation then ends as aborted.
  explicit AsioSpojenie(std::stop_token stop) {
    if (stop.stop_possible()) prerusenie_.emplace(std::move(stop), Prerus{this});
  }
  ~AsioSpojenie() override {
    prerusenie_.reset();
    Zatvor();
  }

  Hotovo Pripoj(const std::vector<tcp::endpoint>& adresy, Hodiny::time_point termin) {
    error_code posledna = asio::error::host_not_found;
    for (const auto& adresa : adresy) {
      error_code ec;
      sock_.close(ec);
      sock_.open(adresa.protocol(), ec);
      if (ec) {
        posledna = ec;
        continue;
      }
      bool hotovo = false;
      sock_.async_connect(adresa, [&](const error_code& e) {
        ec = e;
        hotovo = true;
      });
      if (!Cakaj(hotovo, termin)) return Zlyhanie("tcp spojenie: i/o timeout");
      if (preruseny_) return Zlyhanie("tcp spojenie: {}", kPrerusene);
      if (!ec) {
        zatvorene_ = false;
        return {};
      }
      posledna = ec;
    }
    error_code ignor;
    sock_.close(ignor);
    return Zlyhanie("tcp spojenie: {}", TextChyby(posledna, nullptr));
  }

  Hotovo Handshake(const NastavenieTLS& nastavenie, Hodiny::time_point termin) {
    ctx_ = std::make_unique<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(ctx_->native_handle(), TLS1_2_VERSION);
    error_code ec;
    if (nastavenie.neoverovat) {
      ctx_->set_verify_mode(ssl::verify_none, ec);
    } else {
      platforma::NacitajKorenoveCertifikaty(SSL_CTX_get_cert_store(ctx_->native_handle()));
      ctx_->set_verify_mode(ssl::verify_peer, ec);
    }
    tls_ = std::make_unique<ssl::stream<tcp::socket&>>(sock_, *ctx_);
    SSL* s = tls_->native_handle();
    if (JeIPAdresa(nastavenie.server)) {
      if (!nastavenie.neoverovat) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s), nastavenie.server.c_str());
    } else {
      // The server's name for SNI: what SSL_set_tlsext_host_name does, without the macro's C cast.
      SSL_ctrl(s, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               const_cast<char*>(nastavenie.server.c_str()));
      if (!nastavenie.neoverovat) SSL_set1_host(s, nastavenie.server.c_str());
    }
    bool hotovo = false;
    tls_->async_handshake(ssl::stream_base::client, [&](const error_code& e) {
      ec = e;
      hotovo = true;
    });
    if (!Cakaj(hotovo, termin)) return Zlyhanie("tls: i/o timeout");
    if (ec) {
      std::string text = TextChyby(ec, s);
      Zatvor();
      return Zlyhanie("tls: {}", text);
    }
    sifrovane_ = true;
    return {};
  }

  Vysledok<std::string> CitajRiadok() override {
    for (;;) {
      auto lf = buf_.find('\n');
      if (lf != std::string::npos) {
        std::string riadok = buf_.substr(0, lf);
        buf_.erase(0, lf + 1);
        if (!riadok.empty() && riadok.back() == '\r') riadok.pop_back();
        return riadok;
      }
      if (buf_.size() > kNajdlhsiRiadok) return Zlyhanie("čítanie: riadok odpovede servera je príliš dlhý");
      if (zatvorene_) return Zlyhanie("čítanie: {}", preruseny_ ? kPrerusene : "spojenie je zatvorené");
      char kus[4096];
      std::size_t n = 0;
      error_code ec;
      bool hotovo = false;
      auto po = [&](const error_code& e, std::size_t k) {
        ec = e;
        n = k;
        hotovo = true;
      };
      if (sifrovane_) {
        tls_->async_read_some(asio::buffer(kus), po);
      } else {
        sock_.async_read_some(asio::buffer(kus), po);
      }
      if (!Cakaj(hotovo, termin_)) return Zlyhanie("čítanie: i/o timeout");
      buf_.append(kus, n);
      if (ec && n == 0) {
        std::string text = TextChyby(ec, sifrovane_ ? tls_->native_handle() : nullptr);
        Zatvor();
        return Zlyhanie("čítanie: {}", text);
      }
    }
  }

  Hotovo Zapis(std::string_view data) override {
    if (zatvorene_) return Zlyhanie("zápis: {}", preruseny_ ? kPrerusene : "spojenie je zatvorené");
    error_code ec;
    bool hotovo = false;
    auto po = [&](const error_code& e, std::size_t) {
      ec = e;
      hotovo = true;
    };
    if (sifrovane_) {
      asio::async_write(*tls_, asio::buffer(data.data(), data.size()), po);
    } else {
      asio::async_write(sock_, asio::buffer(data.data(), data.size()), po);
    }
    if (!Cakaj(hotovo, termin_)) return Zlyhanie("zápis: i/o timeout");
    if (ec) {
      std::string text = TextChyby(ec, sifrovane_ ? tls_->native_handle() : nullptr);
      Zatvor();
      return Zlyhanie("zápis: {}", text);
    }
    return {};
  }

  Hotovo ZacniTLS(const NastavenieTLS& nastavenie) override {
    if (zatvorene_) return Zlyhanie("tls: spojenie je zatvorené");
    // Whatever the server wrote before the handshake must not be read as if
    // it had come encrypted.
    buf_.clear();
    try {
      return Handshake(nastavenie, termin_);
    } catch (const std::exception& e) {
      Zatvor();
      return Zlyhanie("tls: {}", e.what());
    }
  }

  bool Sifrovane() const override { return sifrovane_; }
  void NastavTermin(Hodiny::time_point termin) override { termin_ = termin; }

  void Zatvor() override {
    error_code ignor;
    sock_.close(ignor);
    zatvorene_ = true;
  }

private:
  // Runs the connection's io_context until the pending operation has called
  // back or the deadline has passed. On a passed deadline the socket is
  // closed, the aborted handler is let run, and false comes back.
  bool Cakaj(const bool& hotovo, Hodiny::time_point termin) {
    ioc_.restart();
    while (!hotovo && Hodiny::now() < termin) {
      ioc_.run_one_until(termin);
      if (ioc_.stopped() && !hotovo) break;
    }
    if (hotovo) return true;
    Zatvor();
    ioc_.restart();
    ioc_.run();
    return false;
  }

  struct Prerus {
    AsioSpojenie* s;
    void operator()() const {
      asio::post(s->ioc_, [s = s] {
        s->preruseny_ = true;
        s->Zatvor();
      });
    }
  };

  asio::io_context ioc_;
  tcp::socket sock_{ioc_};
  std::unique_ptr<ssl::context> ctx_;
  std::unique_ptr<ssl::stream<tcp::socket&>> tls_;
  std::string buf_;
  Hodiny::time_point termin_ = Hodiny::time_point::max();
  bool zatvorene_ = true;
  bool sifrovane_ = false;
  bool preruseny_ = false;
  // Last, so that no stop reaches the io_context after it is gone.
  std::optional<std::stop_callback<Prerus>> prerusenie_;
};

}  // namespace

[[nodiscard]] Vysledok<std::unique_ptr<SpojenieSMTP>> VytocSMTP(const std::string& host, int port, bool tls,
                                                                const NastavenieTLS& nastavenie, Hodiny::duration limit,
                                                                std::stop_token stop) {
  try {
    auto termin = Hodiny::now() + limit;
    auto adresy = Vyhladaj(host, port, termin, stop);
    if (!adresy) return Zlyhanie(adresy.error());
    auto s = std::make_unique<AsioSpojenie>(std::move(stop));
    if (auto r = s->Pripoj(*adresy, termin); !r) return Zlyhanie(r.error());
    if (tls) {
      if (auto r = s->Handshake(nastavenie, termin); !r) return Zlyhanie(r.error());
    }
    return std::unique_ptr<SpojenieSMTP>(std::move(s));
  } catch (const std::exception& e) {
    // Asio throws only where memory or the system's resources run out.
    return Zlyhanie("tcp spojenie: {}", e.what());
  }
}

}  // namespace brevlin
