// The texts of incidents: the summary, amounts and extension labels, the
// incident mails, the link into the web interface and the exception a user
// can make from an incident.
#include <algorithm>
#include <set>

#include "base/retazce.h"
#include "core/config.h"
#include "security/fraud.h"
#include "windows/pocitac.h"

namespace brevlin {

namespace {

// Percent-encodes everything but the unreserved characters: extensions come
// from PBX data and must not add parameters to the link.
std::string KodujParameter(std::string_view s) {
  // Example: "1 2&x" becomes "1%202%26x". c >> 4 and c & 15 pick the two hex digits of a byte, so
  // each byte of a multi-byte UTF-8 character gets its own %XX.
  static const char* const hex = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      o += static_cast<char>(c);
    } else {
      o += '%';
      o += hex[c >> 4];
      o += hex[c & 15];
    }
  }
  return o;
}

}  // namespace

// The names match the log names listed for MailStrazcu::Druh; a value outside the three cases
// gives an empty name.
const char* NazovDruhu(druhSpravy d) {
  switch (d) {
    case druhSpravy::spravaNovy: return "upozornenie";
    case druhSpravy::spravaPripomienka: return "pripomienka";
    case druhSpravy::spravaKoniec: return "sprava o skonceni";
  }
  return "";
}

std::string SuhrnIncidentu(const FraudIncident& inc, const Prekladac& p, const std::string& mena) {
  std::vector<std::string> casti;
  // The amount appears only when Suma is positive, so a zero-cost incident starts its summary with
  // the call count.
  if (inc.Suma > 0) casti.push_back(p.Cislo(inc.Suma, 2) + " " + mena);
  casti.push_back(p.T("fraud.detail.hovorov", inc.Hovorov));
  if (!inc.Popis.empty()) casti.push_back(inc.Popis);
  // Extensions are listed only when the incident has any, joined by ", " inside the translated
  // text.
  if (auto k = inc.KlapkyZoznam(); !k.empty()) casti.push_back(p.T("fraud.detail.klapky", Spoj(k, ", ")));
  return Spoj(casti, ", ");
}

std::string sumaTextom(double suma, const Config& cfg) {
  // A new translator is built from the configured language on every call; it does not use the
  // guard's jazyk_.
  Prekladac p = NovyPrekladac(PlatnyJazyk(cfg.Language));
  return p.Cislo(suma, 2) + " " + p.Mena(cfg.Currency);
}

std::vector<std::string> popisKlapiek(const FraudIncident& inc, const ExtNameStore* names) {
  std::vector<std::string> o;
  // Without a names store, each extension is shown as its raw code.
  for (const auto& k : inc.KlapkyZoznam()) o.push_back(names ? names->Label(k) : k);
  return o;
}

std::string StrazcaPodvodov::stitok(const std::string& ext) const { return names_ ? names_->Label(ext) : ext; }

std::string StrazcaPodvodov::casMailu(const Cas& c) const {
  using P = RozlozenieDatumu::Poradie;
  // English mails get dates in year-month-day order; every other language gets day-month-year.
  return RozlozenieDatumu(jazyk_.Kod == "en" ? P::RokMesiacDen : P::DenMesiacRok).Formatuj(c);
}

std::string StrazcaPodvodov::odkazNaHovory(const FraudIncident& inc) const {
  std::string adresa = webAdresa(cfg_);
  // When the server listens beyond loopback, the first "localhost" (9 characters) is replaced by
  // this computer's first name, so the link points at this machine and not at the reader's own. A
  // loopback-only listener keeps localhost.
  if (!ZacinaNa(cfg_.Listen, "127.0.0.1:") && !ZacinaNa(cfg_.Listen, "localhost:")) {
    if (auto mena = platforma::MenaPocitaca(); !mena.empty() && !mena[0].empty()) {
      if (auto k = adresa.find("localhost"); k != std::string::npos) adresa.replace(k, 9, mena[0]);
    }
  }
  // With no first-call time, only the bare address is returned, without a date filter.
  if (inc.Zaciatok.JeNula()) return adresa;
  const RozlozenieDatumu den(RozlozenieDatumu::Poradie::RokMesiacDen);
  adresa += "/?from=" + den.FormatujDen(inc.Zaciatok.Lokalne()) + "&to=" + den.FormatujDen(inc.Posledny.Lokalne()) +
            "&dir=out";
  // The ext filter is added only when there is a single extension, and it is percent-encoded; with
  // several extensions the call list is left unfiltered by extension.
  if (auto k = inc.KlapkyZoznam(); k.size() == 1) adresa += "&ext=" + KodujParameter(k[0]);
  return adresa;
}

