// The calls of a period as the cost allocation reads them: every leg, or
// every call as the call list groups it, in the allocation's order, read
// into a list (Store::HovoryNaRozuctovanie) or handed over while the
// period is read in one pass (Store::Rozuctuj).
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include "store/dotazy.h"
#include "store/pocet_strany.h"
#include "store/skupenie.h"
#include "store/slovnik_textov.h"
#include "store/store.h"

namespace brevlin {

namespace {

using namespace dotazy;

// What a linked call of the allocation's grouped read adds up beside its
// representative leg, and its GROUP BY key ("h:" and the linked ID) in the
// read's dictionary, kept without building its text.
struct SuctySkupiny {
  SkladanieHovoru<SuctyHovoru> skladanie;
  std::size_t linkedOd = 0, linkedDlzka = 0;
  std::size_t hovor = 0;  // the call's place in the read
};

ZaciatokNohy CitajZaciatok(const Prikaz& p, int stlpec) {
  ZaciatokNohy z;
  const bool text = p.Typ(stlpec) == SQLITE_TEXT;
  std::string_view t = p.Pohlad(stlpec);
  if (t.empty()) return z;
  if (auto s = SekundyVlastnehoTvaru(t); s && text) {
    z.cas = Cas::ZUnix(*s, 0);
    if (*s >= 0) z.sekundy = *s;
    return z;
  }
  if (auto c = ParsujRFC3339(t)) z.cas = c->UTC();
  return z;
}

// `zoskupit`: the read has the row id and the linked ID after the plain
// columns; `stlpecNazvu`: the destination name's column, -1 without it.
RiadokNohy CitajRiadok(const Prikaz& p, bool zoskupit, int stlpecNazvu) {
  RiadokNohy r;
  r.typExt = p.Typ(0);
  r.typSmeru = p.Typ(2);
  r.typStavu = p.Typ(4);
  r.typHovoru = p.Typ(5);
  if (zoskupit) r.typLinked = p.Typ(10);
  r.ext = p.Pohlad(0);
  r.smer = p.Pohlad(2);
  r.dst = p.Pohlad(3);
  r.stav = p.Pohlad(4);
  r.billsec = p.Cislo(5);
  r.cena = p.Realne(6);
  r.trunk = p.Pohlad(7);
  r.sukromny = p.Cislo(8) == 1;
  if (zoskupit) {
    r.id = p.Cislo(9);
    r.linked = p.Pohlad(10);
  }
  if (stlpecNazvu >= 0) r.nazov = p.Pohlad(stlpecNazvu);
  return r;
}

// One leg of the allocation's read; `c` gets the representative's columns.
void CitajNaRozuctovanie(const RiadokNohy& r, const ZaciatokNohy& z, HovorRozuctovania& c, int stlpecNazvu) {
  c.Ext.assign(r.ext);
  c.Start = z.cas;
  c.Direction.assign(r.smer);
  c.Dst.assign(r.dst);
  c.Status.assign(r.stav);
  c.BillSec = r.billsec;
  c.Cost = r.cena;
  c.Trunk.assign(r.trunk);
  c.Sukromny = r.sukromny;
  c.Zaznamov = 1;
  if (stlpecNazvu >= 0) c.DstName.assign(r.nazov);
}

// The column of the destination name in the allocation's read, when it is
// read: after the plain columns and, grouped, the row id and linked ID.
int StlpecNazvu(bool zoskupit, bool sNazvom) { return sNazvom ? (zoskupit ? 11 : 9) : -1; }

// The legs a read of the allocation gives at most, so that the vector of a
// hundred thousand calls is reserved at once, not grown through ever larger
// copies. The kept totals give the legs at the cost of the range's edges.
// Without them: with no condition but the range (and the deletion mark,
// which few legs carry) the range's legs in the start-time index bound it
// without a look at the table; otherwise the count reads the rows, a third
// of the read. A count that fails only loses the head start (0); the read
// reports its own errors.
std::size_t OdhadRozuctovania(Spojenie& db, bool suhrnyNeplatne, const CallFilter& f, const Podmienka& pod) {
  std::size_t odhad = 0;
  if (!suhrnyNeplatne) {
    // The legs bound the calls; counting calls can cost a pass of its own.
    CallFilter nohy = f;
    nohy.Zoskupit = false;
    if (auto r = suhrny::RychlyPocet(db, nohy); r && *r && **r > 0) odhad = static_cast<std::size_t>(**r);
  }
  const bool lenRozsah = pod.argumenty.size() == 2 && f.Sukromne != "1" && f.Sukromne != "0";
  const std::string sqlOdhadu =
      lenRozsah ? "SELECT COUNT(*) FROM calls INDEXED BY idx_calls_start WHERE start_time >= ? AND start_time < ?"
                : dotazy::SqlPoctu(f, pod);
  if (odhad == 0) {
    if (auto q = db.Priprav(sqlOdhadu); q && q->NaviazVsetky(pod.argumenty)) {
      if (auto k = q->Krok(); k && *k && q->Cislo(0) > 0) odhad = static_cast<std::size_t>(q->Cislo(0));
    }
  }
  return odhad;
}

// A leg of a linked call, folded into its sums in the order read; the
// first leg read, or one that now stands for the call, gives `c` its columns.
void NohaSkupiny(const RiadokNohy& r, const ZaciatokNohy& z, const SkoreZastupcu& skore, SuctySkupiny& g,
                 HovorRozuctovania& c, int stlpecNazvu) {
  if (!g.skladanie.Pridaj({0, r.billsec, r.cena}, skore)) return;
  CitajNaRozuctovanie(r, z, c, stlpecNazvu);
  c.DruhKluca = HovorRozuctovania::kKlucPrepojeny;
}

// A linked call once all its legs are in.
void UzavriSkupinu(const SuctySkupiny& g, HovorRozuctovania& c) { PouziSucty(g.skladanie.sucty, c); }

// The plain read of the allocation: a call for every leg.
void CitajNohyNaRozuctovanie(Prikaz& p, StranaZaznamov<HovorRozuctovania>& s, std::optional<Chyba>& chyba,
                             int stlpecNazvu) {
  while (!chyba) {
    auto k = p.Krok();
    if (!k) chyba = ChybaDotazu(k.error());
    if (!k || !*k) break;
    CitajNaRozuctovanie(CitajRiadok(p, false, stlpecNazvu), CitajZaciatok(p, 1), s.hovory.emplace_back(), stlpecNazvu);
  }
}

// The grouped read of the allocation, done in the one pass over the
// period's index as GROUP BY would do it: the representative is the first
// leg read with the highest score (the call list's choice, worked out here
// from the columns read), the sums are added in the order read, and each
// call carries its group's key for the allocation's order.
class SkupinyNaRozuctovanie {
public:
  SkupinyNaRozuctovanie(Spojenie& db, const CallFilter& f, StranaZaznamov<HovorRozuctovania>& s, int stlpecNazvu)
      : db_(db), f_(f), s_(s), stlpecNazvu_(stlpecNazvu) {}

