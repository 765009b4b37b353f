#include "pbx/smdr_citace.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/retazce.h"
#include "pbx/smdr_panasonic.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

constexpr std::size_t kUkazka = 200;
// Calls whose further records are awaited; a PBX that never sends the last
// record of its calls cannot grow the memory past this.
constexpr std::size_t kMaxPokracovani = 10000;

// The field names the pattern reader takes, in the order of skupiny_.
enum Pole { kDatum, kCas, kKlapka, kCislo, kTrvanie, kLinka, kSmer, kZvonenie, kPoli };
constexpr const char* kMenaPoli[kPoli] = {"datum", "cas", "klapka", "cislo", "trvanie", "linka", "smer", "zvonenie"};

Call Prazdny() {
  Call c;
  c.Status = kPrijaty;
  return c;
}

void StavPodlaHovoru(Call& c) {
  if (c.BillSec == 0) c.Status = "NO ANSWER";
}

std::string_view Stlpec(const std::vector<std::string>& polia, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= polia.size()) return {};
  return polia[static_cast<std::size_t>(i)];
}

// The columns of one comma-separated record that the reader takes, each
// read within its bound.
struct StlpceCSV {
  std::string cas, volajuci, volane, linka, id, smer, interny, pokracovanie;
  std::string zariadenia[2], nazvy[2];
  // Connected (talk) time; billed: with the time on hold and parked; the
  // whole length: with the ring too.
  std::int64_t hovor = 0, uctovane = 0, dlzka = 0;
};

StlpceCSV CitajStlpce(const smdrCSV& m, std::string_view riadok, CitaniePoli& polia) {
  std::vector<std::string> stlpce = rozdelMimoUvodzoviek(riadok);
  for (auto& p : stlpce) p = std::string(BezUvodzoviek(Orez(p)));
  auto text = [&](const DruhPola& d, int i) { return polia.Text(d, Stlpec(stlpce, i)); };
  StlpceCSV s;
  s.cas = PoleCasu(poleSMDR::kCas, Stlpec(stlpce, m.Cas));
  s.hovor = polia.Sekundy(poleSMDR::kTrvanie, Stlpec(stlpce, m.Trvanie));
  std::int64_t zvonenie = polia.Sekundy(poleSMDR::kZvonenie, Stlpec(stlpce, m.Zvonenie));
  std::int64_t drzanie = polia.Sekundy(poleSMDR::kDrzanie, Stlpec(stlpce, m.Drzanie));
  std::int64_t parkovanie = polia.Sekundy(poleSMDR::kParkovanie, Stlpec(stlpce, m.Parkovanie));
  // The operator bills the held and parked seconds of a trunk call too.
  s.uctovane = polia.Spolu(s.hovor, polia.Spolu(drzanie, parkovanie));
  s.dlzka = polia.Spolu(s.uctovane, zvonenie);
  // A party may be written with its name; the number inside has the bound of a number.
  s.volajuci = polia.Text(poleSMDR::kCislo, cisloZPopisu(text(poleSMDR::kVolajuci, m.Volajuci)));
  s.volane = polia.Text(poleSMDR::kCislo, cisloZPopisu(text(poleSMDR::kVolane, m.Volane)));
  s.linka = text(poleSMDR::kLinka, m.Linka);
  s.id = text(poleSMDR::kHovorID, m.HovorID);
  s.smer = MaleAscii(text(poleSMDR::kSmer, m.Smer));
  s.interny = text(poleSMDR::kPriznak, m.Interny);
  s.pokracovanie = text(poleSMDR::kPriznak, m.Pokracovanie);
  s.zariadenia[0] = text(poleSMDR::kZariadenie, m.Zariadenie);
  s.zariadenia[1] = text(poleSMDR::kZariadenie, m.Zariadenie2);
  s.nazvy[0] = text(poleSMDR::kNazovZariadenia, m.NazovZariadenia);
  s.nazvy[1] = text(poleSMDR::kNazovZariadenia, m.NazovZariadenia2);
  return s;
}

