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

// The field names the pattern reader takes, in the order of skupiny_.
enum Pole { kDatum, kCas, kKlapka, kCislo, kTrvanie, kLinka, kSmer, kPoli };
constexpr const char* kMenaPoli[kPoli] = {"datum", "cas", "klapka", "cislo", "trvanie", "linka", "smer"};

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

CitacSMDR::CitacSMDR(const smdrProfil* profil, std::shared_ptr<const re2::RE2> vzor, std::string_view timeLayout,
                     int extMaxLen)
    : vzor_(std::move(vzor)),
      skupiny_(kPoli, -1),
      cas_(timeLayout),
      nahradnyCas_("02/01/2006 15:04:05"),
      extMaxLen_(extMaxLen) {
  if (profil != nullptr) {
    csv_ = profil->CSV;
    openscape_ = profil->OpenScape;
  }
  if (vzor_) {
    pocetSkupin_ = vzor_->NumberOfCapturingGroups();
    const auto& mena = vzor_->NamedCapturingGroups();
    for (int p = 0; p < kPoli; ++p) {
      if (auto it = mena.find(kMenaPoli[p]); it != mena.end()) skupiny_[p] = it->second;
    }
  }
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
  if (!vzor_) return std::nullopt;
  std::vector<re2::StringPiece> zhody(static_cast<std::size_t>(pocetSkupin_) + 1);
  if (!vzor_->Match(re2::StringPiece(riadok.data(), riadok.size()), 0, riadok.size(), re2::RE2::UNANCHORED,
                    zhody.data(), static_cast<int>(zhody.size()))) {
    return std::nullopt;
  }
  auto pole = [&](Pole p) -> std::string {
    int i = skupiny_[p];
    if (i < 0 || zhody[static_cast<std::size_t>(i)].data() == nullptr) return {};
    const auto& z = zhody[static_cast<std::size_t>(i)];
    return std::string(Orez(std::string_view(z.data(), z.size())));
  };
  auto start = cas_.Citaj(pole(kDatum) + " " + pole(kCas));
  if (!start) return std::nullopt;
  Call c = Prazdny();
  c.Start = *start;
  std::string klapka = pole(kKlapka);
  std::string cislo = pole(kCislo);
  c.Src = klapka;
  c.Dst = cislo;
  c.Trunk = pole(kLinka);
  c.Duration = c.BillSec = trvanieNaSekundy(pole(kTrvanie));
  std::string smer = MaleAscii(pole(kSmer));
  if (smer == "i" || smer == "in" || smer == "prichadzajuci") {
    c.Direction = kPrichadzajuci;
    c.Ext = klapka;
    // The caller of an incoming call is the outside party, as every other
    // reader writes it, so that masking and the help-line test see it.
    c.Src = cislo;
    c.Dst = klapka;
  } else if (smer == "o" || smer == "out" || smer == "odchadzajuci") {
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

std::optional<Call> CitacSMDR::rozoberCSV(std::string_view riadok) const {
  if (!csv_) return std::nullopt;
  const smdrCSV& m = *csv_;
  std::vector<std::string> polia = rozdelMimoUvodzoviek(riadok);
  for (auto& p : polia) p = std::string(BezUvodzoviek(Orez(p)));
  std::string casText = Stlpec(polia, m.Cas);
  auto start = cas_.Citaj(casText);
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
  std::string smer = MaleAscii(Stlpec(polia, m.Smer));
  if (smer == "i" || smer == "in" || smer == "inbound") {
    c.Direction = kPrichadzajuci;
    c.Ext = c.Dst;
  } else if (smer == "o" || smer == "out" || smer == "outbound") {
    c.Direction = kOdchadzajuci;
    c.Ext = c.Src;
  } else {
    Smer s = classify(c.Src, c.Dst, extMaxLen_);
    c.Direction = s.direction;
    c.Ext = s.ext;
  }
  if (Stlpec(polia, m.Interny) == "1") {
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

VysledokRiadku CitacSMDR::rozoberOpenScape(std::string_view riadok) {
  VysledokRiadku v;
  // Counted before splitting, so that a long line of bars costs no pieces.
  std::size_t pocet = static_cast<std::size_t>(std::count(riadok.begin(), riadok.end(), '|')) + 1;
  std::vector<std::string> kusy;
  if (pocet == 10) kusy = Rozdel(riadok, '|');
  if (pocet != 10 || !Orez(kusy[9]).empty()) {
    if (pocet > 1) {
      v.oznamy.push_back({fmt::format("polia:{}", pocet),
                          fmt::format("OpenScape: riadok ma {} poli namiesto 10 - ustredna ma zrejme inak prepnute "
                                      "vystupne formaty (Compressed Output, Output MSN). Riadok je v surovom logu: {}",
                                      pocet, UkazkaRiadku(riadok))});
    }
    return v;
  }
  for (auto& k : kusy) k = std::string(Orez(k));
  const std::string& klapka = kusy[3];
  const std::string& cislo = kusy[6];
  if (klapka.empty() || cislo.empty()) return v;
  KodOpenScape kod = openScapeKod(kusy[8]);
  if (kod.informacny) {
    v.oznamy.push_back({"info:0",
                        "OpenScape: riadok s kodom 0 je informacny riadok o volajucom, nie hovor - nezapisuje sa. Na "
                        "ustredni sa da vypnut (vystup informacie o volajucom). Riadok: " +
                            UkazkaRiadku(riadok)});
    return v;
  }
  auto koniec = cas_.Citaj(kusy[0] + " " + kusy[1]);
  if (!koniec) return v;
  std::int64_t hovor = trvanieNaSekundy(kusy[5]);
  std::int64_t zvonenie = trvanieNaSekundy(kusy[4]);
  Call c = Prazdny();
  // A length no call can have (stored as 0 by the import) does not move the start.
  c.Start = koniec->PridajSekundy(hovor + zvonenie > kNajdlhsieTrvanie ? 0 : -(hovor + zvonenie));
  c.Ext = klapka;
  c.Duration = hovor + zvonenie;
  c.BillSec = hovor;
  c.Trunk = kusy[2];
  if (kod.znamy) {
    c.Direction = kod.smer;
  } else {
    c.Direction = classify(klapka, cislo, extMaxLen_).direction;
    v.oznamy.push_back({"kod:" + kusy[8].substr(0, kDlzkaKluca),
                        fmt::format("OpenScape: pole 9 ma neznamu hodnotu {} (dokumentacia pozna 0-9 s posunmi "
                                    "20/30/40/50/70) - hovor je ulozeny so smerom odvodenym z cisel. Riadok: {}",
                                    UkazkaRiadku(Citat(kusy[8])), UkazkaRiadku(riadok))});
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
  return v;
}

}  // namespace brevlin
