#pragma once
// The mail status that the report scheduler keeps and the web shows: when
// the last report check ended without error, the last error, and how many
// report recipients there are after cleaning.

#include <shared_mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"

namespace brevlin {

class StavPosty {
public:
  // A report check ended without error (also when nothing was due), now
  // or at the time the scheduler's clock gave for its pass.
  void Uspech(int prijemcov);
  void Uspech(int prijemcov, const Cas& kedy);
  // A send or check failed: its text is kept, the rest stays.
  void Chyba(const ::brevlin::Chyba& err);
  // "chyba", "prijemcov" and, once a check succeeded, "posledne_odoslanie"
  // in RFC 3339 with the local offset.
  nlohmann::ordered_json Info() const;

private:
  mutable std::shared_mutex mu_;
  Cas posledny_;
  std::string chyba_;
  int komu_ = 0;
};

}  // namespace brevlin
