// Blocking the outgoing calls of an incident's extensions on the PBX, the
// escalation mails when that cannot or must not happen, and lifting a block
// on a user's request. Blocks are never lifted automatically.
#include <mutex>

#include "base/retazce.h"
#include "core/log.h"
#include "security/fraud.h"
#include "store/audit.h"

namespace brevlin {

namespace {

// Kind of record for a block the guard set itself; Odblokuj lifts only records of this kind.
const char* const kDruhBrevlin = "brevlin";
// Kind of record for an extension whose outgoing calls were already off. The record keeps the
// extension out of later candidate lists, and Odblokuj refuses to lift it.
const char* const kDruhUzVypnuta = "uz_vypnuta";

}  // namespace

// The lock is taken because the settings inside cfg_ are replaced under mu_.
std::string StrazcaPodvodov::hostUstredne() const {
  std::shared_lock z(mu_);
  return hostBlokovania(cfg_);
}

// The marks live only in memory, so a guard built anew on reload can escalate the same incident
// again.
bool StrazcaPodvodov::eskalovaneUz(std::int64_t incidentID, const std::string& druh) {
  std::unique_lock z(mu_);
  return !eskalacie_[incidentID].insert(druh).second;
}

// A failed audit write is only logged; the blocking result it describes stands either way.
void StrazcaPodvodov::zapisAuditBlok(const std::string& kto, const std::string& detail) {
  AuditZaznam a;
  a.Kto = kto;
  a.Co = "bezpecnost";
  a.Detail = detail;
  if (auto r = store_.ZapisAudit(a); !r) {
    Loguj("UPOZORNENIE: udalost blokovania sa nepodarila zapisat do auditu ({}): {}", detail, r.error().text());
  }
}

bool StrazcaPodvodov::posliEskalaciu(const FraudIncident& inc0, const std::string& druh, const Chyba* chyba) {
  // The pair is marked before any sending. A missing SMTP host or an empty recipient list
  // therefore still counts as escalated, and the caller writes its audit row once.
  if (eskalovaneUz(inc0.ID, druh)) return false;
  const auto komu = prijemcovia();
  if (Orez(cfg_.SMTP.Host).empty() || komu.empty()) {
    Loguj("Bezpecnost: eskalacia ({}) sa neda poslat - e-mail nie je nastaveny", druh);
    return true;
  }
  const Prekladac& p = jazyk_;
  // The same recipients get the alert masked for privacy; so does this.
  FraudIncident inc = inc0;
  inc.Popis = sukromie_->MaskujPopis(inc0.Popis, inc0.KlapkyZoznam());
  const std::string suhrn = SuhrnIncidentu(inc, p, mena_);
  std::string predmet;
  std::vector<std::string> r = {p.T("posta.pozdrav"), ""};
  // Any kind other than "strop" gets the failure subject and body.
  if (druh == "strop") {
    predmet = p.T("fraud.blok.mail.strop_predmet", suhrn);
    r.push_back(p.T("fraud.blok.mail.strop_telo", std::to_string(kStropBlokovani)));
  } else {
    predmet = p.T("fraud.blok.mail.zlyhanie_predmet", suhrn);
    r.push_back(p.TUstredna("fraud.blok.mail.zlyhanie_telo", DruhUstredne(cfg_)));
    if (chyba) {
      r.push_back("");
      r.push_back(p.T("fraud.blok.mail.chyba") + ": " + chyba->text());
    }
  }
  r.push_back("");
  r.push_back(p.T("fraud.mail.pravidlo") + ": " + p.T("fraud.pravidlo." + inc.Pravidlo));
  // `names_` may be null; popisKlapiek then lists the bare extensions.
  if (!inc.KlapkyZoznam().empty()) r.push_back(p.T("nav.klapky") + ": " + Spoj(popisKlapiek(inc, names_.get()), ", "));
  if (const std::string k(Orez(Bezpecnost().KontaktServis)); !k.empty()) {
    r.push_back("");
    r.push_back(p.T("fraud.mail.servis") + ": " + k);
  }
  if (auto o = odkazNaHovory(inc); !o.empty()) {
    r.push_back("");
    r.push_back(p.T("fraud.mail.odkaz") + ": " + o);
  }
  r.push_back("");
  r.push_back(p.T("zostava.paticka"));
  // The log name of the mail carries the kind, for example "eskalacia (strop)".
  zaradMail(inc.ID, "eskalacia (" + druh + ")", komu, std::move(predmet), Spoj(r, "\r\n"));
  return true;
}

// Only the first failure per incident writes an audit row, so repeated failures on later passes
// are not audited again, while their log lines still appear.
void StrazcaPodvodov::zlyhanieBlokovania(const FraudIncident& inc, const std::string& ext, const Chyba& chyba) {
  if (posliEskalaciu(inc, "zlyhanie", &chyba)) {
    zapisAuditBlok(kKtoStrazca, fmt::format("klapku {} sa nepodarilo zablokovat (incident {}): {} - eskalacia "
                                            "e-mailom, dalsi pokus pri dalsom cykle",
                                            ext, inc.ID, chyba.text()));
  }
}

// Either read failing yields none, and the caller blocks nothing. An extension is skipped when any
// block record of this incident names it, or when any exception carries that extension, whatever
// the exception's other fields.
std::optional<std::vector<std::string>> StrazcaPodvodov::kandidatiBlokovania(const FraudIncident& inc) {
  auto vynimky = FraudVynimky(store_);
  if (!vynimky) {
    Loguj("Bezpecnost: vynimky sa nepodarilo nacitat, klapky sa neblokuju: {}", vynimky.error().text());
    return std::nullopt;
  }
  auto zaznamy = BlokovaniaIncidentu(store_, inc.ID);
  if (!zaznamy) {
    Loguj("Bezpecnost: zaznamy blokovania sa nepodarilo nacitat, klapky sa neblokuju: {}", zaznamy.error().text());
    return std::nullopt;
  }
  std::vector<std::string> kandidati;
  for (const auto& ext : inc.KlapkyZoznam()) {
    if (ext.empty()) continue;
    bool ma = false;
    for (const auto& b : *zaznamy) ma = ma || b.Ext == ext;
    for (const auto& v : *vynimky) ma = ma || v.Ext == ext;
    if (!ma) kandidati.push_back(ext);
  }
  return kandidati;
}

bool StrazcaPodvodov::zablokujKlapku(BlokovacKlapiek& blokovac, const FraudPravidlo& p, const FraudIncident& inc,
                                     const std::string& ext, const Cas& teraz) {
  // The state gives the PBX id needed to set the block and shows whether outgoing calls are
  // already off.
  auto stav = blokovac.StavKlapky(ext);
  if (!stav) {
    Loguj("Bezpecnost: stav klapky {} sa nepodarilo precitat, blokovanie zlyhalo: {}", ext, stav.error().text());
    zlyhanieBlokovania(inc, ext, stav.error());
    return false;
  }
  FraudBlokovanie b;
  b.Ext = ext;
  b.ExtID = stav->id;
  b.Pravidlo = p.Kod;
  b.IncidentID = inc.ID;
  b.Zablokovane = teraz;
  if (stav->zablokovana) {
    b.Druh = kDruhUzVypnuta;
    // If this write fails, the next pass sees the extension as a candidate again, reads its state
    // again and tries to record it once more.
    if (auto r = ZapisBlokovanie(store_, b); !r) {
      Loguj("Bezpecnost: zaznam o rucne vypnutej klapke {} sa nepodarilo zapisat: {}", ext, r.error().text());
    }
    Loguj(
        "Bezpecnost: klapka {} uz mala odchadzajuce vypnute pred incidentom {} - Brevlin ju neblokuje ani "
        "neodblokuje",
        ext, inc.ID);
    return true;
  }
  if (auto r = blokovac.NastavBlokovanie(stav->id, true); !r) {
    Loguj("Bezpecnost: klapku {} sa nepodarilo zablokovat: {}", ext, r.error().text());
    zlyhanieBlokovania(inc, ext, r.error());
    return false;
  }
  b.Druh = kDruhBrevlin;
  // Here the PBX block is set but unrecorded, so Odblokuj has no record to lift. On the next pass
  // the extension reads as already off and is recorded as uz_vypnuta.
  if (auto r = ZapisBlokovanie(store_, b); !r) {
    Loguj(
        "Bezpecnost: klapka {} je ZABLOKOVANA, ale zaznam sa nepodarilo zapisat: {} - odblokujte ju rucne na "
        "ustredni",
        ext, r.error().text());
    zlyhanieBlokovania(inc, ext, r.error());
    return false;
  }
  Loguj("Bezpecnost: klapka {} ZABLOKOVANA (pravidlo {}, incident {}) - odchadzajuce hovory vypnute", ext, p.Kod,
        inc.ID);
  zapisAuditBlok(kKtoStrazca, fmt::format("klapka {} zablokovana (pravidlo {}, incident {}): odchadzajuce hovory "
                                          "vypnute na ustredni",
                                          ext, p.Kod, inc.ID));
  return true;
}

// The gates run in order: the rule allows blocking, a blocker is set, the emergency numbers are
// confirmed for the current PBX host, there are candidates, and the active blocks can be read.
void StrazcaPodvodov::zablokujPodlaIncidentu(const FraudPravidlo& p, const FraudIncident& inc, const Cas& teraz) {
  if (!p.Blokovat) return;
  auto blokovac = aktualnyBlokovac();
  if (!blokovac) return;
  if (!Bezpecnost().TiesnovePotvrdenePlati(hostUstredne())) {
    Loguj(
        "Bezpecnost: pravidlo {} ma zapnute blokovanie, ale tiesnove cisla nie su potvrdene pre tuto ustrednu - "
        "klapky sa neblokuju",
        p.Kod);
    return;
  }
  const std::optional<std::vector<std::string>> kandidati = kandidatiBlokovania(inc);
  if (!kandidati || kandidati->empty()) return;
  auto aktivne = AktivneBlokovania(store_);
  if (!aktivne) {
    Loguj("Bezpecnost: aktivne blokovania sa nepodarilo nacitat, klapky sa neblokuju: {}", aktivne.error().text());
    return;
  }
  const std::size_t stoji = aktivne->size();
  // The cap is all-or-nothing. For example, 1 active block plus 2 candidates makes 3, which
  // exceeds 2, so none is blocked and "strop" is escalated. With 1 active block and 1 candidate,
  // the candidate is blocked.
  if (stoji + kandidati->size() > static_cast<std::size_t>(kStropBlokovani)) {
    Loguj(
        "Bezpecnost: incident {} ({}) by zablokoval {} klapiek (aktivnych {}, strop {}) - NEBLOKUJE sa, odchadza "
        "eskalacia",
        inc.ID, p.Kod, kandidati->size(), stoji, kStropBlokovani);
    if (posliEskalaciu(inc, "strop", nullptr)) {
      zapisAuditBlok(kKtoStrazca, fmt::format("strop blokovani: incident {} ({}) chcel zablokovat klapky {}, "
                                              "aktivnych {}, strop {} - NEZABLOKOVANE, eskalacia e-mailom",
                                              inc.ID, p.Kod, Spoj(*kandidati, ","), stoji, kStropBlokovani));
    }
    return;
  }
  for (const auto& ext : *kandidati) {
    // The first failure stops the loop; the remaining candidates wait for the next pass.
    if (!zablokujKlapku(*blokovac, p, inc, ext, teraz)) return;
  }
}

Hotovo StrazcaPodvodov::Odblokuj(std::int64_t blokID, const std::string& kto, const Cas& teraz) {
  auto zaznam = BlokovaniePodlaID(store_, blokID);
  if (!zaznam) return Zlyhanie(zaznam.error());
  if (!*zaznam) return Zlyhanie(Chyba(fmt::format("zaznam o blokovani {} neexistuje", blokID)));
  const FraudBlokovanie& b = **zaznam;
  // Records of kind uz_vypnuta, and any other kind, are refused here.
  if (b.Druh != kDruhBrevlin) {
    return Zlyhanie(
        Chyba(fmt::format("klapku {} nezablokoval Brevlin - odblokovat ju moze len spravca ustredne", b.Ext)));
  }
  // A block already lifted succeeds without contacting the PBX, so repeating the request is
  // harmless.
  if (!b.Aktivne()) return {};
  auto blokovac = aktualnyBlokovac();
  if (!blokovac) return Zlyhanie(Chyba("ustredna nie je pripojena - skuste znova o chvilu"));
  // The PBX is called first. If it refuses, the record stays active and the error is returned.
  if (auto r = blokovac->NastavBlokovanie(static_cast<int>(b.ExtID), false); !r) {
    return Zlyhanie(Chyba::Obal("odblokovanie na ustredni zlyhalo: " + r.error().text(), r.error()));
  }
  if (auto r = OdblokujBlokovanie(store_, b.ID, kto, teraz); !r) return r;
  Loguj("Bezpecnost: klapka {} ODBLOKOVANA (incident {}), vykonal {}", b.Ext, b.IncidentID, Citat(kto));
  zapisAuditBlok(kto, fmt::format("klapka {} odblokovana rucne (incident {}): odchadzajuce hovory znova zapnute na "
                                  "ustredni",
                                  b.Ext, b.IncidentID));
  return {};
}

}  // namespace brevlin
