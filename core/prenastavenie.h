#pragma once
// The reload signal by which a saved setup asks the collection loop to read
// the configuration again, and the test of which changed settings take
// effect only after a restart.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "core/config.h"

namespace brevlin {

// A queue of one slot carrying empty signals: Oznam never waits, and signals
// given before the loop takes one count as one. The same wait also ends
// early on a wake-up (Zobud), which asks for no reload: a push collector's
// records are there to be fetched.
class Prenastavenie {
public:
  void Oznam();
  void Zobud();
  // Waits up to `najviac` for a signal and takes it; false on the time-out, a
  // stop request or a wake-up (taken as well). A reload signal given together
  // with a wake-up is taken first; the wake-up then ends the next wait.
  bool Vezmi(std::chrono::milliseconds najviac, std::stop_token stop = {});

private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  bool slot_ = false;
  bool budik_ = false;
};

std::shared_ptr<Prenastavenie> NovePrenastavenie();

// Oznam on an absent signal does nothing.
inline void Oznam(Prenastavenie* p) {
  if (p != nullptr) p->Oznam();
}

// Whether a setting changed that only the start reads: "language",
// "currency", "vat_rate", "prices_with_vat", "billing_start_day",
// "admin_user", "admin_pass", "retention_months", the "smtp" section or
// "email" of "bezpecnost".
bool PotrebujeRestart(const Config& stary, const Config& novy);

}  // namespace brevlin
