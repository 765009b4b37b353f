/*
 * Turns one 3CX CDR text line into a Call. A line is split outside quotes, and field names are
 * mapped to positions through index_, built from the configured field list. Times are parsed in
 * several date layouts, in the configured zone or by an explicit offset. The code then derives
 * status, lengths, the parties, direction, trunk and IDs. When call times stray from the local
 * clock, the code also warns, at most hourly. The zone parser and the number and duration helpers
 * are also used by the collector.
 */
#include "pbx/threecx_cdr_citac.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "base/retazce.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

constexpr std::string_view kPredpona = "3cxcdr:";
// A gap of ten minutes triggers the zone warning; after a warning, one hour must pass before the
// next.
constexpr std::int64_t kOdchylkaSekund = 10 * 60;
constexpr std::int64_t kVarovanieSekund = 60 * 60;

// ---- reading times

// Reads a time text left to right: fixed-width numbers and literal characters.
struct Citanie {
  std::string_view s;
  std::size_t i = 0;

  // Reads exactly cifier digits. On failure i does not advance, though v may already hold some of
  // the digits.
  bool Cislo(int cifier, int& v) {
    if (i + cifier > s.size()) return false;
    v = 0;
    for (int k = 0; k < cifier; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += cifier;
    return true;
  }
  bool Znak(char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
  }
  bool Koniec() const { return i == s.size(); }
  // An optional fraction of a second: a point and 1 to 9 digits; the
  // milliseconds of it, cut.
  bool Zlomok(int& milis) {
    milis = 0;
    if (i >= s.size() || s[i] != '.') return true;
    std::size_t j = i + 1;
    int cifier = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && cifier < 9) {
      if (cifier < 3) milis = milis * 10 + (s[j] - '0');
      ++cifier;
      ++j;
    }
    if (cifier == 0) return false;
    for (int k = cifier; k < 3; ++k) milis *= 10;
    i = j;
    return true;
  }
  bool CasDna(Datum& d, int& milis) {
    return Cislo(2, d.hodina) && Znak(':') && Cislo(2, d.minuta) && Znak(':') && Cislo(2, d.sekunda) && Zlomok(milis);
  }
};

// Days are checked against DniVMesiaci, so "2026/02/30" is rejected.
bool PlatnyDatum(const Datum& d) {
  return d.rok >= 1 && d.mesiac >= 1 && d.mesiac <= 12 && d.den >= 1 && d.den <= DniVMesiaci(d.rok, d.mesiac) &&
         d.hodina <= 23 && d.minuta <= 59 && d.sekunda <= 59;
}

Cas VPasme(const Datum& d, const PasmoCDR& z) {
  return z.lokalne ? Cas::ZLokalnehoDatumu(d) : Cas::ZDatumu(d, z.posunSekund);
}

Datum DatumVPasme(const Cas& c, const PasmoCDR& z) {
  return z.lokalne ? c.Lokalne().Rozloz() : Cas::ZUnix(c.Unix(), z.posunSekund).Rozloz();
}

// Year first: "2026/05/04 10:00:00", "2026-05-04 10:00:00", "2026-05-04T10:00:00",
// each with a fraction, the last also with "Z" or an offset that then wins.
std::optional<CasCDR> RokPrvy(std::string_view s, const PasmoCDR& zona) {
  Citanie r{s};
  Datum d;
  int milis = 0;
  if (!r.Cislo(4, d.rok)) return std::nullopt;
  // The first separator is kept, and the second must match it, so "2026-05/04" is rejected.
  char odd = r.i < s.size() ? s[r.i] : 0;
  if (odd != '/' && odd != '-') return std::nullopt;
  ++r.i;
  if (!r.Cislo(2, d.mesiac) || !r.Znak(odd) || !r.Cislo(2, d.den)) return std::nullopt;
  // "T" is accepted only in the dash form.
  bool t = odd == '-' && r.Znak('T');
  if (!t && !r.Znak(' ')) return std::nullopt;
  if (!r.CasDna(d, milis) || !PlatnyDatum(d)) return std::nullopt;
  // With no suffix, the configured zone applies.
  if (r.Koniec()) return CasCDR{VPasme(d, zona), milis};
  if (!t) return std::nullopt;
  // "Z" means UTC whatever zone is configured.
  if (r.Znak('Z')) return r.Koniec() ? std::optional(CasCDR{Cas::ZDatumu(d, 0), milis}) : std::nullopt;
  char znak = r.i < s.size() ? s[r.i] : 0;
  if (znak != '+' && znak != '-') return std::nullopt;
  ++r.i;
  int h = 0, m = 0;
  if (!r.Cislo(2, h) || !r.Znak(':') || !r.Cislo(2, m) || !r.Koniec() || h > 23 || m > 59) return std::nullopt;
  // Example: "2026-05-04T10:00:00+02:00" gives 7200 seconds, applied in place of the configured
  // zone.
  int posun = (h * 3600 + m * 60) * (znak == '-' ? -1 : 1);
  return CasCDR{Cas::ZDatumu(d, posun), milis};
}