  // Reads every leg of `p` (the plain columns, the row id and the linked
  // ID), until the end or an error.
  void Citaj(Prikaz& p, std::optional<Chyba>& chyba) {
    while (!chyba) {
      auto k = p.Krok();
      if (!k) chyba = ChybaDotazu(k.error());
      if (!k || !*k) break;
      if (auto r = Noha(p); !r) chyba = ChybaDotazu(r.error());
    }
  }

  // One leg of the read.
  Hotovo Noha(const Prikaz& p) {
    // Whether the leg groups, as COALESCE(linked_id,'')<>'' (and
    // direction='in' when only incoming legs group) decide it: a number or
    // a blob is never the empty text, a blob never 'in'. The types are
    // asked before any reader converts the values.
    const RiadokNohy r = CitajRiadok(p, true, stlpecNazvu_);
    bool prepojeny = r.typLinked != SQLITE_NULL && (r.typLinked != SQLITE_TEXT || !r.linked.empty());
    if (prepojeny && !f_.ZoskupitPrepojene) prepojeny = r.typSmeru == SQLITE_TEXT && r.smer == kPrichadzajuci;
    const ZaciatokNohy zaciatok = CitajZaciatok(p, 1);
    if (prepojeny) return PrepojenaNoha(r, zaciatok);
    // A call of its own: its sums are its values.
    HovorRozuctovania& c = s_.hovory.emplace_back();
    CitajNaRozuctovanie(r, zaciatok, c, stlpecNazvu_);
    c.Cost = 0.0 + c.Cost;
    c.DruhKluca = HovorRozuctovania::kKlucVlastny;
    c.Kluc = r.id;
    return {};
  }

