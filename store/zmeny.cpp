#include "store/zmeny.h"

#include <algorithm>
#include <optional>
#include <string>

#include "store/dotazy.h"

namespace brevlin {

namespace {

// The day of a range's bound in the database's form; none for the zero
// time (no bound) and a time whose text is not of the store's form.
std::optional<std::string> DenHranice(const Cas& c) {
  auto t = casDoDB(c);
  if (!t || !dotazy::SekundyVlastnehoTvaru(*t)) return std::nullopt;
  return t->substr(0, 10);
}

}  // namespace

void ZmenyHovorov::NoveSpojenie() {
  Vsetko();
  verziaDat_.reset();
}

void ZmenyHovorov::Zapisana(std::string_view start) {
  if (!dotazy::SekundyVlastnehoTvaru(start)) {
    Vsetko();
    return;
  }
  Den(start.substr(0, 10));
}

void ZmenyHovorov::ZmenenaHodina(std::string_view hodina) {
  // The hour of a text of the store's form: its day, "T" and two digits.
  if (hodina.size() != 13 || !dotazy::SekundyVlastnehoTvaru(std::string(hodina) + ":00:00Z")) {
    Vsetko();
    return;
  }
  Den(hodina.substr(0, 10));
}

void ZmenyHovorov::Den(std::string_view den) {
  const std::uint64_t z = ++pocitadlo_;
  if (posledny_ == dni_.end() || posledny_->first != den) {
    posledny_ = dni_.try_emplace(std::string(den), z).first;
  }
  posledny_->second = z;
}

Vysledok<std::uint64_t> ZmenyHovorov::Znacka(Spojenie& db, const Cas& od, const Cas& po) {
  auto verzia = db.Cislo("PRAGMA data_version");
  if (!verzia) return Zlyhanie(verzia.error());
  if (verziaDat_ && *verziaDat_ != *verzia) Vsetko();
  verziaDat_ = *verzia;
  std::uint64_t m = vsetko_;
  // A range's last day is that of its end: a leg of that day before the
  // end lies in the range; a bound that is not a plain day bounds nothing.
  const std::optional<std::string> prvy = DenHranice(od), posledny = DenHranice(po);
  for (auto it = prvy ? dni_.lower_bound(*prvy) : dni_.begin();
       it != dni_.end() && (!posledny || it->first <= *posledny); ++it) {
    m = std::max(m, it->second);
  }
  return m;
}

}  // namespace brevlin