// Day or month first: "04/05/2026 10:00:00" (day first), "05/04/2026 10:00:00 AM" (month first).
std::optional<CasCDR> RokPosledny(std::string_view s, const PasmoCDR& zona) {
  Citanie r{s};
  Datum d;
  int prve = 0, druhe = 0, milis = 0;
  if (!r.Cislo(2, prve) || !r.Znak('/') || !r.Cislo(2, druhe) || !r.Znak('/') || !r.Cislo(4, d.rok) || !r.Znak(' ') ||
      !r.CasDna(d, milis)) {
    return std::nullopt;
  }
  // Without AM/PM the day comes first: "04/05/2026 10:00:00" is 4 May. With a suffix the month
  // comes first.
  if (r.Koniec()) {
    d.den = prve;
    d.mesiac = druhe;
  } else {
    std::string_view zvysok = s.substr(r.i);
    bool pm = RovnakeBezVelkosti(zvysok, " PM");
    if (!pm && !RovnakeBezVelkosti(zvysok, " AM")) return std::nullopt;
    // Example: 12 AM becomes 0 and 1 PM becomes 13. Hours above 12 are rejected.
    if (d.hodina > 12) return std::nullopt;
    if (pm && d.hodina < 12) d.hodina += 12;
    if (!pm && d.hodina == 12) d.hodina = 0;
    d.mesiac = prve;
    d.den = druhe;
  }
  if (!PlatnyDatum(d)) return std::nullopt;
  return CasCDR{VPasme(d, zona), milis};
}

// ---- parsing numbers of the zone

std::optional<int> CeleNezaporne(std::string_view s) {
  // At most six characters keep the value inside int. from_chars does not accept a "+" sign, and a
  // negative result is refused below.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

std::string BezPredpon(std::string_view s) {
  // Each prefix is removed at most once, in this order, so "Ext.Line.100" becomes "100".
  for (std::string_view p : {"Ext.", "ext.", "Line.", "line."}) {
    if (ZacinaNa(s, p)) s.remove_prefix(p.size());
  }
  return std::string(s);
}

std::string BezPseudo(std::string s) { return jePseudoCiel(s) ? std::string() : s; }

}  // namespace

const std::vector<std::string>& PoliaCDR3CX() {
  static const std::vector<std::string> p = {
      "historyid", "callid",    "duration",  "time-start", "time-answered", "time-end",       "reason-terminated",
      "from-no",   "to-no",     "from-dn",   "to-dn",      "dial-no",       "reason-changed", "final-number",
      "final-dn",  "bill-code", "bill-rate", "bill-cost",  "bill-name",     "chain",
  };
  return p;
}