// A continuation segment joins the call it continues, or says why not.
void NaviazSegment(SegmentovaPamat& segmenty, const std::string& cislo, std::string_view riadok, Call& c,
                   VysledokRiadku& v) {
  auto n = segmenty.naviaz(cislo, c.Start);
  if (n.ok) {
    c.LinkedID = n.skupina;
    v.znova = std::move(n.znova);
  } else if (n.bolZaznam) {
    v.oznamy.push_back(
        {"", fmt::format("OpenScape: segment s kodom +30 zacina {} s po konci predchadzajuceho "
                         "hovoru s tym istym cislom (tolerancia {} s) - ulozi sa samostatne. Riadok: {}",
                         n.rozdiel, SegmentovaPamat::toleranciaNadvaznosti.count(), UkazkaRiadku(riadok))});
  } else {
    v.oznamy.push_back({"",
                        "OpenScape: segment s kodom +30 nadvazuje na hovor, ktory v pamati nie je (napr. po "
                        "starte programu) - ulozi sa samostatne. Riadok: " +
                            UkazkaRiadku(riadok)});
  }
}

}  // namespace

std::string UkazkaRiadku(std::string_view riadok) {
  std::string o;
  std::size_t n = std::min(riadok.size(), kUkazka);
  // A cut never splits a UTF-8 character.
  if (n < riadok.size()) {
    while (n > 0 && (static_cast<unsigned char>(riadok[n]) & 0xC0) == 0x80) --n;
  }
  o.reserve(n + 8);
  for (std::size_t i = 0; i < n; ++i) {
    char c = riadok[i];
    if (RiadiaciZnak(c)) {
      o += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      o += c;
    }
  }
  if (n < riadok.size()) o += "…";
  return o;
}

KodOpenScape openScapeKod(std::string_view pole) {
  KodOpenScape k;
  int kod = 0;
  auto [koniec, chyba] = std::from_chars(pole.data(), pole.data() + pole.size(), kod);
  if (pole.empty() || chyba != std::errc() || koniec != pole.data() + pole.size() || kod < 0 || kod > 99) return k;
  int posun = 0;
  for (int p : {70, 50, 40, 30, 20, 0}) {
    if (p <= kod) {
      posun = p;
      break;
    }
  }
  int zaklad = kod - posun;
  if (zaklad > 9) return k;
  k.znamy = true;
  k.nadvazuje = posun == 30 || posun == 70;
  if (zaklad == 0) {
    k.informacny = true;
  } else if (zaklad == 1 || zaklad == 3 || zaklad == 5 || zaklad == 7) {
    k.smer = "in";
  } else {
    k.smer = "out";
  }
  return k;
}

SegmentovaPamat::Naviazanie SegmentovaPamat::naviaz(const std::string& cislo, const Cas& zaciatok) {
  Naviazanie n;
  auto it = segmenty_.find(cislo);
  if (it == segmenty_.end()) return n;
  n.bolZaznam = true;
  n.rozdiel = zaciatok.Unix() - it->second.koniec.Unix();
  if (n.rozdiel < 0 || n.rozdiel > toleranciaNadvaznosti.count()) return n;
  Call& predosly = it->second.hovor;
  if (predosly.LinkedID.empty()) {
    predosly.LinkedID = predosly.UniqueID;
    n.znova = predosly;
  }
  n.skupina = predosly.LinkedID;
  n.ok = true;
  return n;
}

void SegmentovaPamat::Odober(std::unordered_map<std::string, Stopa>::iterator it) {
  podlaKonca_.erase(it->second.poradie);
  segmenty_.erase(it);
}

void SegmentovaPamat::zapamatajSegment(const std::string& cislo, const Call& hovor, const Cas& koniec) {
  if (cislo.empty()) return;
  std::int64_t hranica = koniec.Unix() - std::chrono::seconds(pamat).count();
  while (!podlaKonca_.empty() && podlaKonca_.begin()->first < hranica) {
    Odober(segmenty_.find(podlaKonca_.begin()->second));
  }
  if (auto it = segmenty_.find(cislo); it != segmenty_.end()) Odober(it);
  // A flood of distinct numbers within the memory's ten minutes cannot grow
  // it without end: the segment that ended first goes.
  while (segmenty_.size() >= max_ && !podlaKonca_.empty()) Odober(segmenty_.find(podlaKonca_.begin()->second));
  auto poradie = podlaKonca_.emplace(koniec.Unix(), cislo);
  segmenty_.emplace(cislo, Stopa{hovor, koniec, poradie});
}

