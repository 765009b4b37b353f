#pragma once
// A sum of money kept in whole ten-thousandths of the currency. Stored prices
// carry four decimals; added up as doubles, eleven thousand of them that make
// exactly 9 715,2950 come to 9715.29499999…, which rounds down, while the
// accountant's hand sum rounds up. Added as whole numbers they cannot drift.

#include <cstdint>

namespace brevlin {

class SumaCien {
public:
  SumaCien() = default;
  // The amount taken to the nearest ten-thousandth (a call's share after
  // free minutes may carry more decimals than a stored price). A value that
  // is not finite adds nothing.
  void Pridaj(double suma);
  void Pridaj(const SumaCien& s) { v_ += s.v_; }
  // Rounded to `miest` decimals (0 to 15), half away from zero, as the sum
  // of the written figures rounds.
  double Zaokruhlena(int miest) const;
  std::int64_t Desatinotisiciny() const { return v_; }
  // A sum kept in ten-thousandths elsewhere (the store's money totals).
  static SumaCien ZDesatinotisicin(std::int64_t v) {
    SumaCien s;
    s.v_ = v;
    return s;
  }

private:
  std::int64_t v_ = 0;
};

// The sum of two amounts rounded to `miest` decimals.
double SucetZaokruhleny(double a, double b, int miest);

}  // namespace brevlin
