// The parts both sides of the TCP transport share: the attempts and their
// pauses, and a connection read into lines, drained when reception stops and
// ended.
#include "pbx/prenos/tcp_spojenie.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/buffer.hpp>

#include "windows/soket.h"

namespace brevlin::prenos_tcp {

namespace {

// What a connection may still hold unread when reception stops: read before
// it closes, but never more than this, so a flood cannot hold the stop.
constexpr std::size_t kDoberNajviac = 4 << 20;
// How soon a connection held back for a full receiver asks again.
constexpr std::chrono::milliseconds kOdkladCitania{5};

}  // namespace

std::string TextChyby(const error_code& ec) {
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == asio::error::timed_out) return "i/o timeout";
  if (ec == asio::error::connection_reset) return "connection reset by peer";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again || ec == asio::error::no_data) {
    return "no such host";
  }
  return ec.message();
}

asio::ip::address Normalizuj(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  return a;
}

void ZatvorPre(Spojenie& s, Chyba dovod) {
  if (s.zatvorene) return;
  s.dovod = std::move(dovod);
  s.zatvorene = true;
  error_code e;
  s.sock.close(e);
}

bool ZakladPrijmu::PredRiadkami(const std::shared_ptr<Spojenie>& s, std::string_view& data) {
  (void)s;
  (void)data;
  return true;
}

void ZakladPrijmu::PredRiadkom(Spojenie& s, std::string_view riadok) {
  (void)s;
  (void)riadok;
}

bool ZakladPrijmu::PoRiadkoch(Spojenie& s, std::string_view data) {
  (void)s;
  (void)data;
  return true;
}

std::optional<Chyba> ZakladPrijmu::PricinaKonca(const Spojenie& s) const {
  (void)s;
  return std::nullopt;
}

bool ZakladPrijmu::KonciBezDozvuku(const Spojenie& s) const {
  (void)s;
  return false;
}

void ZakladPrijmu::Odober(const std::shared_ptr<Spojenie>& s) { (void)s; }

void ZakladPrijmu::PoKonci(const std::shared_ptr<Spojenie>& s, const std::optional<Chyba>& chyba) {
  (void)s;
  (void)chyba;
}

void ZakladPrijmu::Pokus() {
  if (stop) return;
  zaciatokPokusu = Hodiny::now();
  Zacni();
}

void ZakladPrijmu::Dalsi() {
  if (stop) return;
  auto trvanie = std::chrono::duration_cast<std::chrono::milliseconds>(Hodiny::now() - zaciatokPokusu);
  pauza.expires_after(n.pauza ? n.pauza(trvanie) : std::chrono::milliseconds(15000));
  pauza.async_wait([this](const error_code& ec) {
    if (!ec) Pokus();
  });
}

void ZakladPrijmu::ZapniKeepAlive(tcp::socket& sock) {
  if (!n.keepAlive) return;
  // A system that refuses it leaves a dead peer to the connection limit.
  platforma::ZapniKeepAlive(static_cast<std::intptr_t>(sock.native_handle()), n.keepAlive->necinnost,
                            n.keepAlive->interval, n.keepAlive->pokusov);
}

bool ZakladPrijmu::Spracuj(Spojenie& s, std::string_view data) {
  std::uint64_t pred = s.riadkov;
  bool v_poriadku = s.delic.Pridaj(data, [this, &s](std::string_view r) {
    ++s.riadkov;
    PredRiadkom(s, r);
    u.Riadok(r);
  });
  if (s.riadkov != pred) s.poslednyRiadok = Teraz();
  return v_poriadku;
}

