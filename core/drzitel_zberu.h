#pragma once
// The collector, per-trunk rating and fraud guard of the collection loop.
// A reload replaces them; the web server reads them here rather than keeping
// its own, so that it never talks to a closed collector or an old guard.
// Each getter hands out a shared reference, so an object replaced meanwhile
// lives until its last user lets go.

#include <memory>
#include <mutex>

#include "core/collector.h"
#include "core/strazca.h"
#include "core/tarifikacia.h"

namespace brevlin {

class DrzitelZberu {
public:
  DrzitelZberu() = default;
  DrzitelZberu(std::shared_ptr<const Tarifikacia> tarifikacia, std::shared_ptr<Strazca> strazca)
      : tarifikacia_(std::move(tarifikacia)), strazca_(std::move(strazca)) {}

  std::shared_ptr<Collector> AktualnyKolektor() const {
    std::lock_guard z(mu_);
    return kolektor_;
  }
  std::shared_ptr<const Tarifikacia> AktualnaTarifikacia() const {
    std::lock_guard z(mu_);
    return tarifikacia_;
  }
  std::shared_ptr<Strazca> AktualnyStrazca() const {
    std::lock_guard z(mu_);
    return strazca_;
  }

  // Each returns the object it replaced.
  std::shared_ptr<Collector> NastavKolektor(std::shared_ptr<Collector> k) {
    std::lock_guard z(mu_);
    kolektor_.swap(k);
    return k;
  }
  std::shared_ptr<const Tarifikacia> NastavTarifikaciu(std::shared_ptr<const Tarifikacia> t) {
    std::lock_guard z(mu_);
    tarifikacia_.swap(t);
    return t;
  }
  std::shared_ptr<Strazca> NastavStrazcu(std::shared_ptr<Strazca> s) {
    std::lock_guard z(mu_);
    strazca_.swap(s);
    return s;
  }

private:
  mutable std::mutex mu_;
  std::shared_ptr<Collector> kolektor_;
  std::shared_ptr<const Tarifikacia> tarifikacia_;
  std::shared_ptr<Strazca> strazca_;
};

}  // namespace brevlin