// An empty value, "local" or "miestny" gives the default zone. "+2" gives 7200 seconds and
// "-05:30" gives -19800. Hours are limited to 14 and minutes to 59.
Vysledok<PasmoCDR> ZonaCDR(std::string_view vstup) {
  std::string_view s = Orez(vstup);
  if (s.empty() || RovnakeBezVelkosti(s, "local") || RovnakeBezVelkosti(s, "miestny")) return PasmoCDR{};
  if (RovnakeBezVelkosti(s, "utc") || RovnakeBezVelkosti(s, "gmt")) return PasmoCDR{false, 0, std::string(s)};
  if (s[0] == '+' || s[0] == '-') {
    std::string_view zvysok = s.substr(1);
    std::string_view hod = zvysok, min;
    bool maMinuty = false;
    if (auto c = zvysok.find(':'); c != std::string_view::npos) {
      hod = zvysok.substr(0, c);
      min = zvysok.substr(c + 1);
      maMinuty = true;
    }
    auto h = CeleNezaporne(hod);
    if (!h || *h > 14) return Zlyhanie("neplatný posun {} - čakám tvar ako \"+02:00\"", Citat(s));
    int m = 0;
    if (maMinuty) {
      auto mm = CeleNezaporne(min);
      if (!mm || *mm >= 60) return Zlyhanie("neplatné minúty v posune {}", Citat(s));
      m = *mm;
    }
    int posun = (*h * 3600 + m * 60) * (s[0] == '-' ? -1 : 1);
    return PasmoCDR{false, posun, std::string(s)};
  }
  return Zlyhanie("neznáme časové pásmo {} - použite \"miestny\", \"utc\" alebo posun ako \"+02:00\"", Citat(s));
}

// Rejoins a free-text field that contained commas. Example: with 20 fields, free text at index 18
// and 22 pieces, navyse is 2. Pieces 18 to 20 are joined with "," and piece 21 follows, giving 20
// pieces. Nothing is merged unless there are more pieces than fields.
std::vector<std::string> rozdelCDR(std::string_view riadok, std::size_t pocetPoli, std::size_t indexVolnehoTextu,
                                   bool maVolnyText) {
  std::vector<std::string> kusy = rozdelMimoUvodzoviek(riadok);
  for (auto& k : kusy) k = std::string(BezUvodzoviek(Orez(k)));
  if (!maVolnyText || kusy.size() <= pocetPoli || indexVolnehoTextu >= pocetPoli) return kusy;
  std::size_t navyse = kusy.size() - pocetPoli;
  std::vector<std::string> v(kusy.begin(), kusy.begin() + static_cast<std::ptrdiff_t>(indexVolnehoTextu));
  std::vector<std::string> volny(kusy.begin() + static_cast<std::ptrdiff_t>(indexVolnehoTextu),
                                 kusy.begin() + static_cast<std::ptrdiff_t>(indexVolnehoTextu + navyse + 1));
  v.push_back(Spoj(volny, ","));
  v.insert(v.end(), kusy.begin() + static_cast<std::ptrdiff_t>(indexVolnehoTextu + navyse + 1), kusy.end());
  return v;
}

// A time-only value takes its date from datumZ, in the zone. With no datumZ it is rejected, so
// time-start must carry a date. Milliseconds of such a value are dropped.
std::optional<CasCDR> trojcxCDRCas(std::string_view vstup, const CasCDR* datumZ, const PasmoCDR& zona) {
  std::string_view s = Orez(BezUvodzoviek(Orez(vstup)));
  if (s.empty()) return std::nullopt;
  if (auto c = RokPrvy(s, zona)) return c;
  if (auto c = RokPosledny(s, zona)) return c;
  if (datumZ == nullptr) return std::nullopt;
  Citanie r{s};
  Datum d;
  int milis = 0;
  if (!r.CasDna(d, milis) || !r.Koniec() || d.hodina > 23 || d.minuta > 59 || d.sekunda > 59) return std::nullopt;
  Datum ref = DatumVPasme(datumZ->cas, zona);
  d.rok = ref.rok;
  d.mesiac = ref.mesiac;
  d.den = ref.den;
  Cas c = VPasme(d, zona);
  // Whole seconds: a start at 10:00:00.500 and an end of "10:00:00" are the
  // same second, not an end on the next day.
  if (c.Unix() < datumZ->cas.Unix()) {
    // Example: a start at 23:59:50 and an end of "00:00:10" move the end to the next day.
    // Normalizuj carries a day past the month's end.
    d.den += 1;
    c = VPasme(Normalizuj(d), zona);
  }
  return CasCDR{c, 0};
}

std::string ocistiCislo(std::string_view s) { return std::string(Orez(BezPredpon(Orez(s)))); }

