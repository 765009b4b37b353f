/*
 * Turns query parameters into a CallFilter: each value is read as a plain string, dates go through
 * CitajDen and numbers through CeleCislo, and missing values default to the billing period and the
 * clock; OverHladanie bounds the search text on its own.
 */
#include "web/filter.h"

#include <charconv>

#include "base/retazce.h"
#include "billing/fakturacia.h"
#include "core/extnames.h"
#include "web/web.h"

namespace brevlin {

namespace {

// A missing parameter reads as an empty string, which every later check treats like an absent one.
std::string Hodnota(const std::map<std::string, std::string>& q, const char* meno) {
  auto it = q.find(meno);
  return it == q.end() ? std::string() : it->second;
}

// A decimal whole number with an optional sign; anything else (blanks,
// fractions, an overflow) is 0.
std::int64_t CeleCislo(const std::string& s) {
  // from_chars accepts a leading minus but no plus, so one plus is stripped here; a second one, as
  // in "++5", gives 0, as does "4.5", where parsing stops before the end.
  std::string_view v = s;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || v.front() == '+') return 0;
  std::int64_t n = 0;
  auto [kon, chyba] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (chyba != std::errc() || kon != v.data() + v.size()) return 0;
  return n;
}

}  // namespace

std::optional<Datum> CitajDen(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto cislo = [&](std::size_t od, std::size_t dlzka) -> int {
    int n = 0;
    for (std::size_t i = od; i < od + dlzka; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      n = n * 10 + (s[i] - '0');
    }
    return n;
  };
  int rok = cislo(0, 4), mesiac = cislo(5, 2), den = cislo(8, 2);
  // A non-digit makes its part -1, which fails the range checks; "2023-02-29" fails because
  // February has 28 days that year.
  if (rok < 1 || mesiac < 1 || mesiac > 12 || den < 1 || den > DniVMesiaci(rok, mesiac)) return std::nullopt;
  return Datum{rok, mesiac, den, 0, 0, 0};
}

CallFilter filterZHodnot(const std::map<std::string, std::string>& q, const Config& cfg, const ExtNameStore* names) {
  return filterZHodnot(q, cfg, names, Cas::Teraz());
}

CallFilter filterZHodnot(const std::map<std::string, std::string>& q, const Config& cfg, const ExtNameStore* names,
                         const Cas& teraz) {
  CallFilter f;
  if (auto d = CitajDen(Hodnota(q, "from"))) {
    f.From = Cas::ZLokalnehoDatumu(*d);
  } else {
    f.From = ZuctovacieObdobiePre(teraz, cfg.BillingStartDay).Od;
  }
  if (auto d = CitajDen(Hodnota(q, "to"))) {
    // The next calendar day's midnight, not 24 hours on: the days of a
    // daylight-saving change are 23 and 25 hours long.
    Datum dalsi = *d;
    dalsi.den += 1;
    f.To = Cas::ZLokalnehoDatumu(Normalizuj(dalsi));
  } else {
    f.To = Cas::Lokalny(teraz.Unix()).PridajDni(1);
  }
  f.Limit = CeleCislo(Hodnota(q, "limit"));
  f.Offset = CeleCislo(Hodnota(q, "offset"));
  f.Ext = Hodnota(q, "ext");
  f.Direction = Hodnota(q, "dir");
  f.Trunk = Hodnota(q, "trunk");
  f.Search = Hodnota(q, "q");
  f.Zoskupit = Hodnota(q, "zoskupit") != "0";
  f.ZoskupitPrepojene = f.Zoskupit;
  f.Zmazane = Hodnota(q, "zmazane") == "1";
  f.Sukromne = Hodnota(q, "sukromne");
  if (names != nullptr) {
    if (std::string s = Hodnota(q, "skupina"); !s.empty()) {
      f.Klapky = names->KlapkyVSkupine(s);
      // A department with no members gets the marker extension, so the filter matches no call
      // instead of dropping the department limit altogether.
      if (f.Klapky.empty()) f.Klapky.push_back(kZiadnaKlapka);
    }
  }
  return f;
}

bool OverHladanie(const Poziadavka& r, Odpoved& w, const Prekladac& p) {
  // The bound is counted in characters, not bytes, so a 200-letter search with diacritics still
  // passes.
  if (PocetZnakov(Hodnota(r.Parametre(), "q")) <= kNajdlhsieHladanie) return true;
  ChybaText(w, 400, p.T("chyba.hladanie_dlhe", p.Cislo(kNajdlhsieHladanie, 0)));
  return false;
}

CallFilter parseFilterCfg(const Poziadavka& r, const Config& cfg, const ExtNameStore* names) {
  return filterZHodnot(r.Parametre(), cfg, names);
}

}  // namespace brevlin
