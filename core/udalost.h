#pragma once
// A one-time event between tasks: once given it stays given, and every
// waiter, present or later, goes on.

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace brevlin {

class Udalost {
public:
  void Oznam() {
    {
      std::lock_guard z(mu_);
      nastala_ = true;
    }
    cv_.notify_all();
  }
  bool Nastala() const {
    std::lock_guard z(mu_);
    return nastala_;
  }
  // Waits until the event is given; false when a stop was requested first.
  bool Cakaj(std::stop_token stop = {}) {
    std::unique_lock z(mu_);
    return cv_.wait(z, stop, [&] { return nastala_; });
  }

private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool nastala_ = false;
};

}  // namespace brevlin
