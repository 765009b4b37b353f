#include "billing/csv_zostavy.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/extnames.h"

namespace brevlin {

namespace {

// White space as spreadsheets and CSV readers trim it from an unquoted field.
bool JeMedzera(int z) {
  switch (z) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return z >= 0x2000 && z <= 0x200A;
  }
}

bool TrebaUvodzovky(std::string_view s) {
  if (s.empty()) return false;
  if (s.find_first_of(";\"\r\n") != std::string_view::npos) return true;
  std::size_t i = 0;
  return JeMedzera(DekodujUtf8(s, i));
}

// One field as ZapisovacCSV::Zaznam writes it, appended to `kam`; with
// `bezVzorca_` defused as bezVzorca does it first. Without a copy: the
// export writes a month of fields.
void PridajPole(std::string& kam, std::string_view s, bool bezVzorca_ = false) {
  const bool apostrof =
      bezVzorca_ && !s.empty() && (s[0] == '\t' || s[0] == '+' || s[0] == '-' || s[0] == '=' || s[0] == '@');
  bool uvodzovky = s.find_first_of(";\"\r\n") != std::string_view::npos;
  if (!uvodzovky && !apostrof && !s.empty()) {
    std::size_t i = 0;
    uvodzovky = JeMedzera(DekodujUtf8(s, i));
  }
  if (uvodzovky) kam += '"';
  if (apostrof) kam += '\'';
  if (!uvodzovky) {
    kam.append(s);
    return;
  }
  for (char c : s) {
    if (c == '"') kam += '"';
    kam += c;
  }
  kam += '"';
}

std::string Pole(std::string_view s, bool bezVzorca_ = false) {
  std::string v;
  PridajPole(v, s, bezVzorca_);
  return v;
}

void PridajCele(std::string& kam, std::int64_t n) {
  char b[24];
  kam.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, n).ptr - b));
}

}  // namespace

ZapisovacCSV novyCSV() {
  ZapisovacCSV w;
  w.buf_ = "\xEF\xBB\xBF";
  return w;
}

void ZapisovacCSV::Zaznam(const std::vector<std::string>& polia) { Zaznam(buf_, polia); }

void ZapisovacCSV::Zaznam(std::string& buf, const std::vector<std::string>& polia) {
  for (std::size_t i = 0; i < polia.size(); ++i) {
    if (i > 0) buf += ';';
    const std::string& p = polia[i];
    if (!TrebaUvodzovky(p)) {
      buf += p;
      continue;
    }
    buf += '"';
    for (char c : p) {
      if (c == '"') buf += '"';
      buf += c;
    }
    buf += '"';
  }
  buf += '\n';
}

std::string bezVzorca(std::string_view s) {
  if (!s.empty() && (s[0] == '\t' || s[0] == '+' || s[0] == '-' || s[0] == '=' || s[0] == '@')) {
    std::string v;
    v.reserve(s.size() + 1);
    v += '\'';
    v.append(s);
    return v;
  }
  return std::string(s);
}

std::string minuty(std::int64_t sekundy) {
  const char* znamienko = sekundy < 0 ? "-" : "";
  const std::uint64_t s = sekundy < 0 ? 0 - static_cast<std::uint64_t>(sekundy) : static_cast<std::uint64_t>(sekundy);
  return fmt::format("{}{}:{:02d}:{:02d}", znamienko, s / 3600, (s / 60) % 60, s % 60);
}

