#include "base/cas.h"

#include <ctime>

#include <fmt/format.h>

#include "base/miestny_cas.h"

namespace brevlin {

std::int64_t DniOdEpochy(int rok, int mesiac, int den) {
  // Howard Hinnant's days_from_civil.
  std::int64_t y = rok - (mesiac <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = mesiac;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + den - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Datum DatumZDni(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  Datum o;
  o.rok = static_cast<int>(y + (m <= 2 ? 1 : 0));
  o.mesiac = static_cast<int>(m);
  o.den = static_cast<int>(d);
  return o;
}

int DniVMesiaci(int rok, int mesiac) {
  static const int dni[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool prestupny = (rok % 4 == 0 && rok % 100 != 0) || rok % 400 == 0;
  if (mesiac == 2 && prestupny) return 29;
  return dni[mesiac - 1];
}

int DenVTyzdni(const Datum& d) {
  // 1 January 1970 was a Thursday.
  std::int64_t dni = DniOdEpochy(d.rok, d.mesiac, d.den);
  return static_cast<int>(((dni + 3) % 7 + 7) % 7);
}

namespace {
std::int64_t SekundyDatumu(const Datum& d) {
  return DniOdEpochy(d.rok, d.mesiac, d.den) * 86400 + d.hodina * 3600LL + d.minuta * 60LL + d.sekunda;
}

Datum DatumZSekund(std::int64_t s) {
  std::int64_t dni = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  std::int64_t zvysok = s - dni * 86400;
  Datum d = DatumZDni(dni);
  d.hodina = static_cast<int>(zvysok / 3600);
  d.minuta = static_cast<int>((zvysok % 3600) / 60);
  d.sekunda = static_cast<int>(zvysok % 60);
  return d;
}

// The computer's offset from UTC at the moment `s`: the one local-time call
// of the platform. Every local reading below is built on it alone, so it
// depends on the moment only and never on an earlier call.
int LokalnyPosun(std::int64_t s) { return LokalnyPosunUTC(s); }

// Changes of the offset lie far more than a day apart, so the offsets a day
// before and a day after a clock reading are the only two it can have.
constexpr std::int64_t kDen = 86400;

std::int64_t UnixZLokalnehoDatumu(const Datum& d) {
  const std::int64_t hodiny = SekundyDatumu(d);  // the reading as if it were UTC
  const int pred = LokalnyPosun(hodiny - kDen);
  const int po = LokalnyPosun(hodiny + kDen);
  // The reading with the earlier offset comes first: in the hour the clocks
  // repeat it is the first pass (summer time). In the hour they skip neither
  // offset holds, and the earlier one puts the time past the change, later
  // by the gap (02:30 becomes 03:30).
  const std::int64_t skor = hodiny - pred;
  if (LokalnyPosun(skor) == pred) return skor;
  const std::int64_t neskor = hodiny - po;
  if (LokalnyPosun(neskor) == po) return neskor;
  return skor;
}
}  // namespace

Datum Normalizuj(Datum d) {
  // Months first, then everything below a day as seconds, then days.
  int m0 = d.mesiac - 1;
  int rok = d.rok + (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12));
  int mesiac = m0 - (rok - d.rok) * 12 + 1;
  std::int64_t s =
      DniOdEpochy(rok, mesiac, 1) * 86400 + (d.den - 1) * 86400LL + d.hodina * 3600LL + d.minuta * 60LL + d.sekunda;
  return DatumZSekund(s);
}

Cas Cas::ZUnix(std::int64_t s, int posun) {
  Cas c;
  c.nula_ = false;
  c.sek_ = s;
  c.posun_ = posun;
  return c;
}

Cas Cas::Lokalny(std::int64_t s) {
  Cas c = ZUnix(s, LokalnyPosun(s));
  c.lokalny_ = true;
  return c;
}

Cas Cas::Teraz() { return Lokalny(std::time(nullptr)); }

Cas Cas::ZLokalnehoDatumu(const Datum& d) { return Lokalny(UnixZLokalnehoDatumu(Normalizuj(d))); }

Cas Cas::ZDatumu(const Datum& d, int posun) { return ZUnix(SekundyDatumu(Normalizuj(d)) - posun, posun); }

Datum Cas::Rozloz() const { return DatumZSekund(sek_ + posun_); }

Cas Cas::UTC() const {
  if (nula_) return *this;
  return ZUnix(sek_, 0);
}

Cas Cas::Lokalne() const {
  if (nula_) return *this;
  return Lokalny(sek_);
}

Cas Cas::PridajSekundy(std::int64_t s) const {
  if (nula_) return *this;
  return lokalny_ ? Lokalny(sek_ + s) : ZUnix(sek_ + s, posun_);
}

Cas Cas::PridajMesiace(int n) const {
  if (nula_) return *this;
  Datum d = Rozloz();
  d.mesiac += n;
  return lokalny_ ? ZLokalnehoDatumu(d) : ZDatumu(d, posun_);
}

Cas Cas::PridajDni(int n) const {
  if (nula_) return *this;
  Datum d = Rozloz();
  d.den += n;
  return lokalny_ ? ZLokalnehoDatumu(d) : ZDatumu(d, posun_);
}

std::string FormatujRFC3339(const Cas& c) {
  Datum d = c.JeNula() ? Datum{} : c.Rozloz();
  int p = c.Posun();
  const int posun = p < 0 ? -p : p;
  // Written digit by digit: a page of calls formats hundreds of times. A
  // field out of its usual width goes through fmt, whose text it has always been.
  const bool bezne = d.rok >= 0 && d.rok <= 9999 && d.mesiac >= 0 && d.mesiac <= 99 && d.den >= 0 && d.den <= 99 &&
                     d.hodina >= 0 && d.hodina <= 99 && d.minuta >= 0 && d.minuta <= 99 && d.sekunda >= 0 &&
                     d.sekunda <= 99 && posun / 3600 <= 99;
  if (!bezne) {
    std::string s =
        fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", d.rok, d.mesiac, d.den, d.hodina, d.minuta, d.sekunda);
    if (p == 0) return s + "Z";
    return s + fmt::format("{}{:02d}:{:02d}", p < 0 ? '-' : '+', posun / 3600, (posun % 3600) / 60);
  }
  char b[25];
  auto dve = [&](int i, int n) {
    b[i] = static_cast<char>('0' + n / 10);
    b[i + 1] = static_cast<char>('0' + n % 10);
  };
  dve(0, d.rok / 100);
  dve(2, d.rok % 100);
  b[4] = '-';
  dve(5, d.mesiac);
  b[7] = '-';
  dve(8, d.den);
  b[10] = 'T';
  dve(11, d.hodina);
  b[13] = ':';
  dve(14, d.minuta);
  b[16] = ':';
  dve(17, d.sekunda);
  if (p == 0) {
    b[19] = 'Z';
    return std::string(b, 20);
  }
  b[19] = p < 0 ? '-' : '+';
  dve(20, posun / 3600);
  b[22] = ':';
  dve(23, (posun % 3600) / 60);
  return std::string(b, 25);
}

namespace {
bool Cisla(std::string_view s, std::size_t od, std::size_t n, int& out) {
  if (od + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = od; i < od + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}
}  // namespace

[[nodiscard]] Vysledok<Cas> ParsujRFC3339(std::string_view s) {
  auto zle = [&]() { return Zlyhanie("cas {} nie je v tvare RFC 3339", std::string(s)); };
  Datum d;
  if (s.size() < 20) return zle();
  if (!Cisla(s, 0, 4, d.rok) || s[4] != '-' || !Cisla(s, 5, 2, d.mesiac) || s[7] != '-' || !Cisla(s, 8, 2, d.den) ||
      (s[10] != 'T' && s[10] != 't') || !Cisla(s, 11, 2, d.hodina) || s[13] != ':' || !Cisla(s, 14, 2, d.minuta) ||
      s[16] != ':' || !Cisla(s, 17, 2, d.sekunda)) {
    return zle();
  }
  if (d.mesiac < 1 || d.mesiac > 12 || d.den < 1 || d.den > DniVMesiaci(d.rok, d.mesiac) || d.hodina > 23 ||
      d.minuta > 59 || d.sekunda > 59) {
    return zle();
  }
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t zac = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == zac) return zle();
  }
  if (i >= s.size()) return zle();
  int posun = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int h = 0, m = 0;
    if (!Cisla(s, i + 1, 2, h) || i + 3 >= s.size() || s[i + 3] != ':' || !Cisla(s, i + 4, 2, m) || h > 23 || m > 59) {
      return zle();
    }
    posun = (h * 3600 + m * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return zle();
  }
  if (i != s.size()) return zle();
  return Cas::ZDatumu(d, posun);
}

std::string CasDB(const Cas& c) { return FormatujRFC3339(c.UTC()); }

std::optional<std::string> casDoDB(const Cas& c) {
  if (c.JeNula()) return std::nullopt;
  return CasDB(c);
}

Cas casZDB(const std::optional<std::string>& s) {
  if (!s || s->empty()) return Cas();
  auto c = ParsujRFC3339(*s);
  if (!c) return Cas();
  return c->Lokalne();
}

std::string FormatujLog(const Cas& c) {
  Datum d = c.Rozloz();
  return fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}", d.rok, d.mesiac, d.den, d.hodina, d.minuta,
                     d.sekunda);
}

std::string FormatujDatumISO(const Cas& c) {
  Datum d = c.Rozloz();
  return fmt::format("{:04d}-{:02d}-{:02d}", d.rok, d.mesiac, d.den);
}

std::string FormatujDatumSK(const Cas& c) {
  Datum d = c.Rozloz();
  return fmt::format("{:02d}.{:02d}.{:04d}", d.den, d.mesiac, d.rok);
}

std::string FormatujDatumBezOddelovacov(const Cas& c) {
  Datum d = c.Rozloz();
  return fmt::format("{:04d}{:02d}{:02d}", d.rok, d.mesiac, d.den);
}

}  // namespace brevlin