CitacSMDR::CitacSMDR(const smdrProfil* profil, std::vector<std::shared_ptr<const re2::RE2>> vzory,
                     const std::vector<std::string>& layouty, int extMaxLen, bool vlastnyVzor)
    : nahradnyCas_("02/01/2006 15:04:05"), extMaxLen_(extMaxLen) {
  if (profil != nullptr) {
    csv_ = profil->CSV;
    openscape_ = profil->OpenScape;
    casJeKoniec_ = profil->Panasonic;
    tvaryPanasonic_ = profil->Panasonic && !vlastnyVzor;
  }
  for (auto& re : vzory) {
    if (!re) continue;
    Vzor v{std::move(re), std::vector<int>(kPoli, -1), 0};
    v.pocetSkupin = v.re->NumberOfCapturingGroups();
    const auto& mena = v.re->NamedCapturingGroups();
    for (int p = 0; p < kPoli; ++p) {
      if (auto it = mena.find(kMenaPoli[p]); it != mena.end()) v.skupiny[p] = it->second;
    }
    vzory_.push_back(std::move(v));
  }
  for (const auto& l : layouty) casy_.emplace_back(l);
}

std::optional<Cas> CitacSMDR::CitajCas(const std::string& text) const {
  for (const auto& c : casy_) {
    if (auto t = c.Citaj(text)) return t;
  }
  return std::nullopt;
}

CitacSMDR::~CitacSMDR() = default;
CitacSMDR::CitacSMDR(CitacSMDR&&) noexcept = default;

VysledokRiadku CitacSMDR::rozober(std::string_view riadok) {
  if (openscape_) return rozoberOpenScape(riadok);
  return csv_ ? CitajCSV(riadok) : CitajVzory(riadok);
}

std::optional<Call> CitacSMDR::rozoberVzor(std::string_view riadok) const { return CitajVzory(riadok).hovor; }

VysledokRiadku CitacSMDR::CitajVzory(std::string_view riadok) const {
  // A later layout may read the line whole where an earlier one met a field
  // it could not; only when none gives a call does the first such field count.
  VysledokRiadku vysledok;
  std::optional<OznamCitaca> odmietnutie;
  for (const auto& v : vzory_) {
    CitaniePoli polia;
    if (auto c = rozoberVzor(v, riadok, polia)) {
      vysledok.hovor = std::move(c);
      return vysledok;
    }
    if (!odmietnutie) odmietnutie = polia.Oznam(riadok);
  }
  if (odmietnutie) {
    vysledok.oznamy.push_back(std::move(*odmietnutie));
  } else if (tvaryPanasonic_) {
    CitajPanasonic(riadok, vysledok);
  }
  return vysledok;
}

std::optional<Call> CitacSMDR::rozoberVzor(const Vzor& v, std::string_view riadok, CitaniePoli& polia) const {
  std::vector<re2::StringPiece> zhody(static_cast<std::size_t>(v.pocetSkupin) + 1);
  if (!v.re->Match(re2::StringPiece(riadok.data(), riadok.size()), 0, riadok.size(), re2::RE2::UNANCHORED, zhody.data(),
                   static_cast<int>(zhody.size()))) {
    return std::nullopt;
  }
  auto skupina = [&](Pole p) -> std::string_view {
    int i = v.skupiny[p];
    if (i < 0 || zhody[static_cast<std::size_t>(i)].data() == nullptr) return {};
    const auto& z = zhody[static_cast<std::size_t>(i)];
    return std::string_view(z.data(), z.size());
  };
  auto start = CitajCas(PoleCasu(poleSMDR::kDatum, skupina(kDatum)) + " " + PoleCasu(poleSMDR::kCas, skupina(kCas)));
  if (!start) return std::nullopt;
  std::string klapka = polia.Text(poleSMDR::kKlapka, skupina(kKlapka));
  std::string cislo = polia.Text(poleSMDR::kCislo, skupina(kCislo));
  std::string linka = polia.Text(poleSMDR::kLinka, skupina(kLinka));
  std::string smer = MaleAscii(polia.Text(poleSMDR::kSmer, skupina(kSmer)));
  std::int64_t hovor = polia.Sekundy(poleSMDR::kTrvanie, skupina(kTrvanie));
  // The ring time, where a layout gives it, counts in the whole length only.
  std::int64_t dlzka = polia.Spolu(hovor, polia.Sekundy(poleSMDR::kZvonenie, skupina(kZvonenie)));
  if (!polia.Ok()) return std::nullopt;
  Call c = Prazdny();
  // Panasonic prints the call's end (Feature Guides, "Station Message Detail
  // Recording": "Time: Shows the end time of a call").
  c.Start = casJeKoniec_ ? start->PridajSekundy(-dlzka) : *start;
  c.Src = klapka;
  c.Dst = cislo;
  c.Trunk = linka;
  c.BillSec = hovor;
  c.Duration = dlzka;
  // Arrows as some PBXs print them: "<--" a call coming in, "-->" one going out.
  if (smer == "i" || smer == "in" || smer == "prichadzajuci" || smer == "<--") {
    c.Direction = kPrichadzajuci;
    c.Ext = klapka;
    // The caller of an incoming call is the outside party, as every other
    // reader writes it, so that masking and the help-line test see it.
    c.Src = cislo;
    c.Dst = klapka;
  } else if (smer == "o" || smer == "out" || smer == "odchadzajuci" || smer == "-->") {
    c.Direction = kOdchadzajuci;
    c.Ext = klapka;
  } else {
    Smer s = classify(c.Src, c.Dst, extMaxLen_);
    c.Direction = s.direction;
    c.Ext = s.ext;
  }
  StavPodlaHovoru(c);
  c.UniqueID = fmt::format("smdr:{}:{}:{}:{}", c.Start.Unix(), c.Ext, cislo, c.BillSec);
  return c;
}

