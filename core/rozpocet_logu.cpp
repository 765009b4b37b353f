#include "core/rozpocet_logu.h"

#include <utility>

namespace brevlin {

bool RozpocetLogu::Zapisat(Okamih teraz, std::string_view host, Vynechane& vynechane) {
  std::lock_guard z(mu_);
  vynechane = {};
  if (zapisanych_ == 0 || teraz - zaciatok_ >= std::chrono::minutes(1)) {
    vynechane = Vezmi();
    zaciatok_ = teraz;
    zapisanych_ = 0;
  }
  if (zapisanych_ < naMinutu_) {
    ++zapisanych_;
    return true;
  }
  ++vynechanych_;
  if (!host.empty() && !viacHostov_) {
    if (hostia_.size() < maxHostov_) {
      hostia_.emplace(host);
    } else if (!hostia_.contains(std::string(host))) {
      viacHostov_ = true;
    }
  }
  return false;
}

RozpocetLogu::Vynechane RozpocetLogu::Uplynule(Okamih teraz) {
  std::lock_guard z(mu_);
  if (zapisanych_ == 0 || teraz - zaciatok_ < std::chrono::minutes(1)) return {};
  return Vezmi();
}

RozpocetLogu::Vynechane RozpocetLogu::Vezmi() {
  Vynechane v{std::exchange(vynechanych_, 0), hostia_.size(), std::exchange(viacHostov_, false)};
  hostia_.clear();
  return v;
}

}  // namespace brevlin