  // The linked calls' sums, and every call in the order the allocation
  // walks them: by start, the calls of one second by their keys ("h:" and
  // the linked ID before "z:" and the row id, each in bytewise order). A
  // linked call's key becomes its place in that order, which ranks it
  // among the calls of its second; a call of its own keeps its row id.
  // Only the calls that share a second are compared by their texts, so
  // the sort runs over numbers laid out side by side.
  void Dokonci() {
    for (const SuctySkupiny& g : sucty_) UzavriSkupinu(g, s_.hovory[g.hovor]);
    struct Miesto {
      std::int64_t sekundy;
      std::uint32_t hovor;
      bool cas;  // a time at all: a call without one comes first
    };
    std::vector<Miesto> poradie;
    poradie.reserve(s_.hovory.size());
    for (std::size_t i = 0; i < s_.hovory.size(); ++i) {
      const Cas& t = s_.hovory[i].Start;
      poradie.push_back({t.JeNula() ? 0 : t.Unix(), static_cast<std::uint32_t>(i), !t.JeNula()});
    }
    auto text = [&](const HovorRozuctovania& c) {
      const SuctySkupiny& g = sucty_[static_cast<std::size_t>(c.Kluc)];
      return podlaLinked_.Text(g.linkedOd, g.linkedDlzka);
    };
    auto pred = [&](const Miesto& a, const Miesto& b) {
      if (a.cas != b.cas) return b.cas;
      if (a.sekundy != b.sekundy) return a.sekundy < b.sekundy;
      const HovorRozuctovania& x = s_.hovory[a.hovor];
      const HovorRozuctovania& y = s_.hovory[b.hovor];
      if (x.DruhKluca != y.DruhKluca) return x.DruhKluca < y.DruhKluca;
      if (x.DruhKluca == HovorRozuctovania::kKlucPrepojeny) return text(x) < text(y);
      return PredVlastnymKlucom(x.Kluc, y.Kluc);
    };
    if (std::is_sorted(poradie.begin(), poradie.end(), pred)) {
      // Read in that order already (the usual case): only the keys change.
      for (std::size_t miesto = 0; miesto < s_.hovory.size(); ++miesto) {
        HovorRozuctovania& c = s_.hovory[miesto];
        if (c.DruhKluca == HovorRozuctovania::kKlucPrepojeny) c.Kluc = static_cast<std::int64_t>(miesto);
      }
      return;
    }
    std::sort(poradie.begin(), poradie.end(), pred);
    std::vector<HovorRozuctovania> zoradene;
    zoradene.reserve(poradie.size());
    for (std::size_t miesto = 0; miesto < poradie.size(); ++miesto) {
      HovorRozuctovania& c = zoradene.emplace_back(std::move(s_.hovory[poradie[miesto].hovor]));
      if (c.DruhKluca == HovorRozuctovania::kKlucPrepojeny) c.Kluc = static_cast<std::int64_t>(miesto);
    }
    s_.hovory = std::move(zoradene);
  }

private:
  // A leg that groups with others under its linked ID.
  Hotovo PrepojenaNoha(const RiadokNohy& r, const ZaciatokNohy& zaciatok) {
    const std::string_view linked = r.linked;
    const SlovnikTextov::Zapis kluc = podlaLinked_.Vloz(linked, sucty_.size());
    auto skore = SkoreZastupcuNohy(db_, skoreVSQL_, r, zaciatok);
    if (!skore) return Zlyhanie(skore.error());
    if (kluc.novy) {
      HovorRozuctovania& c = s_.hovory.emplace_back();
      SuctySkupiny& g = sucty_.emplace_back();
      NohaSkupiny(r, zaciatok, *skore, g, c, stlpecNazvu_);
      c.Kluc = static_cast<std::int64_t>(sucty_.size() - 1);  // its sums, until Dokonci ranks it
      g.linkedOd = kluc.od;
      g.linkedDlzka = linked.size();
      g.hovor = s_.hovory.size() - 1;
      return {};
    }
    // A further leg of a call already read.
    SuctySkupiny& g = sucty_[kluc.cislo];
    NohaSkupiny(r, zaciatok, *skore, g, s_.hovory[g.hovor], stlpecNazvu_);
    return {};
  }