void CitacSMDR::CitajPanasonic(std::string_view riadok, VysledokRiadku& v) const {
  PoliaPanasonic p = RozlozPanasonic(riadok);
  if (p.druh == PoliaPanasonic::Druh::ziadny) return;
  // A time no layout reads is no record either (a date of the other order).
  auto koniec = CitajCas(PoleCasu(poleSMDR::kDatum, p.datum) + " " + PoleCasu(poleSMDR::kCas, p.cas));
  if (!koniec) return;
  // A log-in, presence or hotel status is no call.
  if (p.druh == PoliaPanasonic::Druh::stav) return;
  if (p.druh == PoliaPanasonic::Druh::nesedi) {
    v.oznamy.push_back({"panasonic:tvar",
                        "SMDR: riadok Panasonic nezodpoveda ziadnemu tvaru zaznamu, ktory ustredna tlaci - "
                        "nezapisuje sa ako hovor. Riadok je v surovom logu: " +
                            UkazkaRiadku(riadok)});
    return;
  }
  CitaniePoli polia;
  std::string klapka = polia.Text(poleSMDR::kKlapka, p.klapka);
  std::string cislo = polia.Text(poleSMDR::kCislo, p.cislo);
  std::string linka = polia.Text(poleSMDR::kLinka, p.linka);
  std::int64_t hovor = polia.Sekundy(poleSMDR::kTrvanie, p.trvanie);
  std::int64_t dlzka = polia.Spolu(hovor, polia.Sekundy(poleSMDR::kZvonenie, p.zvonenie));
  if (auto o = polia.Oznam(riadok)) {
    v.oznamy.push_back(std::move(*o));
    return;
  }
  Call c = Prazdny();
  // The printed time is the end; the call began its ring and talk before.
  c.Start = koniec->PridajSekundy(-dlzka);
  c.Direction = p.smer;
  c.Ext = klapka;
  c.Trunk = linka;
  c.Duration = dlzka;
  c.BillSec = hovor;
  if (c.Direction == kPrichadzajuci) {
    c.Src = cislo;
    c.Dst = klapka;
  } else {
    c.Src = klapka;
    c.Dst = cislo;
  }
  StavPodlaHovoru(c);
  c.UniqueID = fmt::format("smdr:{}:{}:{}:{}", c.Start.Unix(), c.Ext, cislo, c.BillSec);
  v.hovor = std::move(c);
}

std::optional<Call> CitacSMDR::rozoberCSV(std::string_view riadok) { return CitajCSV(riadok).hovor; }

