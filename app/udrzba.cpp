#include "app/udrzba.h"

#include <condition_variable>
#include <mutex>

#include "core/log.h"

namespace brevlin {

Udrzba::Udrzba(const Config& cfg, Store& store, std::function<Cas()> hodiny)
    : mesiace_(cfg.RetentionMonths), store_(store), hodiny_(std::move(hodiny)) {}

void Udrzba::Krok() {
  Cas teraz = hodiny_ ? hodiny_() : Cas::Teraz();
  std::string dnes = FormatujDatumISO(teraz.Lokalne());
  if (dnes == posledny_den_) return;
  if (mesiace_ > 0) {
    auto r = store_.ZmazStareHovory(mesiace_, teraz);
    if (!r) {
      Loguj("Mazanie starych hovorov zlyhalo: {}", r.error());
    } else if (r->zmazanych > 0) {
      Loguj("Retencia: zmazanych {} hovorov starsich ako {} (limit {} mesiacov)", r->zmazanych,
            FormatujDatumSK(r->hranica.Lokalne()), mesiace_);
    }
  }
  // Also after an error: the next day tries again.
  posledny_den_ = dnes;
}

void Udrzba::Bez(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any cv;
  while (!stop.stop_requested()) {
    Krok();
    std::unique_lock z(mu);
    cv.wait_for(z, stop, std::chrono::hours(1), [] { return false; });
  }
}

}  // namespace brevlin