std::pair<std::string, std::string> StrazcaPodvodov::sprava(const FraudIncident& inc0, const std::vector<Call>& hovory0,
                                                            druhSpravy druh) {
  const Prekladac& p = jazyk_;
  FraudIncident inc = inc0;
  // Masking happens before the summary is built, so the subject and body both use the masked
  // description and calls, while inc0 and hovory0 stay untouched.
  inc.Popis = sukromie_->MaskujPopis(inc0.Popis, inc0.KlapkyZoznam());
  std::vector<Call> hovory = sukromie_->MaskujHovory(hovory0);
  const std::string suhrn = SuhrnIncidentu(inc, p, mena_);

  std::string predmet, uvod;
  switch (druh) {
    case druhSpravy::spravaNovy:
      predmet = p.T("fraud.mail.predmet", suhrn);
      uvod = p.T("fraud.mail.uvod");
      break;
    case druhSpravy::spravaPripomienka:
      predmet = p.T("fraud.mail.predmet_pripomienka", suhrn);
      uvod = p.T("fraud.mail.uvod_pripomienka");
      break;
    case druhSpravy::spravaKoniec:
      predmet = p.T("fraud.mail.predmet_koniec", suhrn);
      uvod = p.T("fraud.mail.uvod_koniec");
      break;
  }

  std::vector<std::string> r = {p.T("posta.pozdrav"), "", uvod, ""};
  r.push_back(p.T("fraud.mail.pravidlo") + ": " + p.T("fraud.pravidlo." + inc.Pravidlo));
  r.push_back(p.T("fraud.mail.obdobie") + ": " + casMailu(inc.Zaciatok) + " – " + casMailu(inc.Posledny));
  r.push_back(p.T("zostava.hovorov") + ": " + std::to_string(inc.Hovorov));
  if (inc.Suma > 0) r.push_back(p.T("hlavicka.cena") + ": " + p.Cislo(inc.Suma, 2) + " " + mena_);
  if (!inc.KlapkyZoznam().empty()) r.push_back(p.T("nav.klapky") + ": " + Spoj(popisKlapiek(inc, names_.get()), ", "));
  if (!inc.Popis.empty()) r.push_back(p.T("hlavicka.destinacia") + ": " + inc.Popis);
  if (!hovory.empty()) {
    // stable_sort keeps calls with equal start times in their given order, and only the first
    // kHovorovVMaili of them are listed.
    std::stable_sort(hovory.begin(), hovory.end(), [](const Call& a, const Call& b) { return a.Start < b.Start; });
    r.push_back("");
    r.push_back(p.T("fraud.mail.prvych", std::to_string(kHovorovVMaili)));
    for (std::size_t i = 0; i < hovory.size() && i < static_cast<std::size_t>(kHovorovVMaili); ++i) {
      const Call& c = hovory[i];
      r.push_back("  " + Spoj({casMailu(c.Start), stitok(c.Ext), c.Dst, c.DstName, std::to_string(c.BillSec) + "s",
                               p.Cislo(c.Cost, 2) + " " + mena_},
                              " | "));
    }
  }
  // If the block query fails, the block section is skipped without a message; guard blocks that
  // were already lifted appear in neither list.
  if (auto bloky = BlokovaniaIncidentu(store_, inc.ID)) {
    std::vector<std::string> zablokovane, vypnute;
    for (const auto& b : *bloky) {
      if (b.Aktivne())
        zablokovane.push_back(b.Ext);
      else if (b.Druh == "uz_vypnuta")
        vypnute.push_back(b.Ext);
    }
    if (!zablokovane.empty()) {
      r.push_back("");
      r.push_back(p.T("fraud.blok.mail.zablokovane", Spoj(zablokovane, ", ")));
      r.push_back(p.T("fraud.blok.mail.odblokovanie"));
    }
    if (!vypnute.empty()) {
      r.push_back("");
      r.push_back(p.T("fraud.blok.mail.uz_vypnuta", Spoj(vypnute, ", ")));
    }
  }
  const BezpecnostConfig b = Bezpecnost();
  // The mail sent when an incident ends carries no advice and no service contact.
  if (druh != druhSpravy::spravaKoniec) {
    r.push_back("");
    r.push_back(p.T("fraud.mail.rada_nadpis"));
    r.push_back(p.T("fraud.mail.rada"));
    if (auto k = Orez(b.KontaktServis); !k.empty()) r.push_back(p.T("fraud.mail.servis") + ": " + std::string(k));
  }
  if (auto o = odkazNaHovory(inc); !o.empty()) {
    r.push_back("");
    r.push_back(p.T("fraud.mail.odkaz") + ": " + o);
  }
  r.push_back("");
  r.push_back(p.T("zostava.paticka"));
  // The lines are joined with CRLF, the line ending mail bodies use.
  return {predmet, Spoj(r, "\r\n")};
}