  Spojenie& db_;
  const CallFilter& f_;
  StranaZaznamov<HovorRozuctovania>& s_;
  std::vector<SuctySkupiny> sucty_;
  SlovnikTextov podlaLinked_;
  std::optional<Prikaz> skoreVSQL_;
  const int stlpecNazvu_;
};

// ---- the allocation handed over while it is read ----
//
// One pass over the hull of the parts' ranges in the start-time index. A
// call whose legs all lie in one hour is complete once the pass has left
// that hour, so each hour's calls go to the receivers, in the allocation's
// order, as soon as the next hour begins: the read holds an hour, not a
// month. The calls whose legs lie in several hours are those the store
// lists in calls_zmiesane with the hour among their differences (its own
// writes keep that list in their transaction, and no write of the store
// moves a leg's start); they are read whole before the pass and join the
// hour of their representative. What the pass cannot place exactly (a
// start not in the store's own form, a linked ID that is not a text, the
// hours going back) makes it give up, and the parts are read as
// HovoryNaRozuctovanie reads them.

// The columns of the pass: those of the grouped allocation read (the row
// id and the linked ID after the plain ones) and the destination name.
constexpr int kStlpecNazvuPriebezne = 11;

// One call of the hour being read (or of the calls read up front).
struct ClenHodiny {
  HovorRozuctovania c;
  SuctySkupiny g;      // a linked call's sums
  std::string linked;  // a linked call's ID
  std::int64_t sekundy = 0;
  std::uint32_t poradie = 0;  // where its leg came in the pass (a plain read keeps that order)
  bool vopred = false;        // read up front: complete already
};

// PredVRozuctovani, with the texts of the keys at hand.
bool PredVHodine(const ClenHodiny& a, const ClenHodiny& b) {
  if (a.sekundy != b.sekundy) return a.sekundy < b.sekundy;
  if (a.c.DruhKluca != b.c.DruhKluca) return a.c.DruhKluca < b.c.DruhKluca;
  if (a.c.DruhKluca == HovorRozuctovania::kKlucPrepojeny && a.linked != b.linked) return a.linked < b.linked;
  if (a.c.DruhKluca == HovorRozuctovania::kKlucVlastny && a.c.Kluc != b.c.Kluc) {
    return PredVlastnymKlucom(a.c.Kluc, b.c.Kluc);
  }
  return a.poradie < b.poradie;
}

// The score of a leg of a linked call, the statement SQLite is asked by
// prepared once for the pass.
struct SkoreNoh {
  Spojenie& db;
  std::optional<Prikaz> prikaz;
  Vysledok<SkoreZastupcu> operator()(const RiadokNohy& r, const ZaciatokNohy& z) {
    return SkoreZastupcuNohy(db, prikaz, r, z);
  }
};

// The calls of one part that are not yet handed over, their slots kept
// from hour to hour so that their texts keep their room.
class ZasobnikHovorov {
public:
  ZasobnikHovorov(bool zoskupit, bool prepojene) : zoskupit_(zoskupit), prepojene_(prepojene) {}

