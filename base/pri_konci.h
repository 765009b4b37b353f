#pragma once
// A scope guard: runs its action when the scope is left, on every return.

#include <utility>

namespace brevlin {

template <class F> class PriKonci {
public:
  explicit PriKonci(F akcia) : akcia_(std::move(akcia)) {}
  ~PriKonci() { akcia_(); }
  PriKonci(const PriKonci&) = delete;
  PriKonci& operator=(const PriKonci&) = delete;

private:
  F akcia_;
};

}  // namespace brevlin