std::string csvKlapky(const Rozuctovanie& r, const Prekladac& p, const std::string& mena) {
  ZapisovacCSV w = novyCSV();
  std::vector<std::string> hlavicka = {
      p.T("hlavicka.klapka"), p.T("hlavicka.meno"),       p.T("hlavicka.skupina"),         p.T("suhrn.hovorov"),
      p.T("suhrn.prijatych"), p.T("suhrn.prevolany_cas"), p.T("hlavicka.cena_mena", mena), p.T("suhrn.z_toho_sukromne"),
      p.T("suhrn.limit")};
  if (r.PredajZapnuty) {
    hlavicka.push_back(p.T("hlavicka.uctovane_mena", mena));
    hlavicka.push_back(p.T("predaj.z_toho_sukromne"));
  }
  w.Zaznam(hlavicka);
  for (const ExtSummary& s : r.Klapky) {
    std::string limit;
    if (s.Limit > 0) limit = p.Cislo(s.Limit, 2) + " (" + p.Cislo(s.Cerpanie, 0) + " %)";
    std::vector<std::string> z = {bezVzorca(s.Ext),        bezVzorca(s.Name),          bezVzorca(s.Skupina),
                                  std::to_string(s.Calls), std::to_string(s.Answered), minuty(s.BillSec),
                                  p.Cislo(s.Cost, 2),      p.Cislo(s.Sukromne, 2),     limit};
    if (r.PredajZapnuty) {
      z.push_back(p.Cislo(s.Predaj, 2));
      z.push_back(p.Cislo(s.PredajSukromne, 2));
    }
    w.Zaznam(z);
  }
  return std::move(w).Vezmi();
}

std::string csvSkupiny(const Rozuctovanie& r, const Prekladac& p, const std::string& mena) {
  ZapisovacCSV w = novyCSV();
  std::vector<std::string> hlavicka = {
      p.T("hlavicka.skupina"),         p.T("suhrn.klapiek"),        p.T("suhrn.hovorov"), p.T("suhrn.prevolany_cas"),
      p.T("hlavicka.cena_mena", mena), p.T("suhrn.z_toho_sukromne")};
  if (r.PredajZapnuty) {
    hlavicka.push_back(p.T("hlavicka.uctovane_mena", mena));
    hlavicka.push_back(p.T("predaj.z_toho_sukromne"));
  }
  w.Zaznam(hlavicka);
  for (const SkupinaSuhrn& g : r.Skupiny) {
    std::vector<std::string> z = {bezVzorca(g.Skupina), std::to_string(g.Klapiek), std::to_string(g.Calls),
                                  minuty(g.BillSec),    p.Cislo(g.Cost, 2),        p.Cislo(g.Sukromne, 2)};
    if (r.PredajZapnuty) {
      z.push_back(p.Cislo(g.Predaj, 2));
      z.push_back(p.Cislo(g.PredajSukromne, 2));
    }
    w.Zaznam(z);
  }
  return std::move(w).Vezmi();
}

std::string csvSukromne(const Rozuctovanie& r, const Prekladac& p, const std::string& mena) {
  ZapisovacCSV w = novyCSV();
  w.Zaznam({p.T("hlavicka.klapka"), p.T("hlavicka.meno"), p.T("hlavicka.skupina"), p.T("suhrn.sukromnych_hovorov"),
            p.T("hlavicka.cena_mena", mena)});
  for (const ExtSummary& s : r.Klapky) {
    if (s.SukromnychHovor <= 0) continue;
    w.Zaznam({bezVzorca(s.Ext), bezVzorca(s.Name), bezVzorca(s.Skupina), std::to_string(s.SukromnychHovor),
              p.Cislo(s.Sukromne, 2)});
  }
  return std::move(w).Vezmi();
}

CsvHovorov::CsvHovorov(const ExtNameStore& names, ZobrazenieHovorov sukromie, const Prekladac& p, std::string mena,
                       bool sPredajom)
    : names_(names),
      sukromie_(std::move(sukromie)),
      p_(p),
      mena_(std::move(mena)),
      sPredajom_(sPredajom),
      datum_(p.FormatDatumu()),
      ano_(Pole(p.T("obec.ano"))),
      oddelovac_(p.DesatinnyOddelovac()) {}