Vysledok<FraudVynimka> VynimkaZIncidentu(const FraudIncident& inc, const RizikoveCisla* rizikove,
                                         const std::vector<Call>& hovory, const std::string& kto, const Cas& teraz) {
  FraudVynimka v;
  v.Pravidlo = inc.Pravidlo;
  v.Vytvorene = teraz;
  v.Kto = kto;
  // An extension goes into the exception only when the incident lists exactly one.
  if (auto k = inc.KlapkyZoznam(); k.size() == 1) v.Ext = k[0];
  if (inc.Pravidlo == "P3" && rizikove) {
    std::set<std::string> prefixy;
    for (const auto& c : hovory) {
      if (auto r = rizikove->Najdi(c.Dst)) prefixy.insert(r->Prefix);
    }
    // For P3, a prefix is set only when every call that matched a risky number shares the same
    // prefix; calls that match none are ignored.
    if (prefixy.size() == 1) v.Prefix = *prefixy.begin();
  }
  // For P6, the description itself becomes the prefix, unless it holds several values separated by
  // commas.
  if (inc.Pravidlo == "P6" && !inc.Popis.empty() && inc.Popis.find(',') == std::string::npos) v.Prefix = inc.Popis;
  // Without an extension or a prefix the exception would cover no call, so none is made.
  if (v.Ext.empty() && v.Prefix.empty()) return Zlyhanie(Chyba("prazdna vynimka"));
  // Example: Ext "101" with no prefix gives "101 ", which is trimmed to "101".
  v.Popis = std::string(Orez(v.Ext + " " + v.Prefix));
  return v;
}

std::string DruhUstredne(const Config& cfg) {
  std::string d = MaleAscii(Orez(cfg.PBXType));
  // The value is trimmed and lowercased first, so " ThreeCX " also maps to "3cx".
  return d == "threecx" ? "3cx" : d;
}

std::string hostBlokovania(const Config& cfg) {
  const std::string d = DruhUstredne(cfg);
  // Only the 3cx and yeastar types have a block host; any other type gives an empty host, which
  // blokovaniePodporovane treats as no support.
  if (d == "3cx") return cfg.ThreeCX.URL;
  if (d == "yeastar") return cfg.Yeastar.Host;
  return {};
}

bool blokovaniePodporovane(const Config& cfg) { return !hostBlokovania(cfg).empty(); }

}  // namespace brevlin
