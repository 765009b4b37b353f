#include "web/tazke_citania.h"

#include <memory>
#include <string>

namespace brevlin {

bool TazkeCitania::Zaber() {
  std::lock_guard<std::mutex> g(mu_);
  if (bezi_ >= najviac_) return false;
  ++bezi_;
  return true;
}

void TazkeCitania::Uvolni() {
  std::lock_guard<std::mutex> g(mu_);
  if (bezi_ > 0) --bezi_;
}

int TazkeCitania::Bezi() {
  std::lock_guard<std::mutex> g(mu_);
  return bezi_;
}

int TazkeCitania::Vynechane() {
  std::lock_guard<std::mutex> g(mu_);
  return vynechane_;
}

void TazkeCitania::ZapisVynechane() {
  std::lock_guard<std::mutex> g(mu_);
  ++vynechane_;
}

Handler STazkymCitanim(TazkeCitania& t, JazykFn jazyk, Handler h) {
  return [&t, jazyk = std::move(jazyk), h = std::move(h)](const Poziadavka& r, Odpoved& w) {
    if (!t.Zaber()) {
      w.Nastav("Retry-After", std::to_string(TazkeCitania::kOpakovatPoSekundach));
      ChybaText(w, 503, jazyk().T("chyba.zaneprazdnene"));
      return;
    }
    // Given back when the last holder goes: the handler's end, or the end
    // of the body it streams.
    auto miesto = std::shared_ptr<TazkeCitania>(&t, [](TazkeCitania* x) { x->Uvolni(); });
    if (r.KlientOdisiel && r.KlientOdisiel()) {
      t.ZapisVynechane();
      ChybaText(w, 503, jazyk().T("chyba.zaneprazdnene"));
      return;
    }
    h(r, w);
    if (w.Prud) {
      w.Prud = [miesto, prud = std::move(w.Prud)](const ZapisKusu& zapis) { return prud(zapis); };
    }
  };
}

}  // namespace brevlin
