/*
 * Sends the guard's queued mails from the outbox in the store, on a task of its own. Zarad sets a
 * flag under the mutex and wakes the waiting Bez, which runs a round of Vybav and then waits again
 * for the flag, a stop or a minute. Each round reads the waiting mails afresh, sends each one
 * through a copy of the current mailer and writes its end back to the store. An end the store
 * refused is kept in nezapisane_, so that mail is never sent again and its end is written again at
 * the next round.
 */
#include "security/fraud_posta.h"

#include <chrono>

#include "base/retazce.h"
#include "billing/posta.h"
#include "core/log.h"

namespace brevlin {

namespace {

using namespace std::chrono_literals;

// How long the sender waits for a wake-up before it looks at the outbox anyway.
constexpr auto kKazdychVela = 60s;

// Escalations are told apart only by a kind that begins with "eskalacia"; ZalogujOdoslanie uses
// this to choose the feminine verb forms.
bool JeEskalacia(const MailStrazcu& m) { return ZacinaNa(m.Druh, "eskalacia"); }

}  // namespace

PosliMail PosliCez(const SMTPConfig& smtp) {
  // The lambda holds its own copy of the settings, so a later reload reaches the sender only
  // through NastavPosli.
  return [smtp](const std::vector<std::string>& komu, const std::string& predmet, const std::string& telo,
                std::stop_token stop) { return Posli(smtp, komu, predmet, telo, {}, std::move(stop)); };
}

void ZalogujOdoslanie(const MailStrazcu& m, const Hotovo& r) {
  if (!r && JeEskalacia(m)) {
    Loguj("Bezpecnost: {} pre incident {} sa nepodarila odoslat: {}", m.Druh, m.IncidentID, r.error().text());
  } else if (!r) {
    Loguj("Bezpecnost: {} pre incident {} sa nepodarilo odoslat: {}", m.Druh, m.IncidentID, r.error().text());
  } else if (JeEskalacia(m)) {
    Loguj("Bezpecnost: {} pre incident {} odoslana ({} prijemcov)", m.Druh, m.IncidentID, m.Komu.size());
  } else {
    Loguj("Bezpecnost: {} pre incident {} odoslane ({} prijemcov)", m.Druh, m.IncidentID, m.Komu.size());
  }
}

PostaStrazcu::PostaStrazcu(Store& store, PosliMail posli) : store_(store), posli_(std::move(posli)) {}

void PostaStrazcu::NastavPosli(PosliMail posli) {
  std::lock_guard z(mu_);
  posli_ = std::move(posli);
}

PosliMail PostaStrazcu::posli() const {
  std::lock_guard z(mu_);
  // A copy is returned so that a send runs without holding mu_, and a NastavPosli during a send
  // cannot replace the function that is being called.
  return posli_;
}

void PostaStrazcu::Zarad() {
  {
    std::lock_guard z(mu_);
    // The flag is set under the lock before the notify, so a Zarad that comes while Vybav is
    // running is not lost: the wait's predicate sees it at once.
    zaradene_ = true;
  }
  cv_.notify_all();
}

void PostaStrazcu::Vybav(std::stop_token stop) {
  auto cakajuce = CakajuceMaily(store_);
  if (!cakajuce) {
    Loguj("Bezpecnost: e-maily na odoslanie sa nepodarilo nacitat: {}", cakajuce.error().text());
    return;
  }
  for (const MailStrazcu& m : *cakajuce) {
    if (stop.stop_requested()) return;
    auto nezapisany = nezapisane_.find(m.ID);
    std::string chyba;
    // A mail whose end the store refused earlier is not sent again; its saved error, empty for a
    // sent mail, is written again.
    if (nezapisany != nezapisane_.end()) {
      chyba = nezapisany->second;
    } else {
      Hotovo r = posli()(m.Komu, m.Predmet, m.Telo, stop);
      // Abandoned by the stop: it waits for the next start.
      if (!r && stop.stop_requested()) return;
      ZalogujOdoslanie(m, r);
      if (!r) chyba = r.error().text();
    }
    // An empty chyba records the attempt as sent.
    if (auto z = VybavMail(store_, m.ID, Cas::Teraz(), chyba); !z) {
      // Only the first refusal is logged, not every retry in later rounds.
      if (nezapisany == nezapisane_.end()) {
        Loguj("Bezpecnost: vysledok e-mailu {} pre incident {} sa nepodarilo zapisat: {}", m.Druh, m.IncidentID,
              z.error().text());
      }
      nezapisane_[m.ID] = chyba;
    } else {
      nezapisane_.erase(m.ID);
    }
  }
}

void PostaStrazcu::Bez(std::stop_token stop) {
  while (!stop.stop_requested()) {
    Vybav(stop);
    std::unique_lock z(mu_);
    // Returns on a Zarad that set the flag, on a stop, or after kKazdychVela; the predicate keeps
    // a spurious wake-up from starting a round early.
    cv_.wait_for(z, stop, kKazdychVela, [&] { return zaradene_; });
    zaradene_ = false;
  }
}

}  // namespace brevlin