  // One leg read (its linked ID a text or none); `skore` gives its score
  // when a linked call needs it.
  Hotovo Pridaj(const RiadokNohy& r, const ZaciatokNohy& z, std::uint32_t poradie, int stlpecNazvu, SkoreNoh& skore) {
    bool prepojeny = zoskupit_ && !r.linked.empty();
    if (prepojeny && !prepojene_) prepojeny = r.typSmeru == SQLITE_TEXT && r.smer == kPrichadzajuci;
    if (!prepojeny) {
      ClenHodiny& m = Novy(z, poradie);
      CitajNaRozuctovanie(r, z, m.c, stlpecNazvu);
      if (zoskupit_) {
        m.c.Cost = 0.0 + m.c.Cost;
        m.c.DruhKluca = HovorRozuctovania::kKlucVlastny;
        m.c.Kluc = r.id;
      }
      return {};
    }
    auto s = skore(r, z);
    if (!s) return Zlyhanie(s.error());
    const SlovnikTextov::Zapis kluc = podlaLinked_.Vloz(r.linked, n_);
    if (kluc.novy) {
      ClenHodiny& m = Novy(z, poradie);
      NohaSkupiny(r, z, *s, m.g, m.c, stlpecNazvu);
      m.linked.assign(r.linked);
      return {};
    }
    ClenHodiny& m = clenovia_[kluc.cislo];
    NohaSkupiny(r, z, *s, m.g, m.c, stlpecNazvu);
    m.sekundy = m.c.Start.Unix();
    return {};
  }

  // The calls read up front, complete and in start order.
  void Uzavri() {
    for (std::size_t i = 0; i < n_; ++i) {
      ClenHodiny& m = clenovia_[i];
      if (m.c.DruhKluca == HovorRozuctovania::kKlucPrepojeny) UzavriSkupinu(m.g, m.c);
      m.vopred = true;
    }
    std::sort(clenovia_.begin(), clenovia_.begin() + static_cast<std::ptrdiff_t>(n_),
              [](const ClenHodiny& a, const ClenHodiny& b) { return a.sekundy < b.sekundy; });
  }

  // Hands over the calls of the hour and those read up front that start
  // before `koniec` (seconds), in the allocation's order.
  void Odovzdaj(ZasobnikHovorov& vopred, std::int64_t koniec, OdberRozuctovania& odber) {
    while (vopred.dalsi_ < vopred.n_ && vopred.clenovia_[vopred.dalsi_].sekundy < koniec) {
      Novy({}, 0) = vopred.clenovia_[vopred.dalsi_++];
    }
    for (std::size_t i = 0; i < n_; ++i) {
      ClenHodiny& m = clenovia_[i];
      if (m.vopred || m.c.DruhKluca != HovorRozuctovania::kKlucPrepojeny) continue;
      UzavriSkupinu(m.g, m.c);
    }
    poradie_.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) poradie_[i] = static_cast<std::uint32_t>(i);
    auto pred = [&](std::uint32_t a, std::uint32_t b) { return PredVHodine(clenovia_[a], clenovia_[b]); };
    if (!std::is_sorted(poradie_.begin(), poradie_.end(), pred)) std::sort(poradie_.begin(), poradie_.end(), pred);
    for (std::uint32_t i : poradie_) odber.Pridaj(clenovia_[i].c);
    n_ = 0;
    podlaLinked_.Vyprazdni();
  }

private:
  ClenHodiny& Novy(const ZaciatokNohy& z, std::uint32_t poradie) {
    if (n_ == clenovia_.size()) clenovia_.emplace_back();
    ClenHodiny& m = clenovia_[n_++];
    m.c.DruhKluca = HovorRozuctovania::kBezKluca;
    m.c.Kluc = 0;
    m.sekundy = z.sekundy.value_or(0);
    m.poradie = poradie;
    m.vopred = false;
    m.g.skladanie.Vyprazdni();  // the slot's call of an hour before
    return m;
  }

