// The client side of the TCP transport: it dials the PBX and reads the one
// connection, answering first the login the PBX asks for when it is set up.
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include "base/retazce.h"
#include "pbx/prenos/tcp_spojenie.h"

namespace brevlin::prenos_tcp {

namespace {

// Where `vyzva` (ASCII, any case) ends in `text`, searched from `od`; npos when not there.
std::size_t KoniecVyzvy(std::string_view text, std::string_view vyzva, std::size_t od) {
  if (vyzva.empty() || text.size() < vyzva.size()) return std::string_view::npos;
  for (std::size_t i = od; i + vyzva.size() <= text.size(); ++i) {
    if (RovnakeBezVelkosti(text.substr(i, vyzva.size()), vyzva)) return i + vyzva.size();
  }
  return std::string_view::npos;
}

// What a tail keeps after the answer: enough to hold a prompt.
constexpr std::size_t kChvostPoPrihlaseni = 256;

class VytacanieRiadkov final : public ZakladPrijmu {
public:
  using ZakladPrijmu::ZakladPrijmu;

private:
  asio::steady_timer termin_{io};
  std::shared_ptr<Spojenie> klient_;

  void Zacni() override {
    std::string adresa = SpojHostPort(n.host, n.port);
    resolver.async_resolve(n.host, std::to_string(n.port),
                           [this, adresa](const error_code& ec, tcp::resolver::results_type vysledky) {
                             if (stop) return;
                             if (ec) {
                               u.ChybaPokusu(DruhChyby::Vytacanie, adresa, Chyba(TextChyby(ec)));
                               Dalsi();
                               return;
                             }
                             Pripoj(adresa, std::move(vysledky));
                           });
  }

  void Pripoj(const std::string& adresa, tcp::resolver::results_type vysledky) {
    auto s = std::make_shared<Spojenie>(io, adresa, n.maxRiadok);
    klient_ = s;
    auto vyprsalo = std::make_shared<bool>(false);
    termin_.expires_after(n.limitVytacania);
    termin_.async_wait([s, vyprsalo](const error_code& ec) {
      if (ec) return;
      *vyprsalo = true;
      error_code e;
      s->sock.close(e);
    });
    asio::async_connect(s->sock, vysledky, [this, s, adresa, vyprsalo](const error_code& ec, const tcp::endpoint&) {
      termin_.cancel();
      if (stop) {
        klient_.reset();
        return;
      }
      if (ec) {
        klient_.reset();
        u.ChybaPokusu(DruhChyby::Vytacanie, adresa, Chyba(*vyprsalo ? "i/o timeout" : TextChyby(ec)));
        Dalsi();
        return;
      }
      ZapniKeepAlive(s->sock);
      u.Otvorene(adresa);
      if (n.prihlasenie) ZacniPrihlasenie(s);
      Citaj(s);
    });
  }

  // ---- the login

  void ZacniPrihlasenie(const std::shared_ptr<Spojenie>& s) {
    const PrihlasenieKlienta& p = *n.prihlasenie;
    s->prihlasenie = FazaPrihlasenia::Vyzva;
    s->lehota.expires_after(p.limit);
    s->lehota.async_wait([s, limit = p.limit](const error_code& ec) {
      if (ec || s->prihlasenie != FazaPrihlasenia::Vyzva) return;
      auto sekundy = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      ZatvorPre(*s, Chyba(fmt::format("ustredna do {} s nevyzvala na zadanie hesla", sekundy)));
    });
    if (!p.uvod.empty()) Posli(s, p.uvod);
  }

  static void Posli(const std::shared_ptr<Spojenie>& s, std::string text) {
    auto b = std::make_shared<std::string>(std::move(text));
    asio::async_write(s->sock, asio::buffer(*b), [s, b](const error_code& ec, std::size_t) {
      if (ec && ec != asio::error::operation_aborted)
        ZatvorPre(*s, Chyba("zapis do spojenia zlyhal: " + TextChyby(ec)));
    });
  }

