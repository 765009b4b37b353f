#include "pbx/freepbx.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "base/retazce.h"
#include "pbx/prenos/mysql_klient.h"
#include "pbx/zaznamy.h"
namespace brevlin {

namespace {

bool HexCislica(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Pooled connections are replaced after this much life, so that a server
// restart or a changed network path never leaves us on a stale connection.
constexpr auto kZivotnostSpojenia = std::chrono::minutes(3);

bool RovnakyDatum(const Datum& a, const Datum& b) {
  return a.rok == b.rok && a.mesiac == b.mesiac && a.den == b.den && a.hodina == b.hodina && a.minuta == b.minuta &&
         a.sekunda == b.sekunda;
}

}  // namespace

Cas CasZaznamu(const Datum& calldate, std::string_view uniqueid) {
  Cas c = Cas::ZLokalnehoDatumu(calldate);
  // An Asterisk with a system name puts it and a dash before the time
  // ("pbx1-1792893900.13"); the name may hold dashes and dots of its own.
  if (auto pomlcka = uniqueid.rfind('-'); pomlcka != std::string_view::npos) uniqueid.remove_prefix(pomlcka + 1);
  auto bodka = uniqueid.find('.');
  if (bodka == std::string_view::npos || bodka == 0 || !SamCislice(uniqueid.substr(0, bodka)) || bodka > 12) return c;
  std::int64_t vznik = 0;
  for (char ch : uniqueid.substr(0, bodka)) vznik = vznik * 10 + (ch - '0');
  auto vzdialenost = [&](const Cas& k) { return k.Unix() > vznik ? k.Unix() - vznik : vznik - k.Unix(); };
  // The other reading lies an hour from this one, so it cannot be nearer
  // than half an hour away: an id made within that of this reading (every
  // record but one of the repeated autumn hour read the wrong way) decides
  // without looking at the other.
  if (vzdialenost(c) < 1800) return c;
  Cas najblizsi = c;
  // The other reading of the same wall-clock time lies an hour away.
  for (std::int64_t posun : {-3600, 3600}) {
    Cas k = c.PridajSekundy(posun);
    if (RovnakyDatum(k.Rozloz(), calldate) && vzdialenost(k) < vzdialenost(najblizsi)) najblizsi = k;
  }
  return najblizsi;
}

std::string trunkFromChannel(std::string_view ch) {
  if (ch.empty() || ZacinaNa(ch, "Local/")) return "";
  if (auto k = ch.find('/'); k != std::string_view::npos) ch.remove_prefix(k + 1);
  if (auto k = ch.find(';'); k != std::string_view::npos) ch = ch.substr(0, k);
  if (auto k = ch.rfind('-'); k != std::string_view::npos && k > 0 && k + 1 < ch.size()) {
    std::string_view pripona = ch.substr(k + 1);
    if (std::all_of(pripona.begin(), pripona.end(), HexCislica)) ch = ch.substr(0, k);
  }
  return std::string(ch);
}

std::string extFromChannel(std::string_view ch, int extMaxLen) {
  std::string t = trunkFromChannel(ch);
  return isExtension(t, extMaxLen) ? t : std::string();
}

RozborCDR rozborCDR(std::string_view src, std::string_view dst, std::string_view channel, std::string_view dstchannel,
                    int extMaxLen) {
  Smer s = classify(src, dst, extMaxLen);
  RozborCDR r{s.direction, s.ext, ""};
  if (r.direction == kOdchadzajuci) {
    r.trunk = trunkFromChannel(dstchannel);
  } else if (r.direction == kPrichadzajuci) {
    std::string odkial = extFromChannel(channel, extMaxLen);
    std::string kam = trunkFromChannel(dstchannel);
    if (!odkial.empty() && !kam.empty() && !isExtension(kam, extMaxLen)) {
      // An extension's own device dialled out through a trunk; the source
      // number is the caller ID the trunk sends, not the extension.
      r = {std::string(kOdchadzajuci), odkial, kam};
    } else {
      r.trunk = trunkFromChannel(channel);
      if (std::string e = extFromChannel(dstchannel, extMaxLen); !e.empty()) r.ext = e;
    }
  } else {
    std::string kam = trunkFromChannel(dstchannel);
    if (!kam.empty() && !isExtension(kam, extMaxLen)) r = {std::string(kOdchadzajuci), std::string(src), kam};
  }
  return r;
}

Call HovorZCDR(const RiadokCDR& r, int extMaxLen) {
  Call c;
  c.Start = r.calldate;
  c.Src = r.src;
  c.Dst = r.dst;
  c.Duration = r.duration;
  c.BillSec = r.billsec;
  c.Status = r.disposition;
  // The legs that a queue rings share one uniqueid and often their billed
  // seconds too; the record's own sequence number keeps them apart.
  c.UniqueID = fmt::format("fpbx:{}:{}:{}", r.uniqueid, r.calldate.Unix(), r.billsec);
  if (r.sequence) c.UniqueID += fmt::format(":{}", *r.sequence);
  if (!r.linkedid.empty()) c.LinkedID = "fpbx:" + r.linkedid;
  RozborCDR a = rozborCDR(r.src, r.dst, r.channel, r.dstchannel, extMaxLen);
  c.Direction = std::move(a.direction);
  c.Ext = std::move(a.ext);
  c.Trunk = std::move(a.trunk);
  return c;
}

namespace {

// A connection with what was learnt of its `cdr` table.
struct SpojenieCDR : SpojenieMySQL {
  bool stlpceZname = false;
  bool maLinkedid = true;
  bool maSequence = false;
};

}  // namespace

struct FreePBXCollector::Stav {
  KlientMySQL klient;
  int extMaxLen = 4;
  int najviacRiadkov = kNajviacRiadkovCDR;
  int davka = kDavkaCDR;

