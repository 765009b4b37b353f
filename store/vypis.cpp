// A selection read piece by piece (the CSV export): opening fixes the calls
// and their sums in one pass over the range's index (into a temporary table
// for a range too large to hold them), each piece reads its calls' rows by
// their ids.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>

#include "store/dotazy.h"
#include "store/pocet_strany.h"
#include "store/skupenie.h"
#include "store/store.h"

namespace brevlin {

namespace {

using Polozka = VypisHovorov::Polozka;

// The sums a selection keeps with each call (its own forty bytes a call).
SuctyHovoru SuctyPolozky(const Polozka& g) { return {g.zaznamov, g.trvanie, g.hovor, g.cena}; }

Chyba ChybaVypisu(const Chyba& c) { return Chyba::Obal("čítanie hovorov: " + c.text(), c); }

// A value of start_time as ORDER BY compares it: NULL before numbers,
// numbers before texts, texts before blobs; texts bytewise. A text in the
// store's own form (nearly every one) is kept as its seconds, which order
// as its text does.
struct Zaciatok {
  enum Trieda : std::uint8_t { kNull, kCislo, kVlastny, kText, kBlob };
  // The seconds of kVlastny, the bits of kCislo, where the text of kText
  // and kBlob lies in the read's buffer.
  std::int64_t hodnota = 0;
  std::uint32_t dlzka = 0;
  Trieda trieda = kNull;
};

// The texts a read keeps (odd start times, linked IDs), one after another
// in one buffer: a month of linked IDs costs one large block, not a node
// each.
class Texty {
public:
  std::uint32_t Pridaj(std::string_view t) {
    const auto od = static_cast<std::uint32_t>(buf_.size());
    buf_.append(t);
    return od;
  }
  void Rezervuj(std::size_t n) { buf_.reserve(n); }
  std::string_view Text(std::uint32_t od, std::uint32_t dlzka) const {
    return std::string_view(buf_).substr(od, dlzka);
  }

private:
  std::string buf_;
};

// The grouping of the one-statement GROUP BY, done in its own pass: the legs
// come in the order that statement reads them (the range's index, oldest
// first) and are folded into their calls by SkladanieHovoru; the
// calls are then ordered by their representatives' starts, newest first,
// and the calls of one start as the statement's descending sort leaves
// them: by their keys ("h:" and the linked ID, "z:" and the row id),
// bytewise, the greatest first.
class Zoskupenie {
public:
  // `odhad` bounds the calls: the memory is reserved once (what a bound
  // too high reserves is never touched, so it costs no resident memory).
  Zoskupenie(Spojenie& db, bool prepojene, std::size_t odhad) : db_(db), prepojene_(prepojene) {
    polozky_.reserve(odhad);
    kluce_.reserve(odhad);
    texty_.Rezervuj(odhad * 24);
  }

  // One leg: id, start_time, direction, linked_id, duration, billsec, cost,
  // ext and status, in this order.
  Hotovo Noha(const Prikaz& p) {
    const int typLinked = p.Typ(3);
    const std::string_view linked = p.Pohlad(3);
    bool zoskupitelna = typLinked != SQLITE_NULL && (typLinked != SQLITE_TEXT || !linked.empty());
    if (zoskupitelna && !prepojene_) zoskupitelna = p.Typ(2) == SQLITE_TEXT && p.Pohlad(2) == kPrichadzajuci;
    const Zaciatok start = Start(p);
    auto skore = SkoreNohy(p, start);
    if (!skore) return Zlyhanie(skore.error());
    if (!zoskupitelna) {
      Prva(p, {start, *skore});
      return {};
    }
    const std::uint32_t h = Hash(linked);
    std::uint32_t& miesto = Miesto(linked, h);
    if (miesto != 0) {
      Dalsia(p, miesto - 1, start, *skore);
      return {};
    }
    miesto = static_cast<std::uint32_t>(polozky_.size() + 1);
    ++prepojenych_;
    Prva(p, {start, *skore, texty_.Pridaj(linked), static_cast<std::uint32_t>(linked.size()), h});
    return {};
  }