  const bool zoskupit_, prepojene_;
  std::vector<ClenHodiny> clenovia_;
  std::size_t n_ = 0;
  std::size_t dalsi_ = 0;  // of the calls read up front: the next not handed over
  SlovnikTextov podlaLinked_;
  std::vector<std::uint32_t> poradie_;
};

struct HashTextu {
  using is_transparent = void;
  std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>()(t); }
};

class CitanieNaRozuctovanie {
public:
  CitanieNaRozuctovanie(Spojenie& db, const CallFilter& f, std::span<const CastRozuctovania> casti, bool sNazvom)
      : db_(db), stlpecNazvu_(sNazvom ? kStlpecNazvuPriebezne : -1) {
    casti_.reserve(casti.size());
    CallFilter obal = f;
    obal.From = casti.front().From;
    obal.To = casti.front().To;
    for (const CastRozuctovania& c : casti) {
      if (c.From < obal.From) obal.From = c.From;
      if (obal.To < c.To) obal.To = c.To;
      casti_.push_back({c, CasDB(c.From), CasDB(c.To)});
    }
    for (Cast& c : casti_) c.celyRozsah = c.od == CasDB(obal.From) && c.po == CasDB(obal.To);
    pod_ = podmienka(obal);
    od_ = CasDB(obal.From).substr(0, 13);
    po_ = CasDB(obal.To).substr(0, 13);
    stlpce_ =
        std::string("SELECT ext, start_time, direction, dst, status, billsec, cost, trunk, private, id, linked_id") +
        (sNazvom ? ", dst_name" : "") + " FROM calls INDEXED BY ";
  }

  // Every part read through: true; false when the pass gave up (the
  // receivers then hold a part of it); the store's error.
  Vysledok<bool> Citaj() {
    auto z = NajdiZmiesane();
    if (!z) return Zlyhanie(z.error());
    if (!*z) return false;
    if (!zmiesane_.empty()) {
      auto v = CitajVopred();
      if (!v || !*v) return v;
    }
    auto p = db_.Priprav(stlpce_ + "idx_calls_start " + pod_.text);
    if (!p) return Zlyhanie(p.error());
    if (auto r = p->NaviazVsetky(pod_.argumenty); !r) return Zlyhanie(r.error());
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      auto n = Noha(*p);
      if (!n || !*n) return n;
    }
    for (Cast& c : casti_) c.hodina.Odovzdaj(c.vopred, std::numeric_limits<std::int64_t>::max(), *c.cast.odber);
    return true;
  }