  std::mutex mu;  // one user of the connection at a time
  std::unique_ptr<SpojenieCDR> spojenie;
  std::atomic<bool> orezany{false};

  // Which of the columns that not every installation has are there. The
  // base schema of older FreePBX versions has no linkedid and no sequence.
  Hotovo ZistiStlpce(SpojenieCDR& s) const {
    auto zaciatok = std::chrono::steady_clock::now();
    const char* dotaz =
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'cdr'";
    if (mysql_query(s.m, dotaz) != 0) {
      return Zlyhanie(klient.ChybaKlienta(mysql_errno(s.m), mysql_error(s.m),
                                          std::chrono::steady_clock::now() - zaciatok, klient.limity.citanie));
    }
    MYSQL_RES* r = mysql_store_result(s.m);
    if (r == nullptr) {
      return Zlyhanie(klient.ChybaKlienta(mysql_errno(s.m), mysql_error(s.m),
                                          std::chrono::steady_clock::now() - zaciatok, klient.limity.citanie));
    }
    bool calldate = false, linkedid = false, sequence = false;
    while (MYSQL_ROW riadok = mysql_fetch_row(r)) {
      if (riadok[0] == nullptr) continue;
      std::string meno = MaleAscii(riadok[0]);
      calldate = calldate || meno == "calldate";
      linkedid = linkedid || meno == "linkedid";
      sequence = sequence || meno == "sequence";
    }
    mysql_free_result(r);
    // Without the table the query itself reports what is wrong.
    if (calldate) {
      s.maLinkedid = linkedid;
      s.maSequence = sequence;
      s.stlpceZname = true;
    }
    return {};
  }