  // The calls in the list's order, Limit and Offset applied. The calls are
  // put in order where they lie, once their keys are gone.
  std::vector<Polozka> Zorad(std::int64_t limit, std::int64_t offset) && {
    std::vector<std::uint32_t> poradie(polozky_.size());
    for (std::size_t i = 0; i < poradie.size(); ++i) poradie[i] = static_cast<std::uint32_t>(i);
    std::sort(poradie.begin(), poradie.end(), [&](std::uint32_t a, std::uint32_t b) {
      if (int c = Porovnaj(kluce_[a].start, kluce_[b].start); c != 0) return c > 0;
      return PredKlucom(b, a);
    });
    kluce_ = {};
    sloty_ = {};
    texty_ = {};
    // Place i takes the call at poradie[i], cycle by cycle.
    constexpr std::uint32_t kHotovo = UINT32_MAX;
    for (std::size_t i = 0; i < poradie.size(); ++i) {
      if (poradie[i] == kHotovo) continue;
      const Polozka prva = polozky_[i];
      std::size_t j = i;
      for (;;) {
        const std::size_t k = poradie[j];
        poradie[j] = kHotovo;
        if (k == i) {
          polozky_[j] = prva;
          break;
        }
        polozky_[j] = polozky_[k];
        j = k;
      }
    }
    const auto od =
        static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(offset), polozky_.size()));
    polozky_.erase(polozky_.begin(), polozky_.begin() + od);
    if (polozky_.size() > static_cast<std::size_t>(limit)) polozky_.resize(static_cast<std::size_t>(limit));
    return std::move(polozky_);
  }

private:
  static constexpr std::uint32_t kVlastny = UINT32_MAX;  // the key "z:" and the row id
  // What orders a call and finds its group, kept beside it until the order
  // is made.
  struct Kluc {
    Zaciatok start;       // the representative's
    SkoreZastupcu skore;  // the representative's
    std::uint32_t linkedOd = 0, linkedDlzka = kVlastny;
    std::uint32_t hash = 0;  // of the linked ID
  };

  Zaciatok Start(const Prikaz& p) {
    Zaciatok z;
    switch (p.Typ(1)) {
      case SQLITE_NULL: return z;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: {
        z.trieda = Zaciatok::kCislo;
        const double d = p.Realne(1);
        std::memcpy(&z.hodnota, &d, sizeof d);
        return z;
      }
      case SQLITE_TEXT: {
        if (auto s = dotazy::SekundyVlastnehoTvaru(p.Pohlad(1)); s && *s >= 0) {
          z.trieda = Zaciatok::kVlastny;
          z.hodnota = *s;
          return z;
        }
        z.trieda = Zaciatok::kText;
        break;
      }
      default: z.trieda = Zaciatok::kBlob;
    }
    const std::string_view t = p.Pohlad(1);
    z.hodnota = texty_.Pridaj(t);
    z.dlzka = static_cast<std::uint32_t>(t.size());
    return z;
  }

  // The text of a start that is a text.
  std::string_view Text(const Zaciatok& z, std::string& vlastny) const {
    if (z.trieda != Zaciatok::kVlastny) return texty_.Text(static_cast<std::uint32_t>(z.hodnota), z.dlzka);
    vlastny = CasDB(Cas::ZUnix(z.hodnota, 0));
    return vlastny;
  }

  // Negative, zero or positive as ORDER BY start_time puts a before b.
  int Porovnaj(const Zaciatok& a, const Zaciatok& b) const {
    auto trieda = [](Zaciatok::Trieda t) { return t == Zaciatok::kText ? Zaciatok::kVlastny : t; };
    if (trieda(a.trieda) != trieda(b.trieda)) return trieda(a.trieda) < trieda(b.trieda) ? -1 : 1;
    if (a.trieda == Zaciatok::kNull) return 0;
    if (a.trieda == Zaciatok::kCislo) {
      double x = 0, y = 0;
      std::memcpy(&x, &a.hodnota, sizeof x);
      std::memcpy(&y, &b.hodnota, sizeof y);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.trieda == Zaciatok::kVlastny && b.trieda == Zaciatok::kVlastny) {
      return a.hodnota < b.hodnota ? -1 : (a.hodnota > b.hodnota ? 1 : 0);
    }
    std::string x, y;
    return Text(a, x).compare(Text(b, y));
  }