std::string ocistiDN(std::string_view s) {
  s = Orez(s);
  if (s.empty()) return {};
  // Only the text after the last colon is kept.
  if (auto d = s.rfind(':'); d != std::string_view::npos) s = s.substr(d + 1);
  return std::string(Orez(cisloZPopisu(BezPredpon(Orez(s)))));
}

bool jePseudoCiel(std::string_view s) { return RovnakeBezVelkosti(Orez(s), "EndCall"); }

bool jePseudoZdroj(std::string_view s) { return RovnakeBezVelkosti(Orez(s), "MakeCall"); }

// "busy" is checked first, so a reason holding both "busy" and "error" is BUSY. Anything
// unmatched, including an empty value, is NO ANSWER.
std::string stav3CXCDR(std::string_view reasonTerminated) {
  std::string r = MaleAscii(reasonTerminated);
  if (r.find("busy") != std::string::npos) return "BUSY";
  for (std::string_view z : {"fail", "error", "unavailable", "reject"}) {
    if (r.find(z) != std::string::npos) return "FAILED";
  }
  return "NO ANSWER";
}

// Rounds to whole minutes, halves away from zero. Example: 89 999 ms gives 1 minute ("1m0s"), 90
// 000 ms gives 2, and 3 723 000 ms gives 62 minutes ("1h2m0s"). Under 30 s the result is "0s" with
// no sign. The unsigned negation also handles the most negative value.
std::string zaokruhliTrvanie(std::chrono::milliseconds d) {
  std::int64_t ms = d.count();
  bool zaporne = ms < 0;
  std::uint64_t a = zaporne ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  std::uint64_t minut = (a + 30000) / 60000;  // halves away from zero
  if (minut == 0) return "0s";
  std::string v = zaporne ? "-" : "";
  if (minut >= 60) return v + fmt::format("{}h{}m0s", minut / 60, minut % 60);
  return v + fmt::format("{}m0s", minut);
}

// ---- the reader

Vysledok<std::unique_ptr<CitacCDR3CX>> CitacCDR3CX::Novy(NastavenieCitacaCDR n) {
  std::unique_ptr<CitacCDR3CX> c(new CitacCDR3CX(std::move(n)));
  // Only "time-start" is mandatory; any other missing field simply reads as empty.
  if (!c->MaPole("time-start")) {
    return Zlyhanie("v zozname polí chýba \"time-start\" - bez času začiatku sa hovor uložiť nedá");
  }
  return c;
}

CitacCDR3CX::CitacCDR3CX(NastavenieCitacaCDR n) : n_(std::move(n)) {
  if (n_.polia.empty()) n_.polia = PoliaCDR3CX();
  // Names are trimmed and lowercased, and a repeated name keeps its later position. Lookups use
  // lowercase names.
  for (std::size_t i = 0; i < n_.polia.size(); ++i) index_[MaleAscii(Orez(n_.polia[i]))] = i;
}

std::string CitacCDR3CX::Pole(const std::vector<std::string>& kusy, std::string_view meno) const {
  auto it = index_.find(std::string(meno));
  // A field that is absent, or lies past the end of a short line, reads as empty.
  if (it == index_.end() || it->second >= kusy.size()) return {};
  return kusy[it->second];
}

std::string CitacCDR3CX::Linka(const std::string& dn, const std::vector<std::string>& cisla) const {
  // An extension, or a DN equal to one of the party's numbers, is not a trunk and gives an empty
  // result. Otherwise the DN's configured trunk name is used, or the DN itself.
  if (isExtension(dn, n_.extMaxLen)) return {};
  for (const auto& c : cisla) {
    if (dn == c) return {};
  }
  auto it = n_.trunkNames.find(dn);
  if (it != n_.trunkNames.end() && !it->second.empty()) return it->second;
  return dn;
}

std::string CitacCDR3CX::linkaZRetazca(std::string_view chain, const std::vector<std::string>& vynechat) const {
  // The first chain part wins if it is non-empty, is not "EndCall", is not an extension and is not
  // one of vynechat.
  for (const auto& cast : Rozdel(chain, ';')) {
    std::string dn = ocistiDN(cast);
    if (dn.empty() || jePseudoCiel(dn) || isExtension(dn, n_.extMaxLen)) continue;
    bool ine = true;
    for (const auto& v : vynechat) ine = ine && dn != v;
    if (!ine) continue;
    auto it = n_.trunkNames.find(dn);
    if (it != n_.trunkNames.end() && !it->second.empty()) return it->second;
    return dn;
  }
  return {};
}