  // Reads the records after `since` and hands them over in batches of
  // `davka`; gives how many it read.
  Vysledok<std::size_t> Citaj(SpojenieCDR& s, const Cas& since, const PrijemDavky& prijmi) const;
  // The newest rows after `since` first, at most `najviacRiadkov` of them.
  Vysledok<std::size_t> CitajNajnovsie(SpojenieCDR& s, const Cas& since, const PrijemDavky& prijmi) const;
};

namespace {

// The first batch of a fetch is small, so that storing starts soon after the
// first rows arrive.
constexpr std::size_t kPrvaDavka = 1000;

// One column of the read: its SELECT expression, how it is bound and where
// its value goes in the row. A column that older schemas lack has a stand-in
// expression and leaves the row's default.
struct StlpecCDR {
  const char* meno;  // as errors name it
  DruhStlpca druh;
  const char* vyraz;                // in the SELECT
  bool SpojenieCDR::*ma = nullptr;  // whether the connection's table has it; null: always
  const char* nahrada = nullptr;    // the expression when it has not
  std::string RiadokCDR::*text = nullptr;
  std::int64_t RiadokCDR::*cislo = nullptr;
  std::optional<std::int64_t> RiadokCDR::*volitelne = nullptr;
};

constexpr StlpecCDR kStlpceCDR[] = {
    {"calldate", DruhStlpca::Datum, "calldate"},
    {"src", DruhStlpca::Text, "src", nullptr, nullptr, &RiadokCDR::src},
    {"dst", DruhStlpca::Text, "dst", nullptr, nullptr, &RiadokCDR::dst},
    {"duration", DruhStlpca::Cislo, "duration", nullptr, nullptr, nullptr, &RiadokCDR::duration},
    {"billsec", DruhStlpca::Cislo, "billsec", nullptr, nullptr, nullptr, &RiadokCDR::billsec},
    {"disposition", DruhStlpca::Text, "disposition", nullptr, nullptr, &RiadokCDR::disposition},
    {"uniqueid", DruhStlpca::Text, "uniqueid", nullptr, nullptr, &RiadokCDR::uniqueid},
    {"channel", DruhStlpca::Text, "IFNULL(channel, '')", nullptr, nullptr, &RiadokCDR::channel},
    {"dstchannel", DruhStlpca::Text, "IFNULL(dstchannel, '')", nullptr, nullptr, &RiadokCDR::dstchannel},
    {"linkedid", DruhStlpca::Text, "IFNULL(linkedid, '')", &SpojenieCDR::maLinkedid, "''", &RiadokCDR::linkedid},
    {"sequence", DruhStlpca::Cislo, "IFNULL(sequence, 0)", &SpojenieCDR::maSequence, "0", nullptr, nullptr,
     &RiadokCDR::sequence},
};
constexpr std::size_t kPocetStlpcov = std::size(kStlpceCDR);
constexpr std::size_t kStlpecDatumu = 0;
static_assert(kStlpceCDR[kStlpecDatumu].druh == DruhStlpca::Datum);

bool MaStlpec(const StlpecCDR& c, const SpojenieCDR& s) { return c.ma == nullptr || s.*(c.ma); }

// The SELECT list of a read, with stand-ins for the columns the table lacks.
std::string VyrazyCDR(const SpojenieCDR& s) {
  std::string vyrazy;
  for (const StlpecCDR& c : kStlpceCDR) {
    if (!vyrazy.empty()) vyrazy += ", ";
    vyrazy += MaStlpec(c, s) ? c.vyraz : c.nahrada;
  }
  return vyrazy;
}

// What orders the records of one calldate.
const char* PoradieVSekunde(const SpojenieCDR& s) { return s.maSequence ? "sequence" : "uniqueid"; }

// The rows after one calldate as its index holds them: the server reads them
// as they lie and sorts nothing, however long the history after them is;
// the rows of each second are put in order here.
std::string DotazPoIndexe(const SpojenieCDR& s, int najviacRiadkov) {
  return fmt::format("SELECT {} FROM cdr WHERE calldate > ? ORDER BY calldate LIMIT {}", VyrazyCDR(s), najviacRiadkov);
}

// The first `k` rows of one calldate in the server's order.
std::string DotazSekundy(const SpojenieCDR& s, std::size_t k) {
  return fmt::format("SELECT {} FROM cdr WHERE calldate = ? ORDER BY {} LIMIT {}", VyrazyCDR(s), PoradieVSekunde(s), k);
}

// The newest rows after one calldate first.
std::string DotazOdKonca(const SpojenieCDR& s, int najviacRiadkov) {
  return fmt::format("SELECT {} FROM cdr WHERE calldate > ? ORDER BY calldate DESC, {} DESC LIMIT {}", VyrazyCDR(s),
                     PoradieVSekunde(s), najviacRiadkov);
}

Chyba ChybaNull(const StlpecCDR& c) {
  return Chyba(fmt::format("riadok tabulky cdr sa neda precitat: stlpec {} je NULL", c.meno));
}

// One fetched column into the row: a text longer than its buffer is read
// again whole.
Hotovo PrevezmiStlpec(MYSQL_STMT* st, std::size_t i, const VystupStlpca& v, const SpojenieCDR& s, RiadokCDR& r,
                      const PrikazyMySQL& prikazy) {
  const StlpecCDR& c = kStlpceCDR[i];
  if (v.null) return Zlyhanie(ChybaNull(c));
  bool uloz = MaStlpec(c, s);
  switch (c.druh) {
    case DruhStlpca::Datum: break;
    case DruhStlpca::Cislo:
      if (v.chyba) return Zlyhanie("riadok tabulky cdr sa neda precitat: stlpec {} nie je cele cislo", c.meno);
      if (uloz && c.cislo != nullptr) r.*(c.cislo) = v.cislo;
      if (uloz && c.volitelne != nullptr) r.*(c.volitelne) = v.cislo;
      break;
    case DruhStlpca::Text: {
      auto hodnota = TextStlpca(st, i, v, prikazy);
      if (!hodnota) return Zlyhanie(hodnota.error());
      if (uloz) r.*(c.text) = std::move(*hodnota);
      break;
    }
  }
  return {};
}

// The fetched row. Texts first, then the date, then the numbers: a row with
// several faults reports the first in this order.
Vysledok<RiadokCDR> RiadokZVystupu(MYSQL_STMT* st, VystupStlpca (&vystup)[kPocetStlpcov], const SpojenieCDR& s,
                                   const PrikazyMySQL& prikazy) {
  RiadokCDR r;
  for (DruhStlpca druh : {DruhStlpca::Text, DruhStlpca::Datum, DruhStlpca::Cislo}) {
    for (std::size_t i = 0; i < kPocetStlpcov; ++i) {
      if (kStlpceCDR[i].druh != druh) continue;
      if (auto h = PrevezmiStlpec(st, i, vystup[i], s, r, prikazy); !h) return Zlyhanie(h.error());
    }
  }
  // The zero date (and a date with a zero part) has no moment in time; the
  // moment's zone may come from the uniqueid.
  const MYSQL_TIME& d = vystup[kStlpecDatumu].datum;
  if (d.year != 0 && d.month != 0 && d.day != 0) {
    r.calldate = CasZaznamu({static_cast<int>(d.year), static_cast<int>(d.month), static_cast<int>(d.day),
                             static_cast<int>(d.hour), static_cast<int>(d.minute), static_cast<int>(d.second)},
                            r.uniqueid);
  }
  return r;
}

// One prepared query whose rows, read as the server sends them, go to
// `naRiadok` with their calldate as read; gives how many rows were read.
template <class F>
Vysledok<std::size_t> CitajRiadky(const PrikazyMySQL& prikazy, const std::string& dotaz, MYSQL_BIND* parametre,
                                  const SpojenieCDR& s, F&& naRiadok) {
  auto prikaz = prikazy.Novy(dotaz, parametre);
  if (!prikaz) return Zlyhanie(prikaz.error());
  MYSQL_STMT* st = *prikaz;
  ZatvorPrikaz zatvor{st};

  MYSQL_BIND vazby[kPocetStlpcov] = {};
  VystupStlpca vystup[kPocetStlpcov];
  for (std::size_t i = 0; i < kPocetStlpcov; ++i) ViazStlpec(kStlpceCDR[i].druh, vystup[i], vazby[i]);
  if (mysql_stmt_bind_result(st, vazby) != 0) return Zlyhanie(prikazy(st));
  std::size_t precitanych = 0;
  for (;;) {
    int rc = mysql_stmt_fetch(st);
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) return Zlyhanie(prikazy(st));
    auto r = RiadokZVystupu(st, vystup, s, prikazy);
    if (!r) return Zlyhanie(r.error());
    ++precitanych;
    if (auto h = naRiadok(std::move(*r), vystup[kStlpecDatumu].datum); !h) return Zlyhanie(h.error());
  }
  return precitanych;
}

bool RovnakyCasMySQL(const MYSQL_TIME& a, const MYSQL_TIME& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.second_part == b.second_part;
}

// The uniqueids of one second as the server's collation orders them: case
// does not count.
bool PredUniqueid(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// The calls of a fetch handed over in batches. A batch ends only where a
// calldate does, and the rows of one calldate, which the index gives in the
// order they were written, are put in the order of their sequence number
// (their uniqueid on a table without it) first, as the server would sort
// them. Rows that the server sent sorted are handed over as they came.
class DavkyPoSekundach {
public:
  DavkyPoSekundach(const PrijemDavky& prijmi, int davka, int extMaxLen, bool zoradit, bool podlaSekvencie)
      : prijmi_(prijmi),
        plna_(static_cast<std::size_t>(std::max(1, davka))),
        naDavku_(std::min(plna_, kPrvaDavka)),
        extMaxLen_(extMaxLen),
        zoradit_(zoradit),
        podlaSekvencie_(podlaSekvencie) {
    hovory_.reserve(naDavku_);
  }

  Hotovo Pridaj(RiadokCDR&& r, const MYSQL_TIME& datum) {
    if (!otvorena_ || !RovnakyCasMySQL(datum, datum_)) {
      Zorad();
      if (hovory_.size() >= naDavku_) {
        if (auto h = Odovzdaj(); !h) return h;
      }
      otvorena_ = true;
      datum_ = datum;
      zaciatok_ = hovory_.size();
      kluce_.clear();
    }
    if (zoradit_) kluce_.push_back({r.sequence.value_or(0), podlaSekvencie_ ? std::string() : r.uniqueid});
    hovory_.push_back(HovorZCDR(r, extMaxLen_));
    return {};
  }

  // The calldate of the last rows and how many of them there are.
  const MYSQL_TIME& DatumPoslednych() const { return datum_; }
  std::size_t Poslednych() const { return otvorena_ ? hovory_.size() - zaciatok_ : 0; }
  // The last calldate's rows go, to be read again.
  void ZahodPosledne() {
    hovory_.resize(zaciatok_);
    kluce_.clear();
  }

  // The rest is handed over.
  Hotovo Dokonci() {
    Zorad();
    return hovory_.empty() ? Hotovo{} : Odovzdaj();
  }

private:
  struct Kluc {
    std::int64_t sequence = 0;
    std::string uniqueid;
  };

  Hotovo Odovzdaj() {
    Hotovo h = prijmi_(std::move(hovory_));
    naDavku_ = plna_;
    hovory_ = {};
    hovory_.reserve(naDavku_);
    return h;
  }

  // The open calldate's rows into their order; stable, so that equal keys
  // keep the index's order.
  void Zorad() {
    if (!zoradit_ || kluce_.size() < 2) return;
    auto pred = [&](const Kluc& a, const Kluc& b) {
      return podlaSekvencie_ ? a.sequence < b.sequence : PredUniqueid(a.uniqueid, b.uniqueid);
    };
    if (std::is_sorted(kluce_.begin(), kluce_.end(), pred)) return;
    std::vector<std::size_t> poradie(kluce_.size());
    for (std::size_t i = 0; i < poradie.size(); ++i) poradie[i] = i;
    std::stable_sort(poradie.begin(), poradie.end(),
                     [&](std::size_t a, std::size_t b) { return pred(kluce_[a], kluce_[b]); });
    std::vector<Call> zoradene;
    zoradene.reserve(poradie.size());
    for (std::size_t i : poradie) zoradene.push_back(std::move(hovory_[zaciatok_ + i]));
    std::move(zoradene.begin(), zoradene.end(), hovory_.begin() + static_cast<std::ptrdiff_t>(zaciatok_));
    kluce_.clear();
  }

  const PrijemDavky& prijmi_;
  const std::size_t plna_;
  std::size_t naDavku_;
  const int extMaxLen_;
  const bool zoradit_;
  const bool podlaSekvencie_;
  std::vector<Call> hovory_;
  std::vector<Kluc> kluce_;   // of the open calldate's rows, while they are not sorted
  std::size_t zaciatok_ = 0;  // where the open calldate's rows begin
  MYSQL_TIME datum_{};
  bool otvorena_ = false;
};

}  // namespace

Vysledok<std::size_t> FreePBXCollector::Stav::Citaj(SpojenieCDR& s, const Cas& since, const PrijemDavky& prijmi) const {
  const PrikazyMySQL prikazy(klient, s);
  MYSQL_TIME od = CasMySQL(since);
  MYSQL_BIND parameter[1] = {CasovyParameter(od)};
  DavkyPoSekundach davky(prijmi, davka, extMaxLen, true, s.maSequence);
  auto pridaj = [&](RiadokCDR&& r, const MYSQL_TIME& d) { return davky.Pridaj(std::move(r), d); };
  auto precitanych = CitajRiadky(prikazy, DotazPoIndexe(s, najviacRiadkov), parameter, s, pridaj);
  if (!precitanych) return Zlyhanie(precitanych.error());
  // A fetch cut at its row limit may end inside a second: of it, the rows
  // that come first in the server's order are kept, the rest is left to the
  // next fetch, as in a fetch the server sorts whole.
  if (const std::size_t k = davky.Poslednych(); *precitanych >= static_cast<std::size_t>(najviacRiadkov) && k > 0) {
    MYSQL_TIME datum = davky.DatumPoslednych();
    davky.ZahodPosledne();
    MYSQL_BIND sekunda[1] = {CasovyParameter(datum)};
    if (auto r = CitajRiadky(prikazy, DotazSekundy(s, k), sekunda, s, pridaj); !r) return Zlyhanie(r.error());
  }
  if (auto h = davky.Dokonci(); !h) return Zlyhanie(h.error());
  return *precitanych;
}

Vysledok<std::size_t> FreePBXCollector::Stav::CitajNajnovsie(SpojenieCDR& s, const Cas& since,
                                                             const PrijemDavky& prijmi) const {
  const PrikazyMySQL prikazy(klient, s);
  MYSQL_TIME od = CasMySQL(since);
  MYSQL_BIND parameter[1] = {CasovyParameter(od)};
  // Read backwards on the index of calldate, the newest rows come at once
  // however long the history behind them is.
  DavkyPoSekundach davky(prijmi, davka, extMaxLen, false, s.maSequence);
  auto precitanych = CitajRiadky(prikazy, DotazOdKonca(s, najviacRiadkov), parameter, s,
                                 [&](RiadokCDR&& r, const MYSQL_TIME& d) { return davky.Pridaj(std::move(r), d); });
  if (!precitanych) return Zlyhanie(precitanych.error());
  if (auto h = davky.Dokonci(); !h) return Zlyhanie(h.error());
  return *precitanych;
}

FreePBXCollector::FreePBXCollector(std::unique_ptr<Stav> s) : s_(std::move(s)) {}
FreePBXCollector::~FreePBXCollector() = default;

std::string FreePBXCollector::Name() const { return "FreePBX / Asterisk (MySQL)"; }

Hotovo FreePBXCollector::Close() {
  std::lock_guard z(s_->mu);
  s_->spojenie.reset();
  return {};
}

bool FreePBXCollector::PoslednyOrezany() const { return s_->orezany; }

void FreePBXCollector::Prerus() {
  // The blocked read returns at once; the fetch then sees the stop.
  s_->klient.Prerus();
}

Vysledok<std::vector<Call>> FreePBXCollector::Zozbieraj(const Cas& since, bool odKonca) {
  std::vector<Call> vsetky;
  Hotovo h = Citaj(since, odKonca, [&](std::vector<Call>&& d) -> Hotovo {
    if (vsetky.empty()) {
      vsetky = std::move(d);
    } else {
      vsetky.insert(vsetky.end(), std::make_move_iterator(d.begin()), std::make_move_iterator(d.end()));
    }
    return {};
  });
  if (!h) return Zlyhanie(h.error());
  return vsetky;
}

Vysledok<std::vector<Call>> FreePBXCollector::Fetch(const Cas& since) { return Zozbieraj(since, false); }

Vysledok<std::vector<Call>> FreePBXCollector::FetchNajnovsie(const Cas& since) { return Zozbieraj(since, true); }

Hotovo FreePBXCollector::FetchPoDavkach(const Cas& since, const PrijemDavky& prijmi) {
  return Citaj(since, false, prijmi);
}

Hotovo FreePBXCollector::Citaj(const Cas& since, bool odKonca, const PrijemDavky& prijmi) {
  std::lock_guard z(s_->mu);
  CakanieZa cakanie(&s_->klient);
  s_->orezany = false;
  auto& spojenie = s_->spojenie;
  if (spojenie && std::chrono::steady_clock::now() - spojenie->vznik >= kZivotnostSpojenia) spojenie.reset();
  auto prerusene = [] { return Zlyhanie(kPreruseneMySQL); };
  bool odovzdane = false;
  auto odovzdaj = [&](std::vector<Call>&& d) -> Hotovo {
    odovzdane = true;
    return prijmi(std::move(d));
  };
  // A connection kept from an earlier fetch may have died meanwhile (a
  // restarted server, a dropped link): then one try on a fresh one, as long
  // as nothing was handed over yet.
  for (int pokus = 0;; ++pokus) {
    if (s_->klient.Sleduj(nullptr)) return prerusene();
    bool nove = !spojenie;
    if (nove) {
      auto o = std::make_unique<SpojenieCDR>();
      if (auto h = s_->klient.Otvor(*o); !h) return Zlyhanie(h.error());
      spojenie = std::move(o);
    }
    if (s_->klient.Sleduj(spojenie.get())) {
      s_->klient.Sleduj(nullptr);
      return prerusene();
    }
    Vysledok<std::size_t> r = [&]() -> Vysledok<std::size_t> {
      if (!spojenie->stlpceZname) {
        if (auto zistene = s_->ZistiStlpce(*spojenie); !zistene) return Zlyhanie(zistene.error());
      }
      return odKonca ? s_->CitajNajnovsie(*spojenie, since, odovzdaj) : s_->Citaj(*spojenie, since, odovzdaj);
    }();
    // The socket is forgotten before the connection can close under it.
    if (s_->klient.Sleduj(nullptr)) {
      spojenie.reset();
      return prerusene();
    }
    if (r) {
      s_->orezany = *r >= static_cast<std::size_t>(s_->najviacRiadkov);
      return {};
    }
    const KodKlientaMySQL* kod = r.error().Detail<KodKlientaMySQL>();
    if (kod == nullptr || !ChybaSpojeniaMySQL(kod->kod)) {
      // A fetch left half-read (the import took no more) leaves the
      // connection in the middle of a reply: a fresh one serves the next.
      if (odovzdane) spojenie.reset();
      return Zlyhanie(r.error());
    }
    spojenie.reset();
    if (nove || pokus > 0 || odovzdane) return Zlyhanie(r.error());
  }
}

Vysledok<std::vector<TrunkStat>> FreePBXCollector::ListTrunks(const Cas& since) {
  auto hovory = FetchNajnovsie(since);
  if (!hovory) return Zlyhanie(hovory.error());
  std::map<std::string, TrunkStat> podla;
  for (const Call& c : *hovory) {
    if (c.Trunk.empty()) continue;
    TrunkStat& t = podla[c.Trunk];
    t.Name = c.Trunk;
    if (c.Direction == kPrichadzajuci) ++t.In;
    if (c.Direction == kOdchadzajuci) ++t.Out;
    if (t.LastSeen.JeNula() || c.Start > t.LastSeen) t.LastSeen = c.Start;
  }
  std::vector<TrunkStat> v;
  v.reserve(podla.size());
  for (auto& [meno, t] : podla) v.push_back(std::move(t));
  std::stable_sort(v.begin(), v.end(), [](const TrunkStat& a, const TrunkStat& b) { return a.Out > b.Out; });
  return v;
}

Vysledok<std::shared_ptr<FreePBXCollector>> NewFreePBXCollector(const Config& cfg, CasoveLimityMySQL limity,
                                                                int najviacRiadkov, int davka, std::stop_token stop) {
  const FreePBXConfig& f = cfg.FreePBX;
  if (f.Port < 0 || f.Port > 65535) return Zlyhanie("neplatny port databazy ustredne: {}", f.Port);
  auto s = std::make_unique<FreePBXCollector::Stav>();
  s->klient.host = f.Host;
  s->klient.port = f.Port == 0 ? 3306 : f.Port;
  s->klient.user = f.User;
  s->klient.heslo = f.Password;
  s->klient.databaza = f.Database;
  s->klient.limity = limity;
  s->extMaxLen = cfg.ExtMaxLen;
  s->najviacRiadkov = najviacRiadkov > 0 ? najviacRiadkov : kNajviacRiadkovCDR;
  s->davka = davka > 0 ? davka : kDavkaCDR;

  // A stop ends the connecting, the greeting, the login and the ping; the
  // collector made all the same keeps it (its fetches fail at once).
  CakanieZa cakanie(&s->klient);
  std::stop_callback zastav(stop, [st = s.get()] { st->klient.Prerus(); });
  auto spojenie = std::make_unique<SpojenieCDR>();
  if (auto h = s->klient.Otvor(*spojenie); !h)
    return Zlyhanie(Chyba::Obal("pripojenie na FreePBX MySQL zlyhalo: " + h.error().text(), h.error()));
  auto zaciatok = std::chrono::steady_clock::now();
  if (mysql_ping(spojenie->m) != 0) {
    Chyba e = s->klient.Prerusene()
                  ? Chyba(kPreruseneMySQL)
                  : s->klient.ChybaKlienta(mysql_errno(spojenie->m), mysql_error(spojenie->m),
                                           std::chrono::steady_clock::now() - zaciatok, limity.citanie);
    return Zlyhanie(Chyba::Obal("pripojenie na FreePBX MySQL zlyhalo: " + e.text(), e));
  }
  s->spojenie = std::move(spojenie);
  return std::make_shared<FreePBXCollector>(std::move(s));
}

namespace {

Chyba ChybaKroku(KrokProbyCDR krok, Chyba e) {
  std::string text = e.text();
  return Chyba::SDetailom(std::move(text), ChybaProbyCDR{krok}, std::move(e));
}

// "2026-03-01 08:15:00" (what the text protocol gives for a DATETIME) as the
// local time it shows; none for NULL, the zero date or another form.
std::optional<Cas> LokalnyCasZTextu(const char* t) {
  if (t == nullptr) return std::nullopt;
  Datum d;
  if (std::sscanf(t, "%4d-%2d-%2d %2d:%2d:%2d", &d.rok, &d.mesiac, &d.den, &d.hodina, &d.minuta, &d.sekunda) != 6) {
    return std::nullopt;
  }
  if (d.rok < 1 || d.mesiac < 1 || d.mesiac > 12 || d.den < 1 || d.den > 31) return std::nullopt;
  return Cas::ZLokalnehoDatumu(d);
}

}  // namespace

Vysledok<ProbaDatabazyCDR> SkusDatabazuCDR(const FreePBXConfig& f, CasoveLimityMySQL limity) {
  if (f.Port < 0 || f.Port > 65535) {
    return Zlyhanie(
        ChybaKroku(KrokProbyCDR::Priprava, Chyba(fmt::format("neplatny port databazy ustredne: {}", f.Port))));
  }
  KlientMySQL k;
  k.host = f.Host;
  k.port = f.Port == 0 ? 3306 : f.Port;
  k.user = f.User;
  k.heslo = f.Password;
  k.databaza = f.Database.empty() ? "asteriskcdrdb" : f.Database;
  k.limity = limity;

  SpojenieMySQL spojenie;
  if (auto o = k.Otvor(spojenie); !o) {
    // Only the client's own errors carry its code; without one the client
    // could not even be prepared.
    bool klient = o.error().Detail<KodKlientaMySQL>() != nullptr;
    return Zlyhanie(ChybaKroku(klient ? KrokProbyCDR::Spojenie : KrokProbyCDR::Priprava, o.error()));
  }
  MYSQL* m = spojenie.m;
  auto zaciatok = std::chrono::steady_clock::now();
  auto chybaKlienta = [&](KrokProbyCDR krok) {
    return ChybaKroku(krok, k.ChybaKlienta(mysql_errno(m), mysql_error(m), std::chrono::steady_clock::now() - zaciatok,
                                           limity.citanie));
  };
  if (mysql_ping(m) != 0) return Zlyhanie(chybaKlienta(KrokProbyCDR::Spojenie));

  ProbaDatabazyCDR v;
  zaciatok = std::chrono::steady_clock::now();
  if (mysql_query(m, "SELECT COUNT(*), MIN(calldate) FROM cdr") != 0)
    return Zlyhanie(chybaKlienta(KrokProbyCDR::Tabulka));
  MYSQL_RES* r = mysql_store_result(m);
  if (r == nullptr) return Zlyhanie(chybaKlienta(KrokProbyCDR::Tabulka));
  if (MYSQL_ROW riadok = mysql_fetch_row(r); riadok != nullptr && mysql_num_fields(r) == 2) {
    if (riadok[0] != nullptr) v.pocet = std::strtoll(riadok[0], nullptr, 10);
    v.najstarsi = LokalnyCasZTextu(riadok[1]);
  }
  mysql_free_result(r);

  // The clock is a help, not a condition: a server that will not tell it
  // still passes.
  if (mysql_query(m, "SELECT NOW()") == 0) {
    if (MYSQL_RES* t = mysql_store_result(m)) {
      if (MYSQL_ROW riadok = mysql_fetch_row(t); riadok != nullptr && mysql_num_fields(t) == 1) {
        v.casServera = LokalnyCasZTextu(riadok[0]);
      }
      mysql_free_result(t);
    }
  }
  return v;
}

}  // namespace brevlin
