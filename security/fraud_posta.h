#pragma once
// The guard's outgoing mail. The incident step and the escalations put each
// mail into the outbox in the call store and wake this sender, which sends
// them on a task of its own: a pass of the collection loop never waits on a
// mail server, and the program's stop abandons a dialogue in progress.
//
// A mail leaves the outbox once its one attempt has ended, sent or failed
// (a failed mail is not tried again); one whose attempt a stop abandoned, or
// which was still waiting, goes out after the next start.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/chyba.h"
#include "core/config.h"
#include "security/fraud_store.h"
#include "store/store.h"

namespace brevlin {

// Sends one mail: recipients, subject, body; a stop requested on the token
// abandons the dialogue.
using PosliMail =
    std::function<Hotovo(const std::vector<std::string>&, const std::string&, const std::string&, std::stop_token)>;

// Mails through the given server, with the report mails' limits.
PosliMail PosliCez(const SMTPConfig& smtp);

// The log line of an attempt that ended: "Bezpecnost: <kind> pre incident
// <id> odoslane (<n> prijemcov)" or "... sa nepodarilo odoslat: <error>"
// (for an escalation "odoslana" and "sa nepodarila odoslat").
void ZalogujOdoslanie(const MailStrazcu& m, const Hotovo& r);

class PostaStrazcu {
public:
  PostaStrazcu(Store& store, PosliMail posli);

  // Wakes the sender: a mail waits in the outbox.
  void Zarad();
  // Sends the waiting mails, oldest first, and ends each one's attempt in
  // the outbox. A stop requested on `stop` abandons the mail in progress,
  // which stays waiting, and ends the round. Only one task runs it.
  void Vybav(std::stop_token stop = {});
  // Rounds at once, at every Zarad and once a minute (an outbox that could
  // not be read), until a stop is requested.
  void Bez(std::stop_token stop);

  // The mailer of the mails from now on (a reload's mail settings).
  void NastavPosli(PosliMail posli);
  PosliMail posli() const;

private:
  Store& store_;
  mutable std::mutex mu_;  // guards posli_ and zaradene_
  PosliMail posli_;
  std::condition_variable_any cv_;
  bool zaradene_ = false;
  // Attempts that ended but whose end the store refused, with their error:
  // never sent again, their end written again at every round.
  std::map<std::int64_t, std::string> nezapisane_;
};

}  // namespace brevlin
