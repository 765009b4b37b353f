#pragma once
// The toll-fraud guard: after every cycle of the collection loop it reads the
// recent outgoing calls once, drops for each rule the calls an exception
// covers, runs the six rules and hands each rule's result, hit or none, to
// the incident step.
//
// The guard is built at start and anew on every reload. Its lock guards only
// the security settings, the blocker and the escalation marks; it is never
// held while the store or the PBX is called.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/extnames.h"
#include "core/i18n.h"
#include "core/strazca.h"
#include "core/tarifikacia.h"
#include "security/fraud_posta.h"
#include "security/fraud_pravidla.h"
#include "security/fraud_rizikove.h"
#include "security/fraud_store.h"
#include "security/sukromie.h"
#include "store/store.h"

namespace brevlin {

// How far back a pass looks at most.
inline constexpr std::int64_t kOknoOchranySekund = 24 * 3600;
// The most calls of the window a pass judges (the newest ones).
inline constexpr std::int64_t kNajviacHovorovOkna = 200000;
// An incident within this many days makes an extension lose its habit of
// night calls.
inline constexpr int kPamatNocnejZmenyDni = 30;

// A reminder of an open incident is due this long after its alert ...
inline constexpr std::int64_t kPrvaPripomienkaSekund = 30 * 60;
// ... and then this long after the previous reminder.
inline constexpr std::int64_t kDalsiaPripomienkaSekund = 2 * 3600;
// The most calls an incident mail lists.
inline constexpr int kHovorovVMaili = 10;
// The most standing blocks of the guard at any time, across all incidents.
inline constexpr int kStropBlokovani = 2;
// The user named in the guard's own audit rows.
inline constexpr const char* kKtoStrazca = "brevlin";

// The three incident mails.
enum class druhSpravy { spravaNovy = 0, spravaPripomienka = 1, spravaKoniec = 2 };
// The kind's name in log lines.
const char* NazovDruhu(druhSpravy d);

class StrazcaPodvodov : public Strazca {
public:
  // `names` and `rating` may be null. The numbering plan of the risky list is
  // the default price list's, else the Slovak one. The mails are masked by
  // `sukromie`, the live privacy settings that the web changes; without it
  // by the guard's own from `cfg`. They go into the outbox of `posta`, the
  // program's one sender; without it into a sender of the guard's own over
  // the SMTP server of `cfg`, which sends only when its Vybav is called.
  StrazcaPodvodov(Store& store, Config cfg, std::shared_ptr<ExtNameStore> names,
                  std::shared_ptr<const Tarifikacia> rating, std::shared_ptr<const Sukromie> sukromie = nullptr,
                  std::shared_ptr<PostaStrazcu> posta = nullptr);

  void NastavBlokovac(std::shared_ptr<BlokovacKlapiek> b) override;
  [[nodiscard]] Hotovo Vyhodnot(const Cas& teraz) override;
  int PocetRizikovych() const override { return rizikove_.Pocet(); }
  std::string ZdrojRizikovych() const override { return rizikove_.Zdroj; }

  // A copy of the current security settings.
  BezpecnostConfig Bezpecnost() const;
  // Replaces them; the next pass uses them.
  void NastavBezpecnost(BezpecnostConfig b);
  // Whether the guard is on.
  bool Zapnuta() const;
  // A copy of the configuration the guard was built from, with its current
  // security settings: the PBX it blocks on and the texts for its kind.
  Config Konfiguracia() const;

  const RizikoveCisla& Rizikove() const { return rizikove_; }

  // Lifts one block of the guard on a user's request: the PBX first, then
  // the record, then the log line and the audit row with the user.
  [[nodiscard]] Hotovo Odblokuj(std::int64_t blokID, const std::string& kto, const Cas& teraz);

  // Whether a reminder of the open incident is due at `teraz`; never for a
  // confirmed one.
  bool trebaPripomenut(const FraudIncident& inc, const Cas& teraz) const;
  // Who gets alerts and escalations: the security e-mail, else the report
  // recipients.
  std::vector<std::string> prijemcovia() const;
  // Subject and body (lines joined by CRLF) of an incident mail, masked for
  // privacy; `hovory` is empty for the closing mail.
  std::pair<std::string, std::string> sprava(const FraudIncident& inc, const std::vector<Call>& hovory,
                                             druhSpravy druh);
  // The web interface's call list filtered to the incident.
  std::string odkazNaHovory(const FraudIncident& inc) const;
  // The PBX address that blocking and its emergency confirmation are bound to.
  std::string hostUstredne() const;

protected:
  // The incident step of one rule in one pass: `z` is null when the rule
  // found nothing.
  [[nodiscard]] virtual Hotovo spracujIncident(const FraudPravidlo& p, const zasahPravidla* z, const Cas& teraz);

  // Builds one incident mail and puts it into the outbox; never fails (an
  // outbox that refuses it is logged as a failed mail).
  void posliUpozornenie(const FraudIncident& inc, const std::vector<Call>& hovory, druhSpravy druh);
  // The blocking step of an opened or updated incident, before its mail.
  void zablokujPodlaIncidentu(const FraudPravidlo& p, const FraudIncident& inc, const Cas& teraz);
  void zlyhanieBlokovania(const FraudIncident& inc, const std::string& ext, const Chyba& chyba);
  // Puts the escalation of the kind ("strop" or "zlyhanie") into the outbox
  // once per incident: true when this call was the first for the pair, mail
  // or not.
  bool posliEskalaciu(const FraudIncident& inc, const std::string& druh, const Chyba* chyba);
  // True when the pair was marked already; otherwise marks it.
  bool eskalovaneUz(std::int64_t incidentID, const std::string& druh);
  void zapisAuditBlok(const std::string& kto, const std::string& detail);

