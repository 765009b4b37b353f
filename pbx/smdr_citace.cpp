#include "pbx/smdr_citace.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/retazce.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

constexpr std::size_t kUkazka = 200;
constexpr std::size_t kDlzkaKluca = 64;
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

std::string Stlpec(const std::vector<std::string>& polia, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= polia.size()) return {};
  return polia[static_cast<std::size_t>(i)];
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
    unsigned char c = static_cast<unsigned char>(riadok[i]);
    if (c < 0x20 || c == 0x7F) {
      o += fmt::format("\\x{:02x}", c);
    } else {
      o += static_cast<char>(c);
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
                     const std::vector<std::string>& layouty, int extMaxLen)
    : nahradnyCas_("02/01/2006 15:04:05"), extMaxLen_(extMaxLen) {
  if (profil != nullptr) {
    csv_ = profil->CSV;
    openscape_ = profil->OpenScape;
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
  VysledokRiadku v;
  v.hovor = csv_ ? rozoberCSV(riadok) : rozoberVzor(riadok);
  return v;
}

std::optional<Call> CitacSMDR::rozoberVzor(std::string_view riadok) const {
  for (const auto& v : vzory_) {
    if (auto c = rozoberVzor(v, riadok)) return c;
  }
  return std::nullopt;
}

std::optional<Call> CitacSMDR::rozoberVzor(const Vzor& v, std::string_view riadok) const {
  std::vector<re2::StringPiece> zhody(static_cast<std::size_t>(v.pocetSkupin) + 1);
  if (!v.re->Match(re2::StringPiece(riadok.data(), riadok.size()), 0, riadok.size(), re2::RE2::UNANCHORED, zhody.data(),
                   static_cast<int>(zhody.size()))) {
    return std::nullopt;
  }
  auto pole = [&](Pole p) -> std::string {
    int i = v.skupiny[p];
    if (i < 0 || zhody[static_cast<std::size_t>(i)].data() == nullptr) return {};
    const auto& z = zhody[static_cast<std::size_t>(i)];
    return std::string(Orez(std::string_view(z.data(), z.size())));
  };
  auto start = CitajCas(pole(kDatum) + " " + pole(kCas));
  if (!start) return std::nullopt;
  Call c = Prazdny();
  c.Start = *start;
  std::string klapka = pole(kKlapka);
  std::string cislo = pole(kCislo);
  c.Src = klapka;
  c.Dst = cislo;
  c.Trunk = pole(kLinka);
  // The ring time, where a layout gives it, counts in the whole length only.
  c.BillSec = trvanieNaSekundy(pole(kTrvanie));
  // Unsigned: an own pattern's absurd times wrap instead of overflowing.
  c.Duration = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.BillSec) +
                                         static_cast<std::uint64_t>(trvanieNaSekundy(pole(kZvonenie))));
  // Arrows as some PBXs print them: "<--" a call coming in, "-->" one going out.
  std::string smer = MaleAscii(pole(kSmer));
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

std::optional<Call> CitacSMDR::rozoberCSV(std::string_view riadok) {
  if (!csv_) return std::nullopt;
  const smdrCSV& m = *csv_;
  std::vector<std::string> polia = rozdelMimoUvodzoviek(riadok);
  for (auto& p : polia) p = std::string(BezUvodzoviek(Orez(p)));
  std::string casText = Stlpec(polia, m.Cas);
  auto start = CitajCas(casText);
  if (!start) start = nahradnyCas_.Citaj(casText);
  if (!start) return std::nullopt;
  Call c = Prazdny();
  c.Start = *start;
  std::int64_t hovor = trvanieNaSekundy(Stlpec(polia, m.Trvanie));
  std::int64_t zvonenie = trvanieNaSekundy(Stlpec(polia, m.Zvonenie));
  c.Src = cisloZPopisu(Stlpec(polia, m.Volajuci));
  c.Dst = cisloZPopisu(Stlpec(polia, m.Volane));
  c.Duration = hovor + zvonenie;
  c.BillSec = hovor;
  c.Trunk = Stlpec(polia, m.Linka);
  // The records of one call share its ID and its start.
  if (std::string id = Stlpec(polia, m.HovorID); !id.empty() && id.size() <= kDlzkaKluca) {
    c.LinkedID = fmt::format("smdr:{}:{}", c.Start.Unix(), id);
  }
  std::string smer = MaleAscii(Stlpec(polia, m.Smer));
  if (smer == "i" || smer == "in" || smer == "inbound") {
    c.Direction = kPrichadzajuci;
    c.Ext = KlapkaPrichadzajuceho(polia, c);
  } else if (smer == "o" || smer == "out" || smer == "outbound") {
    c.Direction = kOdchadzajuci;
    c.Ext = c.Src;
  } else {
    Smer s = classify(c.Src, c.Dst, extMaxLen_);
    c.Direction = s.direction;
    c.Ext = s.ext;
  }
  // Avaya's own example prints the internal flag as "I".
  if (std::string interny = Stlpec(polia, m.Interny); interny == "1" || interny == "I") {
    c.Direction = kInterny;
    c.Ext = c.Src;
  }
  if (c.Trunk.empty() && c.Direction != kInterny) {
    // The devices first; a model that writes its line names beside them
    // ("T9001" then "Line 1.2") gets them from there.
    for (int i : {m.Zariadenie, m.Zariadenie2, m.NazovZariadenia, m.NazovZariadenia2}) {
      std::string z = Stlpec(polia, i);
      if (z.size() >= 4 && RovnakeBezVelkosti(std::string_view(z).substr(0, 4), "line")) {
        c.Trunk = z;
        break;
      }
    }
  }
  StavPodlaHovoru(c);
  c.UniqueID = fmt::format("smdr:{}:{}:{}:{}", c.Start.Unix(), c.Ext, c.Dst, hovor);
  return c;
}

