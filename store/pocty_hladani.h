#pragma once
// The totals of the last few searches of the call list, each kept with the
// mark of its range's calls (store/zmeny.h) taken before it was counted: a
// search paged through counts its total once, and any write to the range
// (or a commit of another connection) moves the mark and so counts again.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace brevlin {

class PoctyHladani {
public:
  std::optional<std::int64_t> Daj(const std::string& kluc, std::uint64_t znacka) const {
    for (const auto& p : pocty_) {
      if (p.kluc == kluc && p.znacka == znacka) return p.pocet;
    }
    return std::nullopt;
  }
  void Uloz(std::string kluc, std::uint64_t znacka, std::int64_t pocet) {
    for (auto it = pocty_.begin(); it != pocty_.end(); ++it) {
      if (it->kluc == kluc) {
        pocty_.erase(it);
        break;
      }
    }
    pocty_.push_front({std::move(kluc), znacka, pocet});
    if (pocty_.size() > kNajviac) pocty_.pop_back();
  }

private:
  // A few people paging through a search or two each.
  static constexpr std::size_t kNajviac = 16;
  struct Pocet {
    std::string kluc;
    std::uint64_t znacka;
    std::int64_t pocet;
  };
  std::deque<Pocet> pocty_;
};

}  // namespace brevlin
