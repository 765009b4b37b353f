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
#include "core/store.h"
#include "core/strazca.h"
#include "core/tarifikacia.h"
#include "security/fraud_pravidla.h"
#include "security/fraud_rizikove.h"
#include "security/fraud_store.h"
#include "security/sukromie.h"

namespace brevlin {

// How far back a pass looks at most.
inline constexpr std::int64_t kOknoOchranySekund = 24 * 3600;
// The most calls of the window a pass judges (the newest ones).
inline constexpr std::int64_t kNajviacHovorovOkna = 200000;
// An incident within this many days makes an extension lose its habit of
// night calls.
inline constexpr int kPamatNocnejZmenyDni = 30;

// Sends one mail: recipients, subject, body.
using PosliMail = std::function<Hotovo(const std::vector<std::string>&, const std::string&, const std::string&)>;

class StrazcaPodvodov : public Strazca {
public:
  // `names` and `rating` may be null. The numbering plan of the risky list is
  // the default price list's, else the Slovak one.
  StrazcaPodvodov(Store& store, Config cfg, std::shared_ptr<ExtNameStore> names,
                  std::shared_ptr<const Tarifikacia> rating);

  void NastavBlokovac(std::shared_ptr<BlokovacKlapiek> b) override;
  Hotovo Vyhodnot(const Cas& teraz) override;
  int PocetRizikovych() const override { return rizikove_.Pocet(); }
  std::string ZdrojRizikovych() const override { return rizikove_.Zdroj; }

  // A copy of the current security settings.
  BezpecnostConfig Bezpecnost() const;
  // Replaces them; the next pass uses them.
  void NastavBezpecnost(BezpecnostConfig b);
  // Whether the guard is on.
  bool Zapnuta() const;

  const RizikoveCisla& Rizikove() const { return rizikove_; }

protected:
  // The incident step of one rule in one pass: `z` is null when the rule
  // found nothing.
  virtual Hotovo spracujIncident(const FraudPravidlo& p, const zasahPravidla* z, const Cas& teraz);

  std::shared_ptr<BlokovacKlapiek> aktualnyBlokovac() const;
  Store& store() { return store_; }
  const Config& konfiguracia() const { return cfg_; }
  const PosliMail& posli() const { return posli_; }
  const Sukromie& sukromie() const { return *sukromie_; }

private:
  // The lower end of the window: the later of the first pass and 24 hours ago.
  Cas zaciatokOchrany(const Cas& teraz);

  mutable std::shared_mutex mu_;
  Store& store_;
  Config cfg_;
  std::shared_ptr<ExtNameStore> names_;
  RizikoveCisla rizikove_;
  PosliMail posli_;
  std::vector<Call> okno_;  // the window of the last pass; only Vyhodnot uses it
  std::shared_ptr<BlokovacKlapiek> blokovac_;
  std::shared_ptr<Sukromie> sukromie_;
};

std::shared_ptr<StrazcaPodvodov> NovyStrazcaPodvodov(Store& store, const Config& cfg,
                                                     std::shared_ptr<ExtNameStore> names,
                                                     std::shared_ptr<const Tarifikacia> rating);

// Whether the extension is used to night calls of the rule's night hours:
// no incident of any rule listing it opened in the last 30 days, and at
// least one outgoing night call between 30 days and 24 hours before `teraz`.
bool zvyknutaNaNoc(Store& store, const std::string& ext, const FraudPravidlo& p, const Cas& teraz);

// The window of a pass: the outgoing calls not deleted that started in
// [od, do), newest first, at most `najviac`, into `hovory` (emptied first;
// a buffer kept from pass to pass spares the memory its fresh pages).
Hotovo OknoHovorov(Store& store, const Cas& od, const Cas& do_, std::vector<Call>& hovory,
                   std::int64_t najviac = kNajviacHovorovOkna);

}  // namespace brevlin
