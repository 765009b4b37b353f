#pragma once
// How the legs of one call are folded into one row: the leg that stands for
// the call is the first read of the highest score, and the call's sums are
// added in the order the legs are read. The page's walk, the export's
// selection and the allocation's reads keep their calls each in a layout of
// its own (the walk adds the costs in the reverse of its reading order, the
// export keeps about forty bytes a call, the allocation an hour of calls);
// each folds its legs through SkladanieHovoru, so the rule is here alone.

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "store/hovor.h"

namespace brevlin {

// A leg's score as SQLite gives it and compares it: none (a start SQLite
// cannot read), a whole number, or a real once the sum has left 64 bits.
// Sixteen bytes, as the export keeps one beside each call.
class SkoreZastupcu {
public:
  SkoreZastupcu() = default;  // none
  static SkoreZastupcu Cele(std::int64_t i) {
    SkoreZastupcu s;
    s.bity_ = i;
    s.druh_ = kCele;
    return s;
  }
  static SkoreZastupcu Realne(double d) {
    SkoreZastupcu s;
    std::memcpy(&s.bity_, &d, sizeof d);
    s.druh_ = kRealne;
    return s;
  }
  static SkoreZastupcu Z(const std::optional<std::int64_t>& i) { return i ? Cele(*i) : SkoreZastupcu(); }

  bool Je() const { return druh_ != kZiadne; }
  // Negative, zero or positive as this score compares with `o`, as SQLite
  // compares numbers (a whole number and a real exactly); both must be.
  int Porovnaj(const SkoreZastupcu& o) const {
    if (druh_ == kCele && o.druh_ == kCele) return bity_ < o.bity_ ? -1 : (bity_ > o.bity_ ? 1 : 0);
    if (druh_ == kRealne && o.druh_ == kRealne) return Porovnaj(Hodnota(), o.Hodnota());
    return druh_ == kRealne ? -CeleSRealnym(o.bity_, Hodnota()) : CeleSRealnym(bity_, o.Hodnota());
  }

private:
  double Hodnota() const {
    double d = 0;
    std::memcpy(&d, &bity_, sizeof d);
    return d;
  }
  static int Porovnaj(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
  // A whole number against a real.
  static int CeleSRealnym(std::int64_t i, double r) {
    if (r < -9223372036854775808.0) return 1;
    if (r >= 9223372036854775808.0) return -1;
    const auto y = static_cast<std::int64_t>(r);
    if (i != y) return i < y ? -1 : 1;
    return Porovnaj(static_cast<double>(i), r);
  }

  std::int64_t bity_ = 0;  // the number, or the bits of the real
  enum Druh : std::uint8_t { kZiadne, kCele, kRealne } druh_ = kZiadne;
};

// Whether the leg just read takes the place of the one kept as the call's
// representative, as the one grouping statement picks it: it reads a
// call's legs in the order of the index it walks and keeps the first leg
// of the highest score, as MAX keeps the bare columns; while no leg read
// has a score, each leg in turn takes the place. `maKeptu`/`maNova`
// whether each has a score, `porovnanie` the new score against the kept
// one (negative, 0, positive) when both have. `odKonca`: the legs come in
// the reverse of the statement's order, where the last of equal scores
// read is the statement's first, and a leg without a score never follows
// one read before it.
inline bool NahradiZastupcu(bool maKeptu, bool maNova, int porovnanie, bool odKonca = false) {
  if (odKonca) return maNova && (!maKeptu || porovnanie >= 0);
  return !maKeptu || (maNova && porovnanie > 0);
}
inline bool NahradiZastupcu(const SkoreZastupcu& kept, const SkoreZastupcu& nova, bool odKonca = false) {
  return NahradiZastupcu(kept.Je(), nova.Je(), kept.Je() && nova.Je() ? nova.Porovnaj(kept) : 0, odKonca);
}
// The same for scores that are whole numbers.
inline bool NahradiZastupcu(const std::optional<std::int64_t>& kept, const std::optional<std::int64_t>& nova) {
  return NahradiZastupcu(SkoreZastupcu::Z(kept), SkoreZastupcu::Z(nova));
}

// What a leg adds to its call's sums.
struct HodnotyNohy {
  std::int64_t trvanie = 0, hovoru = 0;
  double cena = 0;
};

// A call's sums, each added in the order the legs are read: COUNT(*),
// SUM(duration), SUM(billsec), SUM(cost). A call that is one leg has its
// values, its cost as SUM gives it (0.0 plus the value: never -0).
struct SuctyHovoru {
  std::int64_t pocet = 0, trvanie = 0, hovoru = 0;
  double cena = 0;

