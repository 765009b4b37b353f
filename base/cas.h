#pragma once
// Moments in time with the offset they were recorded in, RFC 3339 text,
// the database's UTC form, local-time civil dates and calendar arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

// A civil date and time of day, as read on a clock.
struct Datum {
  int rok = 1, mesiac = 1, den = 1, hodina = 0, minuta = 0, sekunda = 0;
};

class Cas {
public:
  Cas() = default;  // the zero time

  static Cas ZUnix(std::int64_t sekundy, int posun_sekund);  // fixed offset
  static Cas Lokalny(std::int64_t sekundy);                  // the computer's zone
  static Cas Teraz();                                        // now, local
  // The moment at which the local clock shows d, the same for the same d
  // whatever was read before: a time of the hour the clocks repeat in autumn
  // is the first of the two (summer time), and a time of the hour they skip
  // in spring lies that hour later (02:30 is 03:30 summer time).
  static Cas ZLokalnehoDatumu(const Datum& d);
  static Cas ZDatumu(const Datum& d, int posun_sekund);

  bool JeNula() const { return nula_; }
  std::int64_t Unix() const { return sek_; }
  int Posun() const { return posun_; }
  bool JeLokalny() const { return lokalny_; }

  Datum Rozloz() const;  // civil date in this time's own offset
  Cas UTC() const;
  Cas Lokalne() const;
  Cas PridajSekundy(std::int64_t s) const;
  // Calendar arithmetic in this time's own zone, with overflow carried into
  // the next month (31 January + 1 month = 3 March, or 2 March in a leap year).
  Cas PridajMesiace(int n) const;
  Cas PridajDni(int n) const;

  friend bool operator==(const Cas& a, const Cas& b) { return a.nula_ == b.nula_ && a.sek_ == b.sek_; }
  friend bool operator<(const Cas& a, const Cas& b) {
    if (a.nula_ != b.nula_) return a.nula_;
    return a.sek_ < b.sek_;
  }
  friend bool operator>(const Cas& a, const Cas& b) { return b < a; }
  friend bool operator<=(const Cas& a, const Cas& b) { return !(b < a); }
  friend bool operator>=(const Cas& a, const Cas& b) { return !(a < b); }

private:
  bool nula_ = true;
  bool lokalny_ = false;
  std::int64_t sek_ = 0;
  int posun_ = 0;
};

// Days since 1970-01-01 of a civil date, and back.
std::int64_t DniOdEpochy(int rok, int mesiac, int den);
Datum DatumZDni(std::int64_t dni);
int DniVMesiaci(int rok, int mesiac);
// The day of the week of a civil date: 0 = Monday ... 6 = Sunday.
int DenVTyzdni(const Datum& d);
// A civil date normalised the way the calendar carries overflow (month 13 is
// January of the next year, day 0 the last day of the month before).
Datum Normalizuj(Datum d);

// RFC 3339: "2026-03-01T08:15:00+01:00", "Z" for a zero offset; fractions are
// accepted on reading and never written.
std::string FormatujRFC3339(const Cas& c);
[[nodiscard]] Vysledok<Cas> ParsujRFC3339(std::string_view s);

// The database form: UTC, no fractions, ending in Z. A zero time has none.
std::string CasDB(const Cas& c);
std::optional<std::string> casDoDB(const Cas& c);
// NULL, empty or unreadable text gives the zero time; else the local time.
Cas casZDB(const std::optional<std::string>& s);

// Forms used in logs, file names and listings, in the time's own offset.
std::string FormatujLog(const Cas& c);                  // 2026/03/01 08:15:00
std::string FormatujDatumISO(const Cas& c);             // 2026-03-01
std::string FormatujDatumSK(const Cas& c);              // 01.03.2026
std::string FormatujDatumBezOddelovacov(const Cas& c);  // 20260301

}  // namespace brevlin