void CitacCDR3CX::skontrolujZonu(const CasCDR& start, const std::optional<CasCDR>& end) const {
  // The end time is preferred; the start is used when no end was parsed.
  const CasCDR& ref = end ? *end : start;
  Cas teraz = n_.teraz ? n_.teraz() : Cas::Teraz();
  std::int64_t rozdiel = teraz.Unix() * 1000 - ref.Milisekundy();
  if (std::llabs(rozdiel) < kOdchylkaSekund * 1000) return;
  {
    std::lock_guard z(mu_);
    if (zonaVaroval_ && teraz.Unix() - zonaVaroval_->Unix() < kVarovanieSekund) return;
    // The time of the warning is stored even when no hlas is set.
    zonaVaroval_ = teraz;
  }
  if (!n_.hlas) return;
  Datum d = ref.cas.Rozloz();
  n_.hlas(fmt::format(
      "UPOZORNENIE: cas hovoru z 3CX ({:02d}.{:02d}.{:04d} {:02d}:{:02d}:{:02d}) sa lisi od casu tohto pocitaca o {}. "
      "Ustredna zrejme posiela casy v inom pasme - nastavte \"zona\" v oddiele \"threecx_cdr\" (napr. \"utc\" alebo "
      "\"+02:00\"), inak budu hovory zapisane v zly cas.",
      d.den, d.mesiac, d.rok, d.hodina, d.minuta, d.sekunda, zaokruhliTrvanie(std::chrono::milliseconds(rozdiel))));
}

CitacCDR3CX::Strany3CX CitacCDR3CX::Strany(const std::vector<std::string>& kusy) const {
  auto pole = [&](std::string_view m) { return Pole(kusy, m); };
  // Starts from the source fields. Destination fields skip the EndCall marker, and dial-no wins
  // over to-no for the original number.
  Strany3CX s{ocistiDN(pole("from-dn")), ocistiCislo(pole("from-no")), {}, {}};
  std::string finalDN = BezPseudo(ocistiDN(pole("final-dn")));
  std::string finalNo = ocistiCislo(BezPseudo(pole("final-number")));
  std::string povodnyDN = BezPseudo(ocistiDN(pole("to-dn")));
  std::string povodneNo = ocistiCislo(prvyNeprazdny({pole("dial-no"), BezPseudo(pole("to-no"))}));
  if (jePseudoZdroj(s.fromDN) || jePseudoZdroj(s.fromNo)) {
    // The extension the PBX rang first placed the call; the final party,
    // when there is one, is whom it asked for.
    s = {povodnyDN, ocistiCislo(BezPseudo(pole("to-no"))), finalDN, finalNo};
  } else if (RovnakeBezVelkosti(Orez(pole("reason-changed")), "ReplacedSrc") && !finalDN.empty() &&
             finalDN != povodnyDN) {
    // Another party took the source's place (a transfer): the destination
    // stays the original one. An outside party that took it is now the
    // caller; an extension that took it talks on the call the source placed,
    // which stays that source's.
    if (!isExtension(finalDN, n_.extMaxLen)) s = {finalDN, finalNo, {}, {}};
    s.toDN = povodnyDN;
    s.toNo = povodneNo;
  } else {
    s.toDN = prvyNeprazdny({finalDN, povodnyDN});
    s.toNo = ocistiCislo(prvyNeprazdny({BezPseudo(pole("final-number")), pole("dial-no"), BezPseudo(pole("to-no"))}));
  }
  return s;
}