void ZakladPrijmu::Citaj(const std::shared_ptr<Spojenie>& s) {
  s->sock.async_read_some(asio::buffer(s->buf), [this, s](const error_code& ec, std::size_t dlzka) {
    bool v_poriadku = true;
    std::string_view data(s->buf.data(), dlzka);
    if (dlzka > 0 && !s->zatvorene) v_poriadku = PredRiadkami(s, data);
    if (!data.empty() && v_poriadku && !s->zatvorene) v_poriadku = Spracuj(*s, data) && PoRiadkoch(*s, data);
    if (!ec && v_poriadku && !stop) {
      CitajDalej(s);
      return;
    }
    std::optional<Chyba> chyba;
    if (s->dovod) {
      chyba = s->dovod;
    } else if (!v_poriadku) {
      chyba = Chyba(fmt::format("riadok je dlhsi ako {} bajtov", s->delic.MaxDlzka()));
    } else if (ec == asio::error::eof) {
      s->delic.Koniec([this](std::string_view r) { u.Nedokonceny(r); });
      chyba = PricinaKonca(*s);
    } else if (stop && !s->zatvorene && (!ec || ec == asio::error::operation_aborted)) {
      Dozni(s);
      return;
    } else if (ec && ec != asio::error::operation_aborted) {
      // A PBX may refuse a login with a reset rather than a close.
      chyba = PricinaKonca(*s);
      if (!chyba) chyba = Chyba(TextChyby(ec));
    }
    Ukonci(s, chyba);
  });
}

// The next read, once the receiver has room for more lines. A stop while
// waiting reads what the connection holds, as a stop during a read does.
void ZakladPrijmu::CitajDalej(const std::shared_ptr<Spojenie>& s) {
  if (stop || s->zatvorene || u.MaMiesto()) {
    Citaj(s);
    return;
  }
  s->odklad.expires_after(kOdkladCitania);
  s->odklad.async_wait([this, s](const error_code&) {
    if (stop && !s->zatvorene) {
      Dozni(s);
      return;
    }
    CitajDalej(s);
  });
}

// Reception stops: our end is closed for sending, so that the peer sees it
// and may close its own, and the connection is read until the peer does,
// or until it has been quiet for a moment. A peer that writes after the
// close would lose that write to a reset it never sees; what it sent
// before is read here.
void ZakladPrijmu::Dozni(const std::shared_ptr<Spojenie>& s) {
  if (KonciBezDozvuku(*s)) {
    Ukonci(s, std::nullopt);
    return;
  }
  error_code e;
  s->sock.shutdown(tcp::socket::shutdown_send, e);
  s->dozvukDo = Hodiny::now() + n.dozvukNajviac;
  CitajDozvuk(s);
}

void ZakladPrijmu::CitajDozvuk(const std::shared_ptr<Spojenie>& s) {
  auto kolo = ++s->kolaDozvuku;
  auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(s->dozvukDo - Hodiny::now());
  s->dozvuk.expires_after(std::clamp(zostava, std::chrono::milliseconds(0), n.dozvuk));
  s->dozvuk.async_wait([s, kolo](const error_code& ec) {
    if (ec || s->kolaDozvuku != kolo) return;
    error_code e;
    s->sock.cancel(e);
  });
  s->sock.async_read_some(asio::buffer(s->buf), [this, s](const error_code& ec, std::size_t dlzka) {
    ++s->kolaDozvuku;
    s->dozvuk.cancel();
    bool v_poriadku = dlzka == 0 || Spracuj(*s, std::string_view(s->buf.data(), dlzka));
    s->dozvukBajtov += dlzka;
    if (!ec && v_poriadku && s->dozvukBajtov < kDoberNajviac && Hodiny::now() < s->dozvukDo) {
      CitajDozvuk(s);
      return;
    }
    bool zavrela = ec == asio::error::eof;
    if (zavrela) s->delic.Koniec([this](std::string_view r) { u.Nedokonceny(r); });
    u.UkonceneZastavenim(s->adresa, zavrela);
    std::optional<Chyba> chyba;
    if (!v_poriadku) chyba = Chyba(fmt::format("riadok je dlhsi ako {} bajtov", s->delic.MaxDlzka()));
    Ukonci(s, chyba);
  });
}

void ZakladPrijmu::Ukonci(const std::shared_ptr<Spojenie>& s, const std::optional<Chyba>& chyba) {
  s->dozvuk.cancel();
  s->odklad.cancel();
  s->lehota.cancel();
  error_code e;
  s->sock.shutdown(tcp::socket::shutdown_both, e);
  s->sock.close(e);
  Odober(s);
  u.Zatvorene(s->adresa, chyba);
  PoKonci(s, chyba);
}

void ZakladPrijmu::Zastav() {
  stop = true;
  resolver.cancel();
  pauza.cancel();
  ZastavStranu();
}

}  // namespace brevlin::prenos_tcp