  // While the prompt is awaited, looks for it in what came so far and
  // answers it; `data` then holds what followed the prompt, else nothing.
  // False: the login failed and the connection is being closed.
  bool PredRiadkami(const std::shared_ptr<Spojenie>& s, std::string_view& data) override {
    if (s->prihlasenie != FazaPrihlasenia::Vyzva) return true;
    const PrihlasenieKlienta& p = *n.prihlasenie;
    std::size_t pred = s->predVyzvou.size();
    s->predVyzvou.append(data);
    std::size_t od = pred >= p.vyzva.size() ? pred - p.vyzva.size() + 1 : 0;
    std::size_t koniec = KoniecVyzvy(s->predVyzvou, p.vyzva, od);
    if (koniec == std::string_view::npos) {
      data = {};
      if (s->predVyzvou.size() <= p.maxPredVyzvou) return true;
      ZatvorPre(*s, Chyba(fmt::format("ustredna poslala pred vyzvou na heslo viac ako {} bajtov", p.maxPredVyzvou)));
      return false;
    }
    if (!p.odpoved) {
      ZatvorPre(*s, Chyba("ustredna ziada heslo, ale v nastaveni nie je zadane"));
      return false;
    }
    data.remove_prefix(koniec - pred);
    s->predVyzvou.clear();
    s->predVyzvou.shrink_to_fit();
    s->prihlasenie = FazaPrihlasenia::Potvrdenie;
    s->lehota.cancel();
    Posli(s, *p.odpoved);
    return true;
  }

  // The first line with something in it after the answer: the PBX took the login.
  void PredRiadkom(Spojenie& s, std::string_view riadok) override {
    if (s.prihlasenie == FazaPrihlasenia::Potvrdenie && !BezKoncovychMedzier(riadok).empty()) {
      s.prihlasenie = FazaPrihlasenia::Ziadna;
    }
  }

  // After the answer and before the first line: a second prompt means the
  // login was refused.
  bool PoRiadkoch(Spojenie& s, std::string_view data) override {
    if (s.prihlasenie != FazaPrihlasenia::Potvrdenie) return true;
    auto lf = data.rfind('\n');
    if (lf != std::string_view::npos) {
      s.predVyzvou.assign(data.substr(lf + 1));
    } else {
      s.predVyzvou.append(data);
    }
    if (s.predVyzvou.size() > kChvostPoPrihlaseni) s.predVyzvou.erase(0, s.predVyzvou.size() - kChvostPoPrihlaseni);
    if (KoniecVyzvy(s.predVyzvou, n.prihlasenie->vyzva, 0) == std::string_view::npos) return true;
    ZatvorPre(s, Chyba("ustredna znova ziada heslo - meno alebo heslo nesedi"));
    return false;
  }

  // A PBX that closed before the login was through refused it.
  std::optional<Chyba> PricinaKonca(const Spojenie& s) const override {
    if (s.prihlasenie == FazaPrihlasenia::Vyzva) return Chyba("ustredna zavrela spojenie skor, ako vyzvala na heslo");
    if (s.prihlasenie == FazaPrihlasenia::Potvrdenie) {
      return Chyba("ustredna zavrela spojenie hned po zadani hesla - meno alebo heslo zrejme nesedi");
    }
    return std::nullopt;
  }

  // Before the prompt nothing that came is a line.
  bool KonciBezDozvuku(const Spojenie& s) const override { return s.prihlasenie == FazaPrihlasenia::Vyzva; }

  // The connection's end is the attempt's end.
  void PoKonci(const std::shared_ptr<Spojenie>& s, const std::optional<Chyba>& chyba) override {
    if (s != klient_) return;
    klient_.reset();
    if (chyba && !stop) u.ChybaPokusu(DruhChyby::Citanie, s->adresa, *chyba);
    Dalsi();
  }

  void ZastavStranu() override {
    termin_.cancel();
    if (klient_) {
      error_code e;
      klient_->sock.cancel(e);
      klient_->odklad.cancel();
      klient_->lehota.cancel();
    }
  }
};

}  // namespace

std::unique_ptr<ZakladPrijmu> NovePrijimanieVytacanim(NastaveniePrijmu n, UdalostiPrijmu& u) {
  return std::make_unique<VytacanieRiadkov>(std::move(n), u);
}

}  // namespace brevlin::prenos_tcp