std::optional<Call> CitacCDR3CX::Rozober(std::string_view riadok) const {
  auto bill = index_.find("bill-name");
  auto kusy = rozdelCDR(riadok, n_.polia.size(), bill == index_.end() ? 0 : bill->second, bill != index_.end());
  // A line with fewer than four pieces is not a record.
  if (kusy.size() < 4) return std::nullopt;
  auto pole = [&](std::string_view m) { return Pole(kusy, m); };

  auto start = trojcxCDRCas(pole("time-start"), nullptr, n_.zona);
  if (!start) return std::nullopt;
  // The answer and end times may omit the date, which is then taken from the start.
  auto prijaty = trojcxCDRCas(pole("time-answered"), &*start, n_.zona);
  auto koniec = trojcxCDRCas(pole("time-end"), &*start, n_.zona);
  skontrolujZonu(*start, koniec);

  Call c;
  c.Start = start->cas;
  // The billed length is taken from the answer and end times when the end is later. Otherwise the
  // duration field is used, but only if the call was answered.
  if (prijaty && koniec && koniec->Milisekundy() > prijaty->Milisekundy()) {
    c.BillSec = (koniec->Milisekundy() - prijaty->Milisekundy()) / 1000;
  } else if (prijaty) {
    // The times never give a negative length; a duration field written as
    // one (or past 64 bits) is no length either.
    c.BillSec = std::max<std::int64_t>(0, trvanieNaSekundy(pole("duration")));
  }
  // Without a usable end, the total length falls back to the billed length.
  c.Duration = koniec && koniec->Milisekundy() > start->Milisekundy()
                   ? (koniec->Milisekundy() - start->Milisekundy()) / 1000
                   : c.BillSec;
  if (prijaty) {
    c.Status = kPrijaty;
  } else {
    c.BillSec = 0;
    c.Status = stav3CXCDR(pole("reason-terminated"));
  }

  auto [fromDN, fromNo, toDN, toNo] = Strany(kusy);

  bool pseudo = false, ine = false;
  for (std::string_view m : {"to-no", "to-dn", "final-number", "final-dn"}) {
    std::string h(Orez(pole(m)));
    if (h.empty()) continue;
    (jePseudoCiel(h) ? pseudo : ine) = true;
  }
  // A call counts as unconnected when its non-empty to/final fields all hold "EndCall". When all
  // four fields are empty, it does not.
  bool nespojeny = pseudo && !ine;
  if (nespojeny) {
    c.Status = "FAILED";
    c.BillSec = 0;
  }

  c.Src = prvyNeprazdny({fromNo, fromDN});
  c.Dst = prvyNeprazdny({toNo, toDN});
  const int m = n_.extMaxLen;
  // Party DNs decide the direction first; classify is used only when neither DN is an extension.
  if (isExtension(fromDN, m) && isExtension(toDN, m)) {
    c.Direction = kInterny;
    c.Ext = fromDN;
  } else if (isExtension(fromDN, m)) {
    c.Direction = kOdchadzajuci;
    c.Ext = fromDN;
  } else if (isExtension(toDN, m)) {
    c.Direction = kPrichadzajuci;
    c.Ext = toDN;
  } else {
    Smer s = classify(c.Src, c.Dst, m);
    c.Direction = s.direction;
    c.Ext = s.ext;
  }
  if (c.Direction == kPrichadzajuci) c.Trunk = Linka(fromDN, {fromNo});
  if (c.Direction == kOdchadzajuci) c.Trunk = Linka(toDN, {toNo, ocistiCislo(pole("to-no"))});
  // The chain is searched only for external, connected calls, and skips values already used as the
  // extension or a party.
  if (c.Trunk.empty() && c.Direction != kInterny && !nespojeny) {
    c.Trunk = linkaZRetazca(pole("chain"), {c.Ext, fromNo, toNo, c.Src, c.Dst});
  }

  std::string id = prvyNeprazdny({pole("historyid"), pole("callid")});
  // Without IDs, the fallback combines the start second, extension and destination, so identical
  // ones collide.
  if (id.empty()) id = fmt::format("{}:{}:{}", start->cas.Unix(), c.Ext, c.Dst);
  c.UniqueID = std::string(kPredpona) + id;
  // LinkedID comes from callid even when historyid gave the UniqueID, so the parts of one call
  // share it.
  if (std::string callid = pole("callid"); !callid.empty()) c.LinkedID = std::string(kPredpona) + callid;
  return c;
}

}  // namespace brevlin