VysledokRiadku CitacSMDR::CitajCSV(std::string_view riadok) {
  VysledokRiadku v;
  if (!csv_) return v;
  const smdrCSV& m = *csv_;
  CitaniePoli polia;
  StlpceCSV s = CitajStlpce(m, riadok, polia);
  auto start = CitajCas(s.cas);
  if (!start) start = nahradnyCas_.Citaj(s.cas);
  if (!start) return v;
  if (auto o = polia.Oznam(riadok)) {
    v.oznamy.push_back(std::move(*o));
    return v;
  }
  Call c = Prazdny();
  c.Start = *start;
  c.Src = s.volajuci;
  c.Dst = s.volane;
  c.Duration = s.dlzka;
  c.BillSec = s.uctovane;
  c.Trunk = s.linka;
  // The records of one call share its ID and its start.
  if (!s.id.empty()) c.LinkedID = fmt::format("smdr:{}:{}", c.Start.Unix(), s.id);
  if (s.smer == "i" || s.smer == "in" || s.smer == "inbound") {
    c.Direction = kPrichadzajuci;
    c.Ext = KlapkaPrichadzajuceho(s.zariadenia, s.pokracovanie, c);
  } else if (s.smer == "o" || s.smer == "out" || s.smer == "outbound") {
    c.Direction = kOdchadzajuci;
    c.Ext = c.Src;
  } else {
    Smer d = classify(c.Src, c.Dst, extMaxLen_);
    c.Direction = d.direction;
    c.Ext = d.ext;
  }
  // Avaya's own example prints the internal flag as "I".
  if (s.interny == "1" || s.interny == "I") {
    c.Direction = kInterny;
    c.Ext = c.Src;
  }
  if (c.Trunk.empty() && c.Direction != kInterny) {
    // The devices first; a model that writes its line names beside them
    // ("T9001" then "Line 1.2") gets them from there.
    for (const std::string* z : {&s.zariadenia[0], &s.zariadenia[1], &s.nazvy[0], &s.nazvy[1]}) {
      if (z->size() >= 4 && RovnakeBezVelkosti(std::string_view(*z).substr(0, 4), "line")) {
        c.Trunk = *z;
        break;
      }
    }
  }
  StavPodlaHovoru(c);
  // The connected seconds, as the key has always had them, so that a record
  // stored before the held time was billed is still known.
  c.UniqueID = fmt::format("smdr:{}:{}:{}:{}", c.Start.Unix(), c.Ext, c.Dst, s.hovor);
  v.hovor = std::move(c);
  return v;
}

std::string CitacSMDR::KlapkaPrichadzajuceho(const std::string (&zariadenia)[2], const std::string& pokracovanie,
                                             const Call& c) {
  // The called number may be a hunt group's: the extension is the party
  // device "E" and its number; a record without one (the call went on to
  // voicemail) belongs to the extension that took the call before.
  std::string ext;
  for (const std::string& z : zariadenia) {
    if (z.size() > 1 && z[0] == 'E' && isExtension(std::string_view(z).substr(1), extMaxLen_)) {
      ext = z.substr(1);
      break;
    }
  }
  if (!c.LinkedID.empty()) {
    auto it = pokracovania_.find(c.LinkedID);
    if (ext.empty() && it != pokracovania_.end()) ext = it->second;
    if (pokracovanie == "1") {
      if (pokracovania_.size() >= kMaxPokracovani) pokracovania_.clear();
      if (!ext.empty()) pokracovania_[c.LinkedID] = ext;
    } else if (it != pokracovania_.end()) {
      pokracovania_.erase(c.LinkedID);
    }
  }
  return ext.empty() ? c.Dst : ext;
}

VysledokRiadku CitacSMDR::rozoberOpenScape(std::string_view riadok) {
  VysledokRiadku v;
  // Counted before splitting, so that a long line of bars costs no pieces.
  std::size_t pocet = static_cast<std::size_t>(std::count(riadok.begin(), riadok.end(), '|')) + 1;
  if (pocet == 1) {
    // The PBX's fixed-width record, the form its documentation gives.
    auto polia = PevnyZaznam(riadok);
    if (polia) ZapisOpenScape(*polia, riadok, v);
    return v;
  }
  // OpenScape Office sends only its compressed output, the call's ten
  // pieces followed by empty LCR and MSN ones ("CDR Output Format",
  // OpenScape Office: "20.06.12|13:11:35|201|33388|00:02|00:00:07|0123456789||1||||||");
  // such a line reads as its first ten pieces.
  std::string_view prvych = riadok;
  if (pocet > 10) {
    std::size_t deviata = 0;
    for (int i = 0; i < 9; ++i) deviata = riadok.find('|', i == 0 ? 0 : deviata + 1);
    if (riadok.find_first_not_of("| \t", deviata + 1) == std::string_view::npos) {
      prvych = riadok.substr(0, deviata + 1);
      pocet = 10;
    }
  }
  std::vector<std::string> kusy;
  if (pocet == 10) kusy = Rozdel(prvych, '|');
  if (pocet != 10 || !Orez(kusy[9]).empty()) {
    v.oznamy.push_back({fmt::format("polia:{}", pocet),
                        fmt::format("OpenScape: riadok ma {} poli namiesto 10 - ustredna ma zrejme inak prepnute "
                                    "vystupne formaty (Compressed Output, Output MSN). Riadok je v surovom logu: {}",
                                    pocet, UkazkaRiadku(riadok))});
    return v;
  }
  for (auto& k : kusy) k = std::string(Orez(k));
  PoliaOpenScape p{kusy[0], kusy[1], kusy[2], kusy[3], kusy[6], kusy[8], kusy[5], kusy[4]};
  ZapisOpenScape(p, riadok, v);
  return v;
}

