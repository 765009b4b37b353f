#include "app/lista_sprievodcu.h"

#include <chrono>

#include "app/lista.h"
#include "core/log.h"
#include "windows/lista.h"

namespace brevlin {

using namespace std::chrono_literals;

ListaSprievodcu::ListaSprievodcu(std::string adresa, std::string logy, std::string cfgPath, Prekladac p,
                                 std::function<void()> skonci) {
  vlakno_ = std::thread([stav = stav_, adresa = std::move(adresa), logy = std::move(logy), cfgPath = std::move(cfgPath),
                         p = std::move(p), skonci = std::move(skonci)] {
    auto r = SpustiIkonuVListe(
        adresa, logy, cfgPath, p,
        [&](DovodKonca) {
          if (!stav->koniec) skonci();
        },
        true);
    if (!r) Loguj("Ikona v listi sa nevytvorila ({}) - sprievodca bezi bez nej.", r.error().text());
    stav->skoncila = true;
  });
}

ListaSprievodcu::~ListaSprievodcu() {
  otvarac_ = std::jthread();
  stav_->koniec = true;
  // The icon's window may not be up yet: asked again until its task ends.
  while (!stav_->skoncila) {
    platforma::ZatvorListu();
    std::this_thread::sleep_for(20ms);
  }
  vlakno_.join();
}

void ListaSprievodcu::Pocuva() {
  if (stav_->otvorene.exchange(true)) return;
  // Asked for as soon as the icon's window is up; an icon that never comes
  // opens nothing (the wizard's address is in the log).
  otvarac_ = std::jthread([stav = stav_](std::stop_token t) {
    for (int i = 0; i < 600 && !t.stop_requested() && !stav->skoncila; ++i) {
      if (platforma::PosliPrikazListe(idOtvorit)) return;
      std::this_thread::sleep_for(50ms);
    }
  });
}

}  // namespace brevlin
