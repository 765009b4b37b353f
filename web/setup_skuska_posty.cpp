#include "web/setup_skuska_posty.h"

#include <nlohmann/json.hpp>

#include "base/retazce.h"
#include "billing/posta.h"
#include "core/citanie_json.h"
#include "web/citac_tela.h"
#include "web/setup_ciel.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

struct ZiadostPosty {
  SMTPConfig smtp;
  std::string prijemca;
};

Vysledok<ZiadostPosty> CitajZiadost(std::string_view telo) {
  auto precitane = CitajJSON(telo);
  if (!precitane) return Zlyhanie(precitane.error());
  const json j = std::move(*precitane);
  CitacTela citac;
  if (!citac.Objekt(j)) return Zlyhanie(Chyba(citac.chyba()));
  ZiadostPosty z;
  if (auto s = citac.Hodnota(j, "smtp")) {
    // The section is read as config.json's "smtp" is, keys in any case.
    Config c;
    c.SMTP = SMTPConfig{};
    json vyber = {{"smtp", *s}};
    if (auto r = DekodujConfig(vyber.dump(-1, ' ', false, json::error_handler_t::replace), c); !r)
      return Zlyhanie(r.error());
    z.smtp = c.SMTP;
  }
  citac.Text(j, "prijemca", z.prijemca);
  if (!citac.chyba().empty()) return Zlyhanie(Chyba(citac.chyba()));
  return z;
}

}  // namespace

Vysledok<SMTPConfig> prectajPostu(SMTPConfig vstup, const Config& zaklad, const Prekladac& p) {
  // The stored password is handed on protected: the sender decrypts it.
  auto heslo = TajneFormulara(vstup.Password, zaklad.SMTP.Password, RovnakyCielPosty(zaklad.SMTP, vstup));
  if (!heslo) return Zlyhanie(Chyba(p.T("sprievodca.posta_heslo_znova")));
  vstup.Password = std::move(*heslo);
  return vstup;
}

Hotovo PosliSkusobnuPostu(std::string_view telo, const Config& aktualny, const Prekladac& p) {
  auto z = CitajZiadost(telo);
  if (!z) return Zlyhanie(Chyba(p.T("sprievodca.udaje")));
  auto s = prectajPostu(z->smtp, aktualny, p);
  if (!s) return Zlyhanie(s.error());
  std::string prijemca(Orez(z->prijemca));
  if (Orez(s->Host).empty() || prijemca.empty()) return Zlyhanie(Chyba(p.T("sprievodca.posta_vyplnte")));
  if (Orez(s->From).empty() && Orez(s->User).empty()) return Zlyhanie(Chyba(p.T("sprievodca.posta_odosielatel")));
  if (auto r = PosliSkusobny(*s, prijemca, p.T("posta.test_predmet"), p.T("posta.test_telo")); !r) {
    return Zlyhanie(Chyba(vysvetliChybuPosty(r.error(), *s, p)));
  }
  return {};
}

}  // namespace brevlin