  // The leg's score.
  Vysledok<SkoreZastupcu> SkoreNohy(const Prikaz& p, const Zaciatok& start) {
    RiadokNohy noha;
    noha.typHovoru = p.Typ(5);
    noha.typExt = p.Typ(7);
    noha.typStavu = p.Typ(8);
    noha.id = p.Cislo(0);
    noha.billsec = p.Cislo(5);
    noha.ext = p.Pohlad(7);
    noha.stav = p.Pohlad(8);
    const ZaciatokNohy z{Cas(), start.trieda == Zaciatok::kVlastny ? std::optional(start.hodnota) : std::nullopt};
    return SkoreZastupcuNohy(db_, skoreVSQL_, noha, z);
  }

  static std::uint32_t Hash(std::string_view t) { return static_cast<std::uint32_t>(std::hash<std::string_view>()(t)); }

  // The slot of a linked ID: the call's place + 1, or 0 where it goes.
  std::uint32_t& Miesto(std::string_view linked, std::uint32_t h) {
    if ((prepojenych_ + 1) * 2 > sloty_.size()) Zvacsi();
    const std::size_t maska = sloty_.size() - 1;
    for (std::size_t i = h & maska;; i = (i + 1) & maska) {
      std::uint32_t& s = sloty_[i];
      if (s == 0) return s;
      const Kluc& k = kluce_[s - 1];
      if (k.hash == h && texty_.Text(k.linkedOd, k.linkedDlzka) == linked) return s;
    }
  }

  void Zvacsi() {
    std::vector<std::uint32_t> stare = std::move(sloty_);
    sloty_.assign(stare.empty() ? 1024 : stare.size() * 2, 0);
    const std::size_t maska = sloty_.size() - 1;
    for (std::uint32_t s : stare) {
      if (s == 0) continue;
      std::size_t i = kluce_[s - 1].hash & maska;
      while (sloty_[i] != 0) i = (i + 1) & maska;
      sloty_[i] = s;
    }
  }

  // The first leg of a call, keyed by `k`.
  void Prva(const Prikaz& p, const Kluc& k) {
    polozky_.push_back({.id = p.Cislo(0), .zaznamov = 0, .trvanie = 0, .hovor = 0, .cena = 0});
    kluce_.push_back(k);
    Zloz(p, polozky_.size() - 1, k.skore);
  }

  // A further leg of the call at `miesto`, read in the statement's order.
  void Dalsia(const Prikaz& p, std::size_t miesto, const Zaciatok& start, const SkoreZastupcu& skore) {
    if (!Zloz(p, miesto, skore)) return;
    polozky_[miesto].id = p.Cislo(0);
    kluce_[miesto].start = start;
  }

  // The leg with score `skore` into the call at `miesto`; true when it now
  // stands for the call.
  bool Zloz(const Prikaz& p, std::size_t miesto, SkoreZastupcu skore) {
    Polozka& g = polozky_[miesto];
    SuctyHovoru sucty = SuctyPolozky(g);
    const bool zastupca =
        SkladanieHovoru<SuctyHovoru>::Zloz(sucty, kluce_[miesto].skore, {p.Cislo(4), p.Cislo(5), p.Realne(6)}, skore);
    g.zaznamov = sucty.pocet;
    g.trvanie = sucty.trvanie;
    g.hovor = sucty.hovoru;
    g.cena = sucty.cena;
    return zastupca;
  }

  // Whether the key of call a sorts before that of call b.
  bool PredKlucom(std::uint32_t a, std::uint32_t b) const {
    const Kluc& x = kluce_[a];
    const Kluc& y = kluce_[b];
    const bool vx = x.linkedDlzka == kVlastny, vy = y.linkedDlzka == kVlastny;
    if (vx != vy) return vy;
    if (!vx) return texty_.Text(x.linkedOd, x.linkedDlzka) < texty_.Text(y.linkedOd, y.linkedDlzka);
    char t[2][24];
    const char* ka = std::to_chars(t[0], t[0] + 24, polozky_[a].id).ptr;
    const char* kb = std::to_chars(t[1], t[1] + 24, polozky_[b].id).ptr;
    return std::string_view(t[0], static_cast<std::size_t>(ka - t[0])) <
           std::string_view(t[1], static_cast<std::size_t>(kb - t[1]));
  }

