/*
 * Reads the recent outgoing calls from the store and runs the fraud rules over them once per pass.
 * Construction fixes the mail language, the currency text and the risky-number list, and fills in
 * a privacy masker and an outbox of the guard's own when none are passed in. Settings and the
 * blocker are read and replaced under the shared mutex. Each pass takes its lower time bound from
 * a mark kept in the store, reads the rule exceptions once and hands each rule's result, hit or
 * none, to the incident step. Errors from the rules are joined into one failure.
 */
#include "security/fraud.h"

#include <algorithm>
#include <mutex>

#include "base/retazce.h"
#include "billing/posta.h"
#include "billing/rating.h"
#include "core/log.h"
#include "store/dotazy.h"

namespace brevlin {

namespace {

// Store-state key holding the local time of the guard's first pass; the window never reaches back
// before it.
const char* const kFraudOd = "fraud_od";

// A TrunkRating gives the plan it returns for an empty name. Any other rating falls back to
// PlanSK, and so does a null one, because dynamic_cast of a null pointer yields null.
CislovaciPlan PlanStrazcu(const std::shared_ptr<const Tarifikacia>& rating) {
  if (const auto* t = dynamic_cast<const TrunkRating*>(rating.get())) return t->PlanPre("");
  return PlanSK;
}

}  // namespace

// The condition's text and arguments both come from podmienka, so the WHERE clause and its bound
// values stay in step. If a read fails partway, the rows read so far stay in `hovory`.
Hotovo OknoHovorov(Store& store, const Cas& od, const Cas& do_, std::vector<Call>& hovory, std::int64_t najviac) {
  hovory.clear();
  CallFilter f;
  f.From = od;
  f.To = do_;
  f.Direction = kOdchadzajuci;
  const Podmienka pod = podmienka(f);
  // Only what the rules and the incident mails read.
  const std::string sql = "SELECT id, ext, dst, start_time, duration, billsec, status, cost, dst_name, trunk FROM " +
                          dotazy::Zdroj(f) + " " + pod.text + " ORDER BY start_time DESC LIMIT ?";
  return store.Pouzi([&](Spojenie& db) -> Hotovo {
    auto zle = [&](const Chyba& c) { return Zlyhanie(Chyba::Obal("čítanie hovorov na kontrolu: " + c.text(), c)); };
    auto p = db.Priprav(sql);
    if (!p) return zle(p.error());
    // The LIMIT placeholder is the last "?" in the query, so `najviac` must be bound after all of
    // the condition's arguments.
    auto hodnoty = pod.argumenty;
    hodnoty.push_back(najviac);
    if (auto r = p->NaviazVsetky(hodnoty); !r) return zle(r.error());
    for (;;) {
      auto k = p->Krok();
      if (!k) return zle(k.error());
      // Krok yields false once there are no more rows, which ends the read successfully.
      if (!*k) return {};
      Call& c = hovory.emplace_back();
      c.ID = p->Cislo(0);
      c.Ext = p->Pohlad(1);
      c.Dst = p->Pohlad(2);
      c.Start = casZDB(p->TextAleboNull(3));
      c.Duration = p->Cislo(4);
      c.BillSec = p->Cislo(5);
      c.Status = p->Pohlad(6);
      c.Cost = p->Realne(7);
      c.DstName = p->Pohlad(8);
      c.Trunk = p->Pohlad(9);
      // Direction is not a selected column, so it is taken from the filter that every row matched;
      // each row counts as one record.
      c.Direction = kOdchadzajuci;
      c.Zaznamov = 1;
    }
  });
}

StrazcaPodvodov::StrazcaPodvodov(Store& store, Config cfg, std::shared_ptr<ExtNameStore> names,
                                 std::shared_ptr<const Tarifikacia> rating, std::shared_ptr<const Sukromie> sukromie,
                                 std::shared_ptr<PostaStrazcu> posta)
    : store_(store),
      cfg_(std::move(cfg)),
      names_(std::move(names)),
      posta_(std::move(posta)),
      sukromie_(std::move(sukromie)) {
  jazyk_ = NovyPrekladac(PlatnyJazyk(cfg_.Language));
  mena_ = jazyk_.Mena(cfg_.Currency);
  // The risky list is loaded once here; later passes reuse it unchanged.
  rizikove_ = NacitajRizikove(cestaRizikovych(cfg_), PlanStrazcu(rating));
  // Without the shared settings, a masker of its own from its configuration.
  if (!sukromie_) sukromie_ = NoveSukromie(cfg_.Sukromie, names_);
  if (!posta_) posta_ = std::make_shared<PostaStrazcu>(store_, PosliCez(cfg_.SMTP));
}

std::shared_ptr<StrazcaPodvodov> NovyStrazcaPodvodov(Store& store, const Config& cfg,
                                                     std::shared_ptr<ExtNameStore> names,
                                                     std::shared_ptr<const Tarifikacia> rating,
                                                     std::shared_ptr<const Sukromie> sukromie,
                                                     std::shared_ptr<PostaStrazcu> posta) {
  return std::make_shared<StrazcaPodvodov>(store, cfg, std::move(names), std::move(rating), std::move(sukromie),
                                           std::move(posta));
}

void StrazcaPodvodov::NastavBlokovac(std::shared_ptr<BlokovacKlapiek> b) {
  std::unique_lock z(mu_);
  blokovac_ = std::move(b);
}

std::shared_ptr<BlokovacKlapiek> StrazcaPodvodov::aktualnyBlokovac() const {
  std::shared_lock z(mu_);
  return blokovac_;
}

BezpecnostConfig StrazcaPodvodov::Bezpecnost() const {
  std::shared_lock z(mu_);
  return cfg_.Bezpecnost;
}

void StrazcaPodvodov::NastavBezpecnost(BezpecnostConfig b) {
  std::unique_lock z(mu_);
  cfg_.Bezpecnost = std::move(b);
}

Config StrazcaPodvodov::Konfiguracia() const {
  std::shared_lock z(mu_);
  return cfg_;
}

bool StrazcaPodvodov::Zapnuta() const {
  std::shared_lock z(mu_);
  return !cfg_.Bezpecnost.Vypnute;
}

// Example: with teraz at day 2 12:00, the bound is day 1 12:00. A mark of day 2 08:00 gives 08:00,
// and a mark of day 1 06:00 gives day 1 12:00.
Cas StrazcaPodvodov::zaciatokOchrany(const Cas& teraz) {
  const Cas hranica = teraz.PridajSekundy(-kOknoOchranySekund);
  auto ulozene = store_.GetState(kFraudOd);
  // A mark that cannot be read is never replaced by now: that would leave
  // the calls since the real mark unjudged.
  if (!ulozene) return hranica;
  if (ulozene->empty()) {
    // Unwritten, the mark is simply set again at the next pass.
    if (auto z = store_.SetState(kFraudOd, FormatujRFC3339(teraz.JeLokalny() ? teraz : teraz.Lokalne())); !z) {
      Loguj("Bezpecnost: znacku {} sa nepodarilo zapisat: {}", kFraudOd, z.error().text());
    }
    return teraz;
  }
  auto t = ParsujRFC3339(*ulozene);
  // A mark that does not parse, or one not later than the 24-hour bound, yields the bound.
  if (!t || !(*t > hranica)) return hranica;
  return *t;
}

Hotovo StrazcaPodvodov::Vyhodnot(const Cas& teraz) {
  if (!Zapnuta()) return {};
  // The upper end lies an hour past teraz, so calls stamped up to an hour ahead of the current
  // time still fall in the window.
  if (auto r = OknoHovorov(store_, zaciatokOchrany(teraz), teraz.PridajSekundy(3600), okno_); !r) return r;
  auto vynimky = FraudVynimky(store_);
  if (!vynimky) return Zlyhanie(Chyba::Obal("čítanie výnimiek: " + vynimky.error().text(), vynimky.error()));
  std::vector<std::string> chyby;
  // A failing incident step does not stop the remaining rules; its error is collected and reported
  // after all rules have run.
  for (const FraudPravidlo& p : FraudPravidla(store_)) {
    auto z = PosudPravidlo(p, okno_, *vynimky, teraz, rizikove_,
                           [&](const std::string& ext) { return zvyknutaNaNoc(store_, ext, p, teraz); });
    if (auto r = spracujIncident(p, z ? &*z : nullptr, teraz); !r) chyby.push_back(p.Kod + ": " + r.error().text());
  }
  if (!chyby.empty()) return Zlyhanie(Chyba(Spoj(chyby, "; ")));
  return {};
}

// Night calls are counted only up to 24 hours before teraz. The calls of the current window, which
// never start earlier than that, therefore cannot build the habit that excuses them.
bool zvyknutaNaNoc(Store& store, const std::string& ext, const FraudPravidlo& p, const Cas& teraz) {
  if (ext.empty()) return false;
  const Cas mesiac = teraz.PridajDni(-kPamatNocnejZmenyDni);
  if (IncidentSKlapkou(store, ext, mesiac)) return false;
  return PocetNocnychHovorov(store, ext, mesiac, teraz.PridajSekundy(-kOknoOchranySekund), p.OdHod, p.DoHod) > 0;
}

}  // namespace brevlin
