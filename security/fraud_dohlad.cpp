// The incident step: what becomes of each rule's result in a pass. A hit
// opens the rule's incident or updates the open one, a rule that stops
// hitting ends it; each change is mailed, and open incidents are reminded of
// while they go on.
#include <algorithm>

#include "base/retazce.h"
#include "billing/posta.h"
#include "core/log.h"
#include "security/fraud.h"

namespace brevlin {

namespace {

// The incident's fields that follow the latest hit.
void PodlaZasahu(FraudIncident& inc, const zasahPravidla& z) {
  inc.Posledny = z.rozsah().second;
  inc.Suma = z.suma();
  inc.Hovorov = static_cast<std::int64_t>(z.hovory.size());
  inc.Klapky = Spoj(z.klapky(), ",");
  inc.Popis = z.popis;
}

}  // namespace

bool StrazcaPodvodov::trebaPripomenut(const FraudIncident& inc, const Cas& teraz) const {
  if (!inc.Potvrdene.JeNula()) return false;
  const std::int64_t odstup = teraz.Unix() - inc.Pripomienka.Unix();
  if (inc.Pripomienka == inc.Vznik) return odstup >= kPrvaPripomienkaSekund;
  return odstup >= kDalsiaPripomienkaSekund;
}

std::vector<std::string> StrazcaPodvodov::prijemcovia() const {
  const std::string email(Orez(Bezpecnost().Email));
  if (!email.empty()) return ocistiAdresy({email});
  return ocistiAdresy(cfg_.Zostavy.Prijemcovia);
}

void StrazcaPodvodov::posliUpozornenie(const FraudIncident& inc, const std::vector<Call>& hovory, druhSpravy druh) {
  const auto komu = prijemcovia();
  if (Orez(cfg_.SMTP.Host).empty() || komu.empty()) {
    if (!bezPosty_) {
      Loguj("Bezpecnost: e-mail nie je nastaveny - incidenty su len vo webe (zalozka Bezpecnost).");
      bezPosty_ = true;
    }
    return;
  }
  auto [predmet, telo] = sprava(inc, hovory, druh);
  zaradMail(inc.ID, NazovDruhu(druh), komu, std::move(predmet), std::move(telo));
}

void StrazcaPodvodov::zaradMail(std::int64_t incidentID, std::string druh, std::vector<std::string> komu,
                                std::string predmet, std::string telo) {
  MailStrazcu m{.IncidentID = incidentID,
                .Druh = std::move(druh),
                .Komu = std::move(komu),
                .Predmet = std::move(predmet),
                .Telo = std::move(telo),
                .Zaradene = Cas::Teraz()};
  if (auto r = ZaradMail(store_, m); !r) {
    ZalogujOdoslanie(m, Zlyhanie(Chyba::Obal("zaradenie na odoslanie: " + r.error().text(), r.error())));
    return;
  }
  posta_->Zarad();
}

Vysledok<std::optional<FraudIncident>> StrazcaPodvodov::incidentKrokom(const FraudPravidlo& p, bool zasah,
                                                                       const Cas& teraz) {
  auto otvoreny = OtvorenyIncident(store_, p.Kod);
  if (!otvoreny || *otvoreny || !zasah) return otvoreny;
  // An end later than now was written by a clock that has since gone back
  // past that pass: the calls it ended are the ones hitting again, so the
  // incident goes on rather than opening anew with a second alert.
  auto posledny = PoslednyIncident(store_, p.Kod);
  if (!posledny) return Zlyhanie(posledny.error());
  if (!*posledny || !((*posledny)->Ukoncene > teraz)) return std::optional<FraudIncident>{};
  FraudIncident inc = **posledny;
  if (auto r = ObnovIncident(store_, inc.ID); !r) return Zlyhanie(r.error());
  Loguj("Bezpecnost: incident {} ({}) pokracuje - jeho koniec {} je neskor ako teraz, hodiny sa vratili spat",
        inc.Pravidlo, inc.Klapky, FormatujRFC3339(inc.Ukoncene));
  inc.Ukoncene = Cas();
  return std::optional<FraudIncident>(std::move(inc));
}

Hotovo StrazcaPodvodov::spracujIncident(const FraudPravidlo& p, const zasahPravidla* z, const Cas& teraz) {
  auto otvoreny = incidentKrokom(p, z != nullptr, teraz);
  if (!otvoreny) return Zlyhanie(otvoreny.error());

  if (z && *otvoreny) {
    FraudIncident inc = **otvoreny;
    PodlaZasahu(inc, *z);
    zablokujPodlaIncidentu(p, inc, teraz);
    if (trebaPripomenut(inc, teraz)) {
      inc.Pripomienka = teraz;
      posliUpozornenie(inc, z->hovory, druhSpravy::spravaPripomienka);
    }
    return AktualizujIncident(store_, inc);
  }

  if (z) {
    FraudIncident inc;
    inc.Pravidlo = p.Kod;
    inc.Vznik = teraz;
    inc.Zaciatok = z->rozsah().first;
    PodlaZasahu(inc, *z);
    inc.Pripomienka = teraz;
    auto id = ZalozIncident(store_, inc);
    if (!id) return Zlyhanie(id.error());
    inc.ID = *id;
    Loguj("Bezpecnost: NOVY INCIDENT {} - hovorov {}, suma {}, klapky {} {}", inc.Pravidlo, inc.Hovorov,
          sumaTextom(inc.Suma, cfg_), inc.Klapky, inc.Popis);
    zablokujPodlaIncidentu(p, inc, teraz);
    posliUpozornenie(inc, z->hovory, druhSpravy::spravaNovy);
    return {};
  }

  if (*otvoreny) {
    const FraudIncident& inc = **otvoreny;
    // A clock earlier than a pass that already saw the incident has gone
    // back: the calls are only out of its window, not over.
    if (teraz < inc.Vznik || teraz < inc.Pripomienka) return {};
    if (auto r = UkonciIncident(store_, inc.ID, teraz); !r) return r;
    Loguj("Bezpecnost: incident {} ({}) skoncil, spolu {}", inc.Pravidlo, inc.Klapky, sumaTextom(inc.Suma, cfg_));
    posliUpozornenie(inc, {}, druhSpravy::spravaKoniec);
  }
  return {};
}

}  // namespace brevlin
