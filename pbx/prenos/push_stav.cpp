#include "pbx/prenos/push_stav.h"

namespace brevlin {

std::optional<ZahodeneHovory> StavPushu::Zarad(Call c) {
  std::function<void()> zobud;
  std::optional<ZahodeneHovory> hlasit;
  {
    std::lock_guard z(mu_);
    // A store that takes calls holds the transport back at the bound; the
    // doubled bound only catches what is read past it (the rest of one read,
    // or what a stopping connection still held).
    std::size_t hranica = zlyhanieUlozenia_ ? max_ : 2 * max_;
    if (fronta_.size() >= hranica) {
      fronta_.pop_front();
      ++zahodenych_;
      ++nehlasenych_;
      auto teraz = Teraz();
      if (!zahodeneHlasene_ || teraz - *zahodeneHlasene_ > std::chrono::seconds(60)) {
        zahodeneHlasene_ = teraz;
        hlasit = Hlasenie();
      }
    }
    fronta_.push_back(std::move(c));
    if (!zobudene_ && zobud_) {
      zobudene_ = true;
      zobud = zobud_;
    }
  }
  if (zobud) zobud();
  return hlasit;
}

ZahodeneHovory StavPushu::Hlasenie() {
  ZahodeneHovory h{nehlasenych_, zahodenych_, zlyhanieUlozenia_};
  nehlasenych_ = 0;
  return h;
}

std::optional<ZahodeneHovory> StavPushu::NehlaseneZahodene() {
  std::lock_guard z(mu_);
  if (nehlasenych_ == 0) return std::nullopt;
  zahodeneHlasene_ = Teraz();
  return Hlasenie();
}

bool StavPushu::MaMiesto() {
  std::lock_guard z(mu_);
  return zlyhanieUlozenia_ || fronta_.size() < max_;
}

void StavPushu::NastavBudenie(std::function<void()> zobud) {
  bool hned = false;
  {
    std::lock_guard z(mu_);
    zobud_ = std::move(zobud);
    hned = !fronta_.empty() && zobud_;
    zobudene_ = hned;
    if (hned) zobud = zobud_;
  }
  if (hned) zobud();
}

void StavPushu::UkladanieZlyhava(const std::optional<Chyba>& chyba) {
  std::lock_guard z(mu_);
  if (chyba) {
    zlyhanieUlozenia_ = chyba->text();
  } else {
    zlyhanieUlozenia_.reset();
  }
}

Vysledok<std::vector<Call>> StavPushu::Vyber() {
  std::lock_guard z(mu_);
  zobudene_ = false;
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

std::size_t StavPushu::VoFronte() {
  std::lock_guard z(mu_);
  return fronta_.size();
}

int StavPushu::Otvorenych() {
  std::lock_guard z(mu_);
  return otvorenych_;
}

}  // namespace brevlin
