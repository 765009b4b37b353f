#include "pbx/push_stav.h"

namespace brevlin {

std::optional<std::uint64_t> StavPushu::Zarad(Call c) {
  std::lock_guard z(mu_);
  std::optional<std::uint64_t> hlasit;
  if (fronta_.size() >= max_) {
    fronta_.pop_front();
    ++zahodenych_;
    auto teraz = Teraz();
    if (!zahodeneHlasene_ || teraz - *zahodeneHlasene_ > std::chrono::seconds(60)) {
      zahodeneHlasene_ = teraz;
      hlasit = zahodenych_;
    }
  }
  fronta_.push_back(std::move(c));
  return hlasit;
}

Vysledok<std::vector<Call>> StavPushu::Vyber() {
  std::lock_guard z(mu_);
  if (fronta_.empty() && !poslChyba_.empty() && otvorenych_ == 0) {
    std::string chyba = std::move(poslChyba_);
    poslChyba_.clear();
    return Zlyhanie(Chyba(std::move(chyba)));
  }
  std::vector<Call> v(std::make_move_iterator(fronta_.begin()), std::make_move_iterator(fronta_.end()));
  fronta_.clear();
  return v;
}

void StavPushu::Otvorene() {
  std::lock_guard z(mu_);
  if (otvorenych_ == 0 && vypadok_.bol) vypadok_.do_ = Cas::Teraz();
  poslChyba_.clear();
  ++otvorenych_;
}

void StavPushu::Zatvorene() {
  std::lock_guard z(mu_);
  if (otvorenych_ > 0) --otvorenych_;
  // Only the last connection to end opens an outage: while another one
  // still delivers, nothing is missing.
  if (otvorenych_ == 0) {
    vypadok_.od = Cas::Teraz();
    vypadok_.do_ = Cas();
    vypadok_.bol = true;
  }
}

void StavPushu::Zlyhal(std::string text) {
  std::lock_guard z(mu_);
  poslChyba_ = std::move(text);
  if (otvorenych_ == 0 && !vypadok_.bol) {
    vypadok_.od = Cas::Teraz();
    vypadok_.do_ = Cas();
    vypadok_.bol = true;
  }
}

Vypadok StavPushu::PoslednyVypadok() {
  std::lock_guard z(mu_);
  return vypadok_;
}

int StavPushu::Otvorenych() {
  std::lock_guard z(mu_);
  return otvorenych_;
}

}  // namespace brevlin
