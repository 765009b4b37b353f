#include "billing/suma_cien.h"

#include <algorithm>
#include <cmath>

namespace brevlin {

namespace {

constexpr std::int64_t kDielov = 10'000;
// Far beyond any bill and far below the range of the whole numbers, so that
// no sum of a million calls can overflow.
constexpr double kNajviac = 1e12;

}  // namespace

void SumaCien::Pridaj(double suma) {
  if (!std::isfinite(suma)) return;
  suma = std::clamp(suma, -kNajviac, kNajviac);
  v_ += std::llround(suma * static_cast<double>(kDielov));
}

double SumaCien::Zaokruhlena(int miest) const {
  miest = std::clamp(miest, 0, 15);
  if (miest >= 4) return static_cast<double>(v_) / static_cast<double>(kDielov);
  std::int64_t krok = 1;
  for (int i = miest; i < 4; ++i) krok *= 10;
  const std::int64_t abs = v_ < 0 ? -v_ : v_;
  const std::int64_t r = (abs + krok / 2) / krok;
  double m = 1;
  for (int i = 0; i < miest; ++i) m *= 10;
  const double x = static_cast<double>(r) / m;
  return v_ < 0 && r != 0 ? -x : x;
}

double SucetZaokruhleny(double a, double b, int miest) {
  SumaCien s;
  s.Pridaj(a);
  s.Pridaj(b);
  return s.Zaokruhlena(miest);
}

}  // namespace brevlin