  Spojenie& db_;
  const bool prepojene_;
  // The calls, and beside each its key; the linked calls found by their
  // IDs through a table of places (open addressing).
  std::vector<Polozka> polozky_;
  std::vector<Kluc> kluce_;
  std::vector<std::uint32_t> sloty_;
  std::size_t prepojenych_ = 0;
  Texty texty_;
  std::optional<Prikaz> skoreVSQL_;
};

Vysledok<std::vector<Polozka>> ZoskupeneNaVypis(Spojenie& db, const CallFilter& f, const Podmienka& pod,
                                                std::int64_t limit, std::int64_t offset, std::size_t odhad) {
  auto p = db.Priprav("SELECT id, start_time, direction, linked_id, duration, billsec, cost, ext, status FROM " +
                      dotazy::Zdroj(f) + " " + pod.text);
  if (!p) return Zlyhanie(ChybaVypisu(p.error()));
  if (auto r = p->NaviazVsetky(pod.argumenty); !r) return Zlyhanie(ChybaVypisu(r.error()));
  Zoskupenie z(db, f.ZoskupitPrepojene, odhad);
  for (;;) {
    auto k = p->Krok();
    if (!k) return Zlyhanie(ChybaVypisu(k.error()));
    if (!*k) break;
    if (auto r = z.Noha(*p); !r) return Zlyhanie(ChybaVypisu(r.error()));
  }
  return std::move(z).Zorad(limit, offset);
}

// The values of a statement of the list's order: the condition's, then
// limit and offset.
std::vector<HodnotaDB> HodnotyStrany(const Podmienka& pod, std::int64_t limit, std::int64_t offset) {
  // The two numbers are made in place: moving a temporary variant in makes
  // GCC's optimiser warn of its string part, which a number never has.
  auto hodnoty = pod.argumenty;
  hodnoty.emplace_back(std::in_place_type<std::int64_t>, limit);
  hodnoty.emplace_back(std::in_place_type<std::int64_t>, offset);
  return hodnoty;
}

// The calls of a statement that gives them in the list's order, one a row.
template <class F>
Vysledok<std::vector<Polozka>> PolozkyVPoradi(Spojenie& db, const std::string& sql, const Podmienka& pod,
                                              std::int64_t limit, std::int64_t offset, F polozka) {
  auto p = db.Priprav(sql);
  if (!p) return Zlyhanie(ChybaVypisu(p.error()));
  if (auto r = p->NaviazVsetky(HodnotyStrany(pod, limit, offset)); !r) return Zlyhanie(ChybaVypisu(r.error()));
  std::vector<Polozka> v;
  for (;;) {
    auto k = p->Krok();
    if (!k) return Zlyhanie(ChybaVypisu(k.error()));
    if (!*k) break;
    v.push_back(polozka(*p));
  }
  return v;
}

// The legs of the list: the page statement's order, ids alone.
std::string SqlNoh(const CallFilter& f, const Podmienka& pod) {
  return "SELECT id FROM " + dotazy::Zdroj(f) + " " + pod.text + " ORDER BY start_time DESC LIMIT ? OFFSET ?";
}

// The one-statement grouping, whose sort SQLite spills to disk: the ids and
// sums (its order is the list's by its own making).
std::string SqlSkupin(const CallFilter& f, const Podmienka& pod) {
  return "SELECT id, COUNT(*), SUM(duration), SUM(billsec), SUM(cost), MAX(" + dotazy::Skore() + ") FROM " +
         dotazy::Zdroj(f) + " " + pod.text + " GROUP BY " + dotazy::KlucSkupiny(f) +
         " ORDER BY start_time DESC LIMIT ? OFFSET ?";
}

Vysledok<std::vector<Polozka>> NohyNaVypis(Spojenie& db, const CallFilter& f, const Podmienka& pod, std::int64_t limit,
                                           std::int64_t offset) {
  return PolozkyVPoradi(db, SqlNoh(f, pod), pod, limit, offset,
                        [](const Prikaz& p) { return Polozka{.id = p.Cislo(0)}; });
}