std::string CitacSMDR::KlapkaPrichadzajuceho(const std::vector<std::string>& polia, const Call& c) {
  const smdrCSV& m = *csv_;
  // The called number may be a hunt group's: the extension is the party
  // device "E" and its number; a record without one (the call went on to
  // voicemail) belongs to the extension that took the call before.
  std::string ext;
  for (int i : {m.Zariadenie, m.Zariadenie2}) {
    std::string z = Stlpec(polia, i);
    if (z.size() > 1 && z[0] == 'E' && isExtension(std::string_view(z).substr(1), extMaxLen_)) {
      ext = z.substr(1);
      break;
    }
  }
  if (!c.LinkedID.empty()) {
    auto it = pokracovania_.find(c.LinkedID);
    if (ext.empty() && it != pokracovania_.end()) ext = it->second;
    if (Stlpec(polia, m.Pokracovanie) == "1") {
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
  std::vector<std::string> kusy;
  if (pocet == 10) kusy = Rozdel(riadok, '|');
  if (pocet != 10 || !Orez(kusy[9]).empty()) {
    v.oznamy.push_back({fmt::format("polia:{}", pocet),
                        fmt::format("OpenScape: riadok ma {} poli namiesto 10 - ustredna ma zrejme inak prepnute "
                                    "vystupne formaty (Compressed Output, Output MSN). Riadok je v surovom logu: {}",
                                    pocet, UkazkaRiadku(riadok))});
    return v;
  }
  for (auto& k : kusy) k = std::string(Orez(k));
  PoliaOpenScape p{
      kusy[0], kusy[1], kusy[2], kusy[3], kusy[6], kusy[8], trvanieNaSekundy(kusy[5]), trvanieNaSekundy(kusy[4])};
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
  PoliaOpenScape p{pole(0, 8),
                   pole(8, 8),
                   pole(16, 3),
                   pole(22, 6),
                   pole(41, 25),
                   pole(kTyp, 1),
                   trvanieNaSekundy(sekundy.empty() ? hms : sekundy),
                   0};
  return p;
}

void CitacSMDR::ZapisOpenScape(const PoliaOpenScape& p, std::string_view riadok, VysledokRiadku& v) {
  const std::string& klapka = p.klapka;
  const std::string& cislo = p.cislo;
  if (klapka.empty() || cislo.empty()) return;
  KodOpenScape kod = openScapeKod(p.kod);
  if (kod.informacny) {
    v.oznamy.push_back({"info:0",
                        "OpenScape: riadok s kodom 0 je informacny riadok o volajucom, nie hovor - nezapisuje sa. Na "
                        "ustredni sa da vypnut (vystup informacie o volajucom). Riadok: " +
                            UkazkaRiadku(riadok)});
    return;
  }
  auto koniec = CitajCas(p.datum + " " + p.cas);
  if (!koniec) return;
  std::int64_t hovor = p.hovor;
  std::int64_t zvonenie = p.zvonenie;
  Call c = Prazdny();
  // A length no call can have (stored as 0 by the import) does not move the start.
  c.Start = koniec->PridajSekundy(hovor + zvonenie > kNajdlhsieTrvanie ? 0 : -(hovor + zvonenie));
  c.Ext = klapka;
  c.Duration = hovor + zvonenie;
  c.BillSec = hovor;
  c.Trunk = p.linka;
  if (kod.znamy) {
    c.Direction = kod.smer;
  } else {
    c.Direction = classify(klapka, cislo, extMaxLen_).direction;
    v.oznamy.push_back({"kod:" + p.kod.substr(0, kDlzkaKluca),
                        fmt::format("OpenScape: pole 9 ma neznamu hodnotu {} (dokumentacia pozna 0-9 s posunmi "
                                    "20/30/40/50/70) - hovor je ulozeny so smerom odvodenym z cisel. Riadok: {}",
                                    UkazkaRiadku(Citat(p.kod)), UkazkaRiadku(riadok))});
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
  if (kod.nadvazuje) {
    auto n = segmenty_.naviaz(cislo, c.Start);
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
  segmenty_.zapamatajSegment(cislo, c, *koniec);
  v.hovor = std::move(c);
}

}  // namespace brevlin