private:
  struct Cast {
    CastRozuctovania cast;
    std::string od, po;  // the range as database time texts
    ZasobnikHovorov hodina{cast.Zoskupit, cast.ZoskupitPrepojene};
    ZasobnikHovorov vopred{cast.Zoskupit, cast.ZoskupitPrepojene};
    bool celyRozsah = false;  // the hull's own range: the statement's condition says it
    bool Obsahuje(std::string_view start) const { return celyRozsah || (start >= od && start < po); }
  };

  // The linked IDs of the calls with legs in several hours, at least one
  // of them in the hull's (the list's first bit of differences: forwarded
  // calls whose legs differ only in direction or trunk stay in the pass);
  // false when one is not a text.
  Vysledok<bool> NajdiZmiesane() {
    auto p = db_.Priprav(
        "SELECT DISTINCT linked_id FROM calls_zmiesane WHERE hodina >= ? AND hodina <= ? AND (rozdiely & 1) <> 0");
    if (!p) return Zlyhanie(p.error());
    if (auto r = p->NaviazVsetky({od_, po_}); !r) return Zlyhanie(r.error());
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) return true;
      if (p->Typ(0) != SQLITE_TEXT) return false;
      zmiesane_.emplace(p->Pohlad(0));
    }
  }

  // The legs of those calls, whole, into the grouped parts' calls read up front.
  Vysledok<bool> CitajVopred() {
    auto p = db_.Priprav(stlpce_ + "idx_calls_linked " + pod_.text +
                         " AND linked_id IN (SELECT linked_id FROM calls_zmiesane WHERE hodina >= ? AND hodina <= ? "
                         "AND (rozdiely & 1) <> 0)"
                         " ORDER BY linked_id, start_time, id");
    if (!p) return Zlyhanie(p.error());
    std::vector<HodnotaDB> hodnoty = pod_.argumenty;
    hodnoty.push_back(od_);
    hodnoty.push_back(po_);
    if (auto r = p->NaviazVsetky(hodnoty); !r) return Zlyhanie(r.error());
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      std::string_view start;
      const std::optional<ZaciatokNohy> z = Zaciatok(*p, start);
      if (!z) return false;
      const RiadokNohy r = CitajRiadok(*p, true, stlpecNazvu_);
      if (r.typLinked != SQLITE_TEXT) return false;
      for (Cast& c : casti_) {
        if (!c.cast.Zoskupit || !c.Obsahuje(start)) continue;
        if (auto h = c.vopred.Pridaj(r, *z, 0, stlpecNazvu_, skore_); !h) return Zlyhanie(h.error());
      }
    }
    for (Cast& c : casti_) c.vopred.Uzavri();
    return true;
  }

  // A leg of the pass.
  Vysledok<bool> Noha(const Prikaz& p) {
    std::string_view start;
    const std::optional<ZaciatokNohy> z = Zaciatok(p, start);
    if (!z) return false;
    const RiadokNohy r = CitajRiadok(p, true, stlpecNazvu_);
    if (r.typLinked != SQLITE_TEXT && r.typLinked != SQLITE_NULL) return false;
    const std::string_view hodina = start.substr(0, 13);
    if (hodina != hodinaTextu_) {
      if (hodina < hodinaTextu_) return false;
      for (Cast& c : casti_) c.hodina.Odovzdaj(c.vopred, koniecHodiny_, *c.cast.odber);
      hodinaTextu_.assign(hodina);
      koniecHodiny_ = *z->sekundy - *z->sekundy % 3600 + 3600;
    }
    const bool zmiesany = !r.linked.empty() && !zmiesane_.empty() && zmiesane_.find(r.linked) != zmiesane_.end();
    const std::uint32_t poradie = nohy_++;
    for (Cast& c : casti_) {
      if ((zmiesany && c.cast.Zoskupit) || !c.Obsahuje(start)) continue;
      if (auto h = c.hodina.Pridaj(r, *z, poradie, stlpecNazvu_, skore_); !h) return Zlyhanie(h.error());
    }
    return true;
  }

  // The start of a leg in the store's own form; none for any other.
  static std::optional<ZaciatokNohy> Zaciatok(const Prikaz& p, std::string_view& text) {
    if (p.Typ(1) != SQLITE_TEXT) return std::nullopt;
    text = p.Pohlad(1);
    const std::optional<std::int64_t> s = SekundyVlastnehoTvaru(text);
    if (!s || *s < 0) return std::nullopt;
    return ZaciatokNohy{Cas::ZUnix(*s, 0), *s};
  }

  Spojenie& db_;
  const int stlpecNazvu_;
  std::vector<Cast> casti_;
  Podmienka pod_;
  std::string od_, po_;  // the hours of the hull's bounds
  std::string stlpce_;
  std::unordered_set<std::string, HashTextu, std::equal_to<>> zmiesane_;
  std::string hodinaTextu_;
  std::int64_t koniecHodiny_ = 0;
  std::uint32_t nohy_ = 0;
  SkoreNoh skore_{db_, std::nullopt};
};

}  // namespace