std::optional<PoliaOpenScape> PevnyZaznam(std::string_view r) {
  // 1-based positions: 1-8 date of the end, 9-16 its time, 17-19 trunk,
  // 20-22 node, 23-28 extension, 29-33 duration in seconds, 34-41 the same
  // as hh:mm:ss, 42-66 the outside number, 67-77 units, 78 the call type,
  // then account code, MSN, trunk and route, which this reader leaves.
  constexpr std::size_t kTyp = 77;
  if (r.size() <= kTyp || r[2] != '.' || r[5] != '.' || r[10] != ':' || r[13] != ':') return std::nullopt;
  auto pole = [&](std::size_t od, std::size_t dlzka) { return std::string(Orez(r.substr(od, dlzka))); };
  std::string sekundy = pole(28, 5);
  std::string hms = pole(33, 8);
  if ((!sekundy.empty() && !SamCislice(sekundy)) || (hms.size() != 8 || hms[2] != ':' || hms[5] != ':')) {
    return std::nullopt;
  }
  PoliaOpenScape p{
      pole(0, 8), pole(8, 8), pole(16, 3), pole(22, 6), pole(41, 25), pole(kTyp, 1), sekundy.empty() ? hms : sekundy,
      ""};
  return p;
}

void CitacSMDR::ZapisOpenScape(const PoliaOpenScape& p, std::string_view riadok, VysledokRiadku& v) {
  auto koniec = CitajCas(PoleCasu(poleSMDR::kDatum, p.datum) + " " + PoleCasu(poleSMDR::kCas, p.cas));
  if (!koniec) return;
  CitaniePoli polia;
  std::string klapka = polia.Text(poleSMDR::kKlapka, p.klapka);
  std::string cislo = polia.Text(poleSMDR::kCislo, p.cislo);
  std::string kodText = polia.Text(poleSMDR::kKod, p.kod);
  std::string linka = polia.Text(poleSMDR::kLinka, p.linka);
  std::int64_t hovor = polia.Sekundy(poleSMDR::kTrvanie, p.hovor);
  std::int64_t dlzka = polia.Spolu(hovor, polia.Sekundy(poleSMDR::kZvonenie, p.zvonenie));
  if (auto o = polia.Oznam(riadok)) {
    v.oznamy.push_back(std::move(*o));
    return;
  }
  if (klapka.empty() || cislo.empty()) return;
  KodOpenScape kod = openScapeKod(kodText);
  if (kod.informacny) {
    v.oznamy.push_back({"info:0",
                        "OpenScape: riadok s kodom 0 je informacny riadok o volajucom, nie hovor - nezapisuje sa. Na "
                        "ustredni sa da vypnut (vystup informacie o volajucom). Riadok: " +
                            UkazkaRiadku(riadok)});
    return;
  }
  Call c = Prazdny();
  c.Start = koniec->PridajSekundy(-dlzka);
  c.Ext = klapka;
  c.Duration = dlzka;
  c.BillSec = hovor;
  c.Trunk = linka;
  if (kod.znamy) {
    c.Direction = kod.smer;
  } else {
    c.Direction = classify(klapka, cislo, extMaxLen_).direction;
    v.oznamy.push_back(
        {"kod:" + kodText, fmt::format("OpenScape: pole 9 ma neznamu hodnotu {} (dokumentacia pozna 0-9 s posunmi "
                                       "20/30/40/50/70) - hovor je ulozeny so smerom odvodenym z cisel. Riadok: {}",
                                       Citat(kodText), UkazkaRiadku(riadok))});
  }
  if (c.Direction == kPrichadzajuci) {
    c.Src = cislo;
    c.Dst = klapka;
  } else {
    c.Src = klapka;
    c.Dst = cislo;
  }
  StavPodlaHovoru(c);
  c.UniqueID = fmt::format("openscape:{}:{}:{}:{}", c.Start.Unix(), klapka, cislo, hovor);
  if (kod.nadvazuje) NaviazSegment(segmenty_, cislo, riadok, c, v);
  segmenty_.zapamatajSegment(cislo, c, *koniec);
  v.hovor = std::move(c);
}

}  // namespace brevlin