  std::shared_ptr<BlokovacKlapiek> aktualnyBlokovac() const;
  Store& store() { return store_; }
  const Config& konfiguracia() const { return cfg_; }
  PosliMail posli() const { return posta_->posli(); }
  PostaStrazcu& posta() const { return *posta_; }
  // Puts one mail of the incident into the outbox and wakes the sender.
  void zaradMail(std::int64_t incidentID, std::string druh, std::vector<std::string> komu, std::string predmet,
                 std::string telo);
  const Sukromie& sukromie() const { return *sukromie_; }

private:
  // The rule's open incident for the step; with a hit, also the latest one
  // whose end lies after `teraz`, opened again.
  [[nodiscard]] Vysledok<std::optional<FraudIncident>> incidentKrokom(const FraudPravidlo& p, bool zasah,
                                                                      const Cas& teraz);
  // The incident's extensions that are neither blocked for it already nor
  // excepted; none when what tells could not be read (logged).
  std::optional<std::vector<std::string>> kandidatiBlokovania(const FraudIncident& inc);
  // Blocks one extension for the incident, or records that it was off
  // already; false when that failed (escalated), and the rest wait for the
  // next pass.
  bool zablokujKlapku(BlokovacKlapiek& blokovac, const FraudPravidlo& p, const FraudIncident& inc,
                      const std::string& ext, const Cas& teraz);
  // The lower end of the window: the later of the first pass and 24 hours ago.
  Cas zaciatokOchrany(const Cas& teraz);
  // The label of an extension in the directory, else the extension.
  std::string stitok(const std::string& ext) const;
  // "2026-03-01 22:15:07" in English mails, "01.03.2026 22:15:07" otherwise.
  std::string casMailu(const Cas& c) const;

  mutable std::shared_mutex mu_;
  Store& store_;
  Config cfg_;
  std::shared_ptr<ExtNameStore> names_;
  RizikoveCisla rizikove_;
  std::shared_ptr<PostaStrazcu> posta_;
  std::vector<Call> okno_;  // the window of the last pass; only Vyhodnot uses it
  std::shared_ptr<BlokovacKlapiek> blokovac_;
  std::shared_ptr<const Sukromie> sukromie_;
  Prekladac jazyk_;                                          // the mail language, fixed when the guard is built
  std::string mena_;                                         // its currency text
  bool bezPosty_ = false;                                    // the note on missing mail settings was logged
  std::map<std::int64_t, std::set<std::string>> eskalacie_;  // incident -> kinds escalated
};

// The one-line summary of an incident: amount, calls, description,
// extensions.
std::string SuhrnIncidentu(const FraudIncident& inc, const Prekladac& p, const std::string& mena);
// An amount with two decimals and the currency text, for log lines.
std::string sumaTextom(double suma, const Config& cfg);
// The incident's extensions, each as its directory label when `names` is given.
std::vector<std::string> popisKlapiek(const FraudIncident& inc, const ExtNameStore* names);
// The exception a user can make from an incident with one click: its single
// extension and, for P3 and P6, its single prefix or number. Neither gives
// the error "prazdna vynimka".
[[nodiscard]] Vysledok<FraudVynimka> VynimkaZIncidentu(const FraudIncident& inc, const RizikoveCisla* rizikove,
                                                       const std::vector<Call>& hovory, const std::string& kto,
                                                       const Cas& teraz);

// "pbx_type" with the alias "threecx" read as "3cx".
std::string DruhUstredne(const Config& cfg);
// The PBX address blocking is bound to: the 3CX URL, the Yeastar host, else "".
std::string hostBlokovania(const Config& cfg);
bool blokovaniePodporovane(const Config& cfg);

std::shared_ptr<StrazcaPodvodov> NovyStrazcaPodvodov(Store& store, const Config& cfg,
                                                     std::shared_ptr<ExtNameStore> names,
                                                     std::shared_ptr<const Tarifikacia> rating,
                                                     std::shared_ptr<const Sukromie> sukromie = nullptr,
                                                     std::shared_ptr<PostaStrazcu> posta = nullptr);

// Whether the extension is used to night calls of the rule's night hours:
// no incident of any rule listing it opened in the last 30 days, and at
// least one outgoing night call between 30 days and 24 hours before `teraz`.
bool zvyknutaNaNoc(Store& store, const std::string& ext, const FraudPravidlo& p, const Cas& teraz);

// The window of a pass: the outgoing calls not deleted that started in
// [od, do), newest first, at most `najviac`, into `hovory` (emptied first;
// a buffer kept from pass to pass spares the memory its fresh pages).
[[nodiscard]] Hotovo OknoHovorov(Store& store, const Cas& od, const Cas& do_, std::vector<Call>& hovory,
                                 std::int64_t najviac = kNajviacHovorovOkna);

}  // namespace brevlin