StranaRozuctovania Store::HovoryNaRozuctovanie(const CallFilter& f, bool sNazvom) {
  std::lock_guard<std::mutex> zamok(mu_);
  return NaRozuctovanie(f, sNazvom);
}

StranaRozuctovania Store::NaRozuctovanie(const CallFilter& f, bool sNazvom) {
  const Podmienka pod = podmienka(f);
  // The plain columns, and for a leg that groups with others its linked ID.
  const std::string sql = std::string("SELECT ext, start_time, direction, dst, status, billsec, cost, trunk, private") +
                          (f.Zoskupit ? ", id, linked_id" : "") + (sNazvom ? ", dst_name" : "") + " FROM " +
                          dotazy::Zdroj(f) + " " + pod.text;
  const int stlpecNazvu = StlpecNazvu(f.Zoskupit, sNazvom);
  StranaRozuctovania s;
  const std::size_t odhad = OdhadRozuctovania(db_, suhrnyNeplatne_, f, pod);
  std::optional<Chyba> chyba;
  auto p = db_.Priprav(sql);
  if (!p) {
    chyba = ChybaDotazu(p.error());
  } else if (auto r = p->NaviazVsetky(pod.argumenty); !r) {
    chyba = ChybaDotazu(r.error());
  }
  s.hodnota.hovory.reserve(odhad);
  if (!f.Zoskupit) {
    if (!chyba) CitajNohyNaRozuctovanie(*p, s.hodnota, chyba, stlpecNazvu);
  } else {
    SkupinyNaRozuctovanie skupiny(db_, f, s.hodnota, stlpecNazvu);
    if (!chyba) skupiny.Citaj(*p, chyba);
    skupiny.Dokonci();
  }
  s.chyba = std::move(chyba);
  s.hodnota.spolu = static_cast<std::int64_t>(s.hodnota.hovory.size());
  return s;
}

Hotovo Store::Rozuctuj(const CallFilter& f, std::span<const CastRozuctovania> casti, bool sNazvom) {
  if (casti.empty()) return {};
  std::lock_guard<std::mutex> zamok(mu_);
  for (const CastRozuctovania& c : casti) c.odber->Zacni();
  // The pass leans on the kept list of calls whose legs differ: the store's
  // own writes keep it, any other write has it counted anew first. One
  // extension, a list of ids or one call are read through other indexes.
  const CitanieSuhrnov kontrola(*this);
  if (f.Ext.empty() && f.IDs.empty() && f.LinkedID.empty() && kontrola.Aktualne()) {
    CitanieNaRozuctovanie citanie(db_, f, casti, sNazvom);
    auto r = citanie.Citaj();
    if (!r) return Zlyhanie(ChybaDotazu(r.error()));
    if (*r) return {};
  }
  return RozuctujPoCastiach(f, casti, sNazvom);
}

Hotovo Store::RozuctujPoCastiach(const CallFilter& f, std::span<const CastRozuctovania> casti, bool sNazvom) {
  for (const CastRozuctovania& c : casti) {
    c.odber->Zacni();
    CallFilter g = f;
    g.From = c.From;
    g.To = c.To;
    g.Zoskupit = c.Zoskupit;
    g.ZoskupitPrepojene = c.ZoskupitPrepojene;
    StranaRozuctovania s = NaRozuctovanie(g, sNazvom);
    if (s.chyba) return Zlyhanie(*s.chyba);
    for (const HovorRozuctovania* h : PoradieRozuctovania(s.hodnota.hovory)) c.odber->Pridaj(*h);
  }
  return {};
}

}  // namespace brevlin
