#pragma once
// A dictionary of texts with a number each, for the passes over a month of
// legs that keep what they have seen by linked ID, and the database
// function that counts a list's groups with it (dotazy::SqlRychlehoPoctuSkupin).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"
#include "store/sqlite.h"

namespace brevlin {

// Texts with a number each, with open addressing: the texts live one after
// another in one buffer, the table holds their hashes, places and numbers.
// Far fewer allocations than a node per text, which is what a month of
// linked IDs would cost otherwise.
class SlovnikTextov {
public:
  struct Zapis {
    std::size_t cislo;  // the number the text keeps
    std::size_t od;     // where the text lies in the buffer
    bool novy;          // the text was not there before and keeps the number given
  };
  Zapis Vloz(std::string_view t, std::size_t cislo) {
    if ((pocet_ + 1) * 2 > sloty_.size()) Zvacsi();
    std::uint64_t h = std::hash<std::string_view>()(t);
    std::size_t maska = sloty_.size() - 1;
    for (std::size_t i = h & maska;; i = (i + 1) & maska) {
      Slot& s = sloty_[i];
      if (Prazdny(s)) {
        s = {h, texty_.size(), t.size(), cislo, kolo_};
        texty_.append(t);
        ++pocet_;
        return {cislo, s.od, true};
      }
      if (s.hash == h && Text(s.od, s.dlzka) == t) return {s.cislo, s.od, false};
    }
  }
  std::size_t Pocet() const { return pocet_; }
  // Empty again, keeping its room for as many texts. The slots of the texts
  // before are recognised as empty by their round, so emptying a large
  // table costs nothing.
  void Vyprazdni() {
    if (pocet_ == 0) return;
    if (++kolo_ == 0) std::fill(sloty_.begin(), sloty_.end(), Slot{});
    texty_.clear();
    pocet_ = 0;
  }
  // A text put in, from where Vloz said it lies; valid until the next Vloz.
  std::string_view Text(std::size_t od, std::size_t dlzka) const { return std::string_view(texty_).substr(od, dlzka); }

private:
  static constexpr std::size_t kPrazdny = static_cast<std::size_t>(-1);
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t od = 0;
    std::size_t dlzka = kPrazdny;
    std::size_t cislo = 0;
    std::uint32_t kolo = 0;
  };
  bool Prazdny(const Slot& s) const { return s.dlzka == kPrazdny || s.kolo != kolo_; }
  void Zvacsi() {
    std::vector<Slot> stare = std::move(sloty_);
    sloty_.assign(stare.empty() ? 1024 : stare.size() * 2, Slot{});
    std::size_t maska = sloty_.size() - 1;
    for (const Slot& s : stare) {
      if (Prazdny(s)) continue;
      std::size_t i = s.hash & maska;
      while (!Prazdny(sloty_[i])) i = (i + 1) & maska;
      sloty_[i] = s;
    }
  }
  std::vector<Slot> sloty_;
  std::string texty_;
  std::size_t pocet_ = 0;
  std::uint32_t kolo_ = 0;
};

namespace dotazy {
// Registers the functions the call list's statements use on a connection.
[[nodiscard]] Hotovo RegistrujFunkcie(Spojenie& db);
}  // namespace dotazy

}  // namespace brevlin