// A range of more legs than the pass holds: its calls, in the list's order,
// go into a table of the connection's temporary database (on disk, as the
// sorts spill), one a row in that order, so that the selection costs no
// memory however large; the count of its rows. The table is named anew for
// each selection, so that exports side by side keep theirs apart.
Vysledok<std::size_t> DoTabulky(Spojenie& db, const std::string& tabulka, const CallFilter& f, const Podmienka& pod,
                                std::int64_t limit, std::int64_t offset) {
  if (auto r = db.Skript("CREATE TEMP TABLE " + tabulka +
                         " (id INTEGER, zaznamov INTEGER DEFAULT 0, trvanie INTEGER DEFAULT 0, hovor INTEGER DEFAULT 0,"
                         " cena REAL DEFAULT 0, skore)");
      !r) {
    return Zlyhanie(ChybaVypisu(r.error()));
  }
  const std::string sql =
      f.Zoskupit ? "INSERT INTO temp." + tabulka + " (id, zaznamov, trvanie, hovor, cena, skore) " + SqlSkupin(f, pod)
                 : "INSERT INTO temp." + tabulka + " (id) " + SqlNoh(f, pod);
  auto n = db.Vykonaj(sql, HodnotyStrany(pod, limit, offset));
  if (!n) {
    (void)db.Skript("DROP TABLE IF EXISTS temp." + tabulka);
    return Zlyhanie(ChybaVypisu(n.error()));
  }
  return static_cast<std::size_t>(*n);
}

std::string MenoTabulky() {
  static std::atomic<std::uint64_t> poradie{0};
  return "vypis_" + std::to_string(++poradie);
}

}  // namespace

Vysledok<std::unique_ptr<VypisHovorov>> Store::OtvorVypis(const CallFilter& f) {
  std::lock_guard<std::mutex> zamok(mu_);
  const Podmienka pod = podmienka(f);
  const std::int64_t limit = f.Limit > 0 ? f.Limit : dotazy::kPredvolenyLimit;
  const std::int64_t offset = f.Offset > 0 ? f.Offset : 0;
  // The legs of the range bound the calls, from the kept totals where they
  // tell them (else counted), so that the pass reserves its memory once,
  // and decide whether the selection is held or goes into a table.
  CallFilter poNohach = f;
  poNohach.Zoskupit = false;
  std::int64_t nohy = -1;
  if (AktualneSuhrny()) {
    if (auto r = suhrny::RychlyPocet(db_, poNohach, triedy_.get()); r && *r) nohy = **r;
  }
  if (nohy < 0) {
    auto r = db_.Cislo(dotazy::SqlPoctu(poNohach, pod), pod.argumenty);
    if (!r) return Zlyhanie(ChybaVypisu(r.error()));
    nohy = *r;
  }
  if (nohy > dotazy::najviacNohVypisu) {
    std::string tabulka = MenoTabulky();
    auto pocet = DoTabulky(db_, tabulka, f, pod, limit, offset);
    if (!pocet) return Zlyhanie(pocet.error());
    return std::unique_ptr<VypisHovorov>(new VypisHovorov(*this, std::move(tabulka), *pocet));
  }
  auto polozky = !f.Zoskupit ? NohyNaVypis(db_, f, pod, limit, offset)
                             : ZoskupeneNaVypis(db_, f, pod, limit, offset, static_cast<std::size_t>(nohy));
  if (!polozky) return Zlyhanie(polozky.error());
  return std::unique_ptr<VypisHovorov>(new VypisHovorov(*this, std::move(*polozky)));
}

VypisHovorov::~VypisHovorov() {
  if (tabulka_.empty()) return;
  std::lock_guard<std::mutex> zamok(s_.mu_);
  if (s_.db_.Handle() != nullptr) (void)s_.db_.Skript("DROP TABLE IF EXISTS temp." + tabulka_);
}

Hotovo VypisHovorov::Dalsie(std::size_t n, std::vector<Call>& hovory) {
  hovory.clear();
  // A piece whose calls are all gone is followed by the next one.
  while (hovory.empty() && n > 0) {
    if (dalsia_ >= polozky_.size()) {
      if (tabulka_.empty()) break;
      if (auto r = NacitajZTabulky(n); !r) return r;
      if (polozky_.empty()) break;
    }
    if (auto r = Precitaj(n, hovory); !r) return r;
  }
  return {};
}

