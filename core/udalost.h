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
  // How many tasks wait now: lets whoever gives the event see that a task
  // has reached its wait and has done nothing it may do only after it.
  int Cakajucich() const {
    std::lock_guard z(mu_);
    return cakajucich_;
  }
  // Waits until the event is given; false when a stop was requested first.
  bool Cakaj(std::stop_token stop = {}) {
    std::unique_lock z(mu_);
    ++cakajucich_;
    const bool nastala = cv_.wait(z, stop, [&] { return nastala_; });
    --cakajucich_;
    return nastala;
  }

private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool nastala_ = false;
  int cakajucich_ = 0;
};

}  // namespace brevlin