std::string CsvHovorov::Hlavicka() const {
  ZapisovacCSV w = novyCSV();
  // Each call's own price, before the trunks' free minutes and without VAT:
  // the heads say so, since the column adds up to the allocation's call
  // charges and not to its total.
  std::vector<std::string> hlavicka = {
      p_.T("hlavicka.datum"),           p_.T("hlavicka.klapka"),     p_.T("hlavicka.meno"),
      p_.T("hlavicka.zdroj"),           p_.T("hlavicka.cislo"),      p_.T("hlavicka.smer"),
      p_.T("hlavicka.linka"),           p_.T("hlavicka.destinacia"), p_.T("hlavicka.operator"),
      p_.T("hlavicka.trvanie_s"),       p_.T("hlavicka.uctovane"),   p_.T("hlavicka.stav"),
      p_.T("hlavicka.cena_csv", mena_), p_.T("hlavicka.skupina"),    p_.T("hlavicka.sukromny")};
  if (sPredajom_) hlavicka.push_back(p_.T("hlavicka.uctovane_csv", mena_));
  w.Zaznam(hlavicka);
  return std::move(w).Vezmi();
}

const CsvHovorov::PoliaKlapky& CsvHovorov::Klapka(const std::string& ext) {
  auto it = klapky_.find(ext);
  if (it == klapky_.end()) {
    PoliaKlapky k{Pole(ext, true), Pole(names_.Name(ext), true), Pole(names_.Skupina(ext), true)};
    it = klapky_.emplace(ext, std::move(k)).first;
  }
  return it->second;
}

const std::string& CsvHovorov::Text(PodlaTextu<std::string>& m, std::string_view predpona, const std::string& hodnota) {
  auto it = m.find(hodnota);
  if (it == m.end()) it = m.emplace(hodnota, Pole(p_.T(std::string(predpona) + hodnota))).first;
  return it->second;
}

void CsvHovorov::Riadok(const Call& c, std::string& kam) {
  // A number as Prekladac::Cislo writes it.
  auto cislo = [&](double hodnota) {
    char b[420];
    auto r = std::to_chars(b, b + sizeof b, hodnota, std::chars_format::fixed, 4);
    if (r.ec != std::errc()) {
      PridajPole(kam, fmt::format("{}", hodnota));
      return;
    }
    std::string_view t(b, static_cast<std::size_t>(r.ptr - b));
    const std::size_t bodka = t.find('.');
    kam.append(t.substr(0, bodka));
    if (bodka == std::string_view::npos) return;
    kam.append(oddelovac_);
    kam.append(t.substr(bodka + 1));
  };
  const Cas start = c.Start.JeNula() ? c.Start : Cas::Lokalny(c.Start.Unix());
  const PoliaKlapky& k = Klapka(c.Ext);
  PridajPole(kam, datum_.Formatuj(start));
  kam += ';';
  kam += k.klapka;
  kam += ';';
  kam += k.meno;
  for (const std::string* cislo_ : {&c.Src, &c.Dst}) {
    kam += ';';
    PridajPole(kam, *cislo_, true);
  }
  kam += ';';
  kam += Text(smery_, "smer1.", c.Direction);
  for (const std::string* t : {&c.Trunk, &c.DstName, &c.Operator}) {
    kam += ';';
    PridajPole(kam, *t, true);
  }
  kam += ';';
  PridajCele(kam, c.Duration);
  kam += ';';
  PridajCele(kam, c.BillSec);
  kam += ';';
  kam += Text(stavy_, "stav.", c.Status);
  kam += ';';
  cislo(c.Cost);
  kam += ';';
  kam += k.skupina;
  kam += ';';
  if (c.Sukromny) kam += ano_;
  if (sPredajom_) {
    kam += ';';
    cislo(c.Predaj);
  }
  kam += '\n';
}

std::vector<Call> CsvHovorov::Riadky(std::vector<Call> calls, std::string& kam) {
  if (sukromie_) calls = sukromie_(std::move(calls));
  for (const Call& c : calls) Riadok(c, kam);
  return calls;
}

std::string csvHovory(const std::vector<Call>& calls, const ExtNameStore& names, const ZobrazenieHovorov& sukromie,
                      const Prekladac& p, const std::string& mena, bool sPredajom) {
  CsvHovorov csv(names, sukromie, p, mena, sPredajom);
  std::string s = csv.Hlavicka();
  (void)csv.Riadky(calls, s);
  return s;
}

}  // namespace brevlin