Hotovo VypisHovorov::NacitajZTabulky(std::size_t n) {
  polozky_.clear();
  dalsia_ = 0;
  std::lock_guard<std::mutex> zamok(s_.mu_);
  auto p = s_.db_.Priprav("SELECT rowid, id, zaznamov, trvanie, hovor, cena FROM temp." + tabulka_ +
                          " WHERE rowid > ? ORDER BY rowid LIMIT ?");
  if (!p) return Zlyhanie(ChybaVypisu(p.error()));
  if (auto r = p->NaviazCislo(1, poslednyRiadok_); !r) return Zlyhanie(ChybaVypisu(r.error()));
  if (auto r = p->NaviazCislo(2, static_cast<std::int64_t>(n)); !r) return Zlyhanie(ChybaVypisu(r.error()));
  for (;;) {
    auto k = p->Krok();
    if (!k) return Zlyhanie(ChybaVypisu(k.error()));
    if (!*k) break;
    poslednyRiadok_ = p->Cislo(0);
    polozky_.push_back({.id = p->Cislo(1),
                        .zaznamov = p->Cislo(2),
                        .trvanie = p->Cislo(3),
                        .hovor = p->Cislo(4),
                        .cena = p->Realne(5)});
  }
  return {};
}

Hotovo VypisHovorov::Precitaj(std::size_t n, std::vector<Call>& hovory) {
  const std::size_t od = dalsia_, po = std::min(polozky_.size(), dalsia_ + n);
  dalsia_ = po;
  // The piece's rows by id: the ids and their places, by id.
  std::vector<std::pair<std::int64_t, std::uint32_t>> podlaId;
  podlaId.reserve(po - od);
  for (std::size_t i = od; i < po; ++i) podlaId.emplace_back(polozky_[i].id, static_cast<std::uint32_t>(i - od));
  std::sort(podlaId.begin(), podlaId.end());
  // Calls stored one after another (the usual case) are one range of row
  // ids; others are looked up one by one.
  const std::int64_t najmensie = podlaId.front().first, najvacsie = podlaId.back().first;
  const bool rozsah = static_cast<std::uint64_t>(najvacsie - najmensie) < 4 * (po - od);
  std::string sql = std::string("SELECT ") + dotazy::kStlpce + " FROM calls WHERE ";
  std::vector<HodnotaDB> hodnoty;
  if (rozsah) {
    sql += "id >= ? AND id <= ?";
    hodnoty = {najmensie, najvacsie};
  } else {
    sql += "id IN (" + zastupneZnaky(static_cast<int>(podlaId.size())) + ")";
    for (const auto& [id, miesto] : podlaId) hodnoty.emplace_back(id);
  }
  hovory.resize(po - od);
  std::vector<bool> najdene(po - od, false);
  {
    std::lock_guard<std::mutex> zamok(s_.mu_);
    ++citani_;
    auto p = s_.db_.Priprav(sql);
    if (!p) return Zlyhanie(ChybaVypisu(p.error()));
    if (auto r = p->NaviazVsetky(hodnoty); !r) return Zlyhanie(ChybaVypisu(r.error()));
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(ChybaVypisu(k.error()));
      if (!*k) break;
      const std::int64_t id = p->Cislo(0);
      auto it = std::lower_bound(podlaId.begin(), podlaId.end(), std::make_pair(id, std::uint32_t{0}));
      if (it == podlaId.end() || it->first != id) continue;
      dotazy::CitajHovor(*p, hovory[it->second]);
      najdene[it->second] = true;
    }
  }
  std::size_t zostava = 0;
  for (std::size_t i = 0; i < hovory.size(); ++i) {
    if (!najdene[i]) continue;
    Call& c = hovory[i];
    const Polozka& g = polozky_[od + i];
    if (g.zaznamov > 0) PouziSucty(SuctyPolozky(g), c);
    if (zostava != i) std::swap(hovory[zostava], c);
    ++zostava;
  }
  hovory.resize(zostava);
  return {};
}

}  // namespace brevlin