  void Prva(const HodnotyNohy& n) {
    pocet = 1;
    trvanie = n.trvanie;
    hovoru = n.hovoru;
    cena = 0.0 + n.cena;
  }
  void Dalsia(const HodnotyNohy& n) {
    ++pocet;
    trvanie += n.trvanie;
    hovoru += n.hovoru;
    cena += n.cena;
  }
  void Vyprazdni() { *this = {}; }
};

// The sums of a call whose legs may come in the reverse of the statement's
// order: the costs are kept and added once all are in, in the statement's
// order (a sum of reals depends on its order in the last bits). The room of
// the costs is kept when the sums start again.
struct SuctyOdKonca {
  std::int64_t pocet = 0, trvanie = 0, hovoru = 0;
  std::vector<double> ceny;

  void Prva(const HodnotyNohy& n) {
    Vyprazdni();
    Dalsia(n);
  }
  void Dalsia(const HodnotyNohy& n) {
    ++pocet;
    trvanie += n.trvanie;
    hovoru += n.hovoru;
    ceny.push_back(n.cena);
  }
  void Vyprazdni() {
    pocet = trvanie = hovoru = 0;
    ceny.clear();
  }
  // The sums once all legs are in; `odKonca` as they were read.
  SuctyHovoru Uzavri(bool odKonca) const {
    SuctyHovoru s{pocet, trvanie, hovoru, 0};
    if (odKonca) {
      for (auto it = ceny.rbegin(); it != ceny.rend(); ++it) s.cena += *it;
    } else {
      for (double x : ceny) s.cena += x;
    }
    return s;
  }
};

// One call folded from its legs: its sums (`Sucty`: SuctyHovoru, or
// SuctyOdKonca where the legs may come from the end) and its
// representative's score. A reader keeps the representative's own columns
// itself, when Pridaj says the leg read stands for the call.
template <class Sucty> struct SkladanieHovoru {
  Sucty sucty;
  SkoreZastupcu skore;

  // The leg `n` with score `s`, read after the call's legs read before;
  // true when it now stands for the call (the first leg read always does).
  bool Pridaj(const HodnotyNohy& n, const SkoreZastupcu& s, bool odKonca = false) {
    return Zloz(sucty, skore, n, s, odKonca);
  }
  bool Prazdne() const { return sucty.pocet == 0; }
  void Vyprazdni() {
    sucty.Vyprazdni();
    skore = {};
  }

  // The same fold over sums and a score kept apart (the export keeps its
  // scores beside the keys it drops before it puts the calls in order).
  static bool Zloz(Sucty& sucty, SkoreZastupcu& skore, const HodnotyNohy& n, const SkoreZastupcu& s,
                   bool odKonca = false) {
    if (sucty.pocet == 0) {
      sucty.Prva(n);
      skore = s;
      return true;
    }
    sucty.Dalsia(n);
    if (!NahradiZastupcu(skore, s, odKonca)) return false;
    skore = s;
    return true;
  }
};

// A grouped call takes its sums in place of its representative's values:
// the count and the cost, and the times summed except for an incoming
// representative, whose own count (its forwarded legs are the same
// conversation). `H` is a `Call` or a call as the allocation reads it
// (which has no duration).
template <class H> void PouziSucty(const SuctyHovoru& s, H& c) {
  c.Zaznamov = s.pocet;
  c.Cost = s.cena;
  if (c.Direction == kPrichadzajuci) return;
  if constexpr (requires { c.Duration; }) c.Duration = s.trvanie;
  c.BillSec = s.hovoru;
}

}  // namespace brevlin
