#include "store/prechod_strany.h"

#include <sqlite3.h>

#include <optional>
#include <queue>
#include <unordered_set>
#include <vector>

#include "store/dotazy.h"
#include "store/hovor_rozuctovania.h"
#include "store/skupenie.h"
#include "store/slovnik_textov.h"
#include "store/suhrny.h"

namespace brevlin {

namespace {

using namespace dotazy;

bool Zoskupitelny(const CallFilter& f, std::string_view smer, std::string_view linked) {
  return !linked.empty() && (f.ZoskupitPrepojene || smer == kPrichadzajuci);
}

// ---- the grouped page walked newest first ----
//
// A walked page is the slice of the list that the one grouping statement
// (SqlStranySkupin) gives. That statement reads a call's legs in the order
// of the index it walks and keeps the first leg of the highest score as the
// representative (each leg in turn while none has a score, as MAX keeps the
// bare columns), adds the sums in that order, and lists the calls by their
// representative's start, newest first, and the calls of one start by
// their GROUP BY key, greatest first. The walk reads the legs newest first.
// A call whose legs all lie in one hour is complete once the walk has left
// that hour, so it is put together from the walk's own legs. The calls
// whose legs lie in several hours (the store lists them in calls_zmiesane
// with the hour among their differences; its own writes keep the list in
// their transaction and no write moves a leg's start), a leg whose start
// is not in the store's own form, and every call when the list is not
// trusted are read whole by their linked ID when the walk meets their
// first leg. A call's place is never later than its newest leg, so once
// the walk has passed a start, and no call still being put together has
// a leg after it, every call placed after that start is final.

// One row of the walked list: a leg of its own or a linked call, its texts
// kept in the walk's buffer of texts. The page's rows are read by their
// representative's row id once they are on the page.
struct PolozkaStrany {
  std::size_t poradieOd = 0, poradieDlzka = 0;  // the representative's start_time text
  std::size_t linkedOd = 0, linkedDlzka = 0;    // a linked call's ID, its key after 'h:'
  bool vlastny = true;                          // a leg of its own, keyed 'z:' and its row id
  std::int64_t id = 0;                          // the representative's row id
  SuctyHovoru sucty;                            // a linked call's
};

// Whether `a` comes after `b` in the list.
struct NeskorVZozname {
  const std::string* texty;
  std::string_view Text(std::size_t od, std::size_t dlzka) const { return std::string_view(*texty).substr(od, dlzka); }
  bool operator()(const PolozkaStrany& a, const PolozkaStrany& b) const {
    const std::string_view pa = Text(a.poradieOd, a.poradieDlzka), pb = Text(b.poradieOd, b.poradieDlzka);
    if (pa != pb) return pa < pb;
    if (a.vlastny != b.vlastny) return !a.vlastny;
    if (a.vlastny) return PredVlastnymKlucom(a.id, b.id);
    return Text(a.linkedOd, a.linkedDlzka) < Text(b.linkedOd, b.linkedDlzka);
  }
};

// A linked call put together leg by leg (the columns of kStlpceSkenu): its
// representative so far and its sums. `odKonca`: the legs come in the
// reverse of the statement's order (the walk's own).
struct SkladanaSkupina {
  std::string linked;
  SkladanieHovoru<SuctyOdKonca> skladanie;
  std::int64_t id = 0;
  std::size_t poradieOd = 0, poradieDlzka = 0;

  // `texty`: where the representative's start is kept.
  void Pridaj(const Prikaz& p, const SkoreZastupcu& s, bool odKonca, std::string& texty) {
    const HodnotyNohy n{p.Cislo(kSkenTrvanie), p.Cislo(kSkenHovor), p.Realne(kSkenCena)};
    if (!skladanie.Pridaj(n, s, odKonca)) return;
    id = p.Cislo(kSkenId);
    const std::string_view start = p.Pohlad(kSkenStart);
    poradieOd = texty.size();
    poradieDlzka = start.size();
    texty.append(start);
  }

  // The call once all its legs are in, keyed by the linked ID at `linkedOd`.
  PolozkaStrany Uzavri(std::size_t linkedOd, std::size_t linkedDlzka, bool odKonca) const {
    return PolozkaStrany{poradieOd, poradieDlzka, linkedOd, linkedDlzka, false, id, skladanie.sucty.Uzavri(odKonca)};
  }
};

class PrechodStrany {
public:
  // `f`: the walked range, `cely` the list's, whose condition a call read
  // whole keeps. `hranica`: the walk ends at this hour boundary (a database
  // time text) and the rows after it are counted; the linked calls that
  // cross it are placed by their whole groups, those placed after it left
  // to the rows counted there.
  // `poHodinach`: the kept list of calls whose legs lie in several hours
  // can be trusted, and the walk goes through the start-time or the
  // extension index.
  PrechodStrany(Spojenie& db, const CallFilter& f, const CallFilter& cely, const std::string& hranica, bool poHodinach,
                std::int64_t limit, std::int64_t offset, StranaHovorov& s)
      : db_(db),
        f_(f),
        cely_(cely),
        hranica_(hranica),
        poHodinach_(poHodinach),
        limit_(limit),
        offset_(offset),
        s_(s) {}

  // The page of the range of `pod` (the filter's condition).
  Hotovo Prejdi(const Podmienka& pod) {
    if (!hranica_.empty()) {
      if (auto h = CezHranicu(); !h) return h;
    }
    auto sken = db_.Priprav(SqlSkenu(f_, pod));
    if (!sken) return Zlyhanie(sken.error());
    if (auto r = sken->NaviazVsetky(pod.argumenty); !r) return r;
    for (;;) {
      auto k = sken->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      auto plna = Noha(*sken);
      if (!plna) return Zlyhanie(plna.error());
      if (*plna) return {};
    }
    UzavriHodinu();
    return Odovzdaj(std::nullopt).map([](bool) {});
  }

private:
  // One leg of the walk; true once the page is full.
  Vysledok<bool> Noha(const Prikaz& p) {
    const bool text = p.Typ(kSkenStart) == SQLITE_TEXT;
    const std::string_view start = p.Pohlad(kSkenStart);
    if (n_ > 0 && start < zaciatokHodiny_) UzavriHodinu();
    // Everything not yet read starts no later than this leg.
    auto plna = Odovzdaj(n_ > 0 ? std::string_view(najnovsiaOtvorena_) : start);
    if (!plna || *plna) return plna;
    const std::string_view linked = p.Pohlad(kSkenLinked);
    if (!Zoskupitelny(f_, p.Pohlad(kSkenSmer), linked)) {
      PolozkaStrany v;
      v.poradieOd = texty_.size();
      v.poradieDlzka = start.size();
      texty_.append(start);
      v.id = p.Cislo(kSkenId);
      cakajuce_.push(v);
      return false;
    }
    kluc_.assign(linked);
    if (videne_.count(kluc_) != 0) return false;
    const std::optional<std::int64_t> sekundy = text ? SekundyVlastnehoTvaru(start) : std::nullopt;
    if (poHodinach_ && sekundy && *sekundy >= 0) {
      if (start.substr(0, 13) != hodina_) {
        if (auto h = NovaHodina(start.substr(0, 13)); !h) return Zlyhanie(h.error());
      }
      if (zmiesane_.count(kluc_) == 0) {
        auto s = SkoreNohyWalku(p, *sekundy);
        if (!s) return Zlyhanie(s.error());
        if (n_ == 0) najnovsiaOtvorena_.assign(start);
        const SlovnikTextov::Zapis z = otvorene_.Vloz(kluc_, n_);
        if (z.novy) {
          if (n_ == skupiny_.size()) skupiny_.emplace_back();
          skupiny_[n_].skladanie.Vyprazdni();
          skupiny_[n_++].linked.assign(kluc_);
        }
        skupiny_[z.cislo].Pridaj(p, *s, true, texty_);
        return false;
      }
    }
    videne_.insert(kluc_);
    if (auto h = CelyHovor(); !h) return Zlyhanie(h.error());
    return false;
  }

  // The linked calls with legs on both sides of `hranica_`, read before the
  // walk. The rows counted from the boundary on hold each of them; those
  // placed before it are in the walk's part of the list as well, so the
  // walk skips one more row for each.
  Hotovo CezHranicu() {
    auto q = db_.Priprav(
        "SELECT DISTINCT a.linked_id FROM calls_zmiesane AS a INDEXED BY idx_calls_zmiesane_hodina JOIN calls_zmiesane "
        "AS b ON b.linked_id = a.linked_id WHERE a.hodina >= ?1 AND a.hodina < ?2 AND b.hodina >= ?2 AND b.hodina <= "
        "?3");
    if (!q) return Zlyhanie(q.error());
    if (auto h = q->NaviazVsetky(
            {suhrny::HodinaZTextu(CasDB(cely_.From)), hranica_.substr(0, 13), suhrny::HodinaZTextu(CasDB(cely_.To))});
        !h) {
      return h;
    }
    for (;;) {
      auto k = q->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) return {};
      kluc_ = q->Text(0);
      if (!videne_.insert(kluc_).second) continue;
      auto pred = CelyHovor();
      if (!pred) return Zlyhanie(pred.error());
      if (*pred) ++offset_;
    }
  }

  // The score of a leg of the walk.
  Vysledok<SkoreZastupcu> SkoreNohyWalku(const Prikaz& p, std::int64_t sekundy) {
    RiadokNohy r;
    r.typExt = p.Typ(kSkenExt);
    r.typStavu = p.Typ(kSkenStav);
    r.typHovoru = p.Typ(kSkenHovor);
    r.ext = p.Pohlad(kSkenExt);
    r.stav = p.Pohlad(kSkenStav);
    r.billsec = p.Cislo(kSkenHovor);
    r.id = p.Cislo(kSkenId);
    return SkoreZastupcuNohy(db_, skore_, r, ZaciatokNohy{Cas(), sekundy});
  }

  // The calls of the hour `hodina` listed with legs in other hours too.
  Hotovo NovaHodina(std::string_view hodina) {
    hodina_.assign(hodina);
    zaciatokHodiny_ = hodina_ + ":00:00Z";
    zmiesane_.clear();
    auto q =
        db_.PripravRaz(zmiesanePrikaz_,
                       "SELECT linked_id FROM calls_zmiesane INDEXED BY idx_calls_zmiesane_hodina WHERE hodina = ? "
                       "AND (rozdiely & 1) <> 0");
    if (!q) return Zlyhanie(q.error());
    if (auto h = (*q)->NaviazOdkaz(1, hodina_); !h) return h;
    for (;;) {
      auto k = (*q)->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      zmiesane_.insert((*q)->Text(0));
    }
    (*q)->Reset();
    return {};
  }

  // The linked call `kluc_` read whole, in the statement's order; true
  // when it has legs on both sides of `hranica_` and is placed before it.
  Vysledok<bool> CelyHovor() {
    if (!skupina_) podHovoru_ = PodmienkaHovoru(cely_);
    auto q = db_.PripravRaz(skupina_, SqlSkupiny(cely_, podHovoru_));
    if (!q) return Zlyhanie(q.error());
    auto hodnoty = podHovoru_.argumenty;
    hodnoty.push_back(kluc_);
    if (auto h = (*q)->NaviazVsetky(hodnoty); !h) return Zlyhanie(h.error());
    SkladanaSkupina& g = celaSkupina_;
    g.skladanie.Vyprazdni();
    bool predHranicou = false, zaHranicou = false;
    for (;;) {
      auto k = (*q)->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      if (!hranica_.empty()) ((*q)->Pohlad(kSkenStart) < hranica_ ? predHranicou : zaHranicou) = true;
      g.Pridaj(**q, SkoreZoStlpca(**q, kSkenSkore), false, texty_);
    }
    (*q)->Reset();
    if (g.skladanie.Prazdne()) return false;
    if (!hranica_.empty() && std::string_view(texty_).substr(g.poradieOd, g.poradieDlzka) >= hranica_) return false;
    const std::size_t od = texty_.size();
    texty_.append(kluc_);
    cakajuce_.push(g.Uzavri(od, kluc_.size(), false));
    return predHranicou && zaHranicou;
  }

  // The calls of the hour left are complete.
  void UzavriHodinu() {
    for (std::size_t i = 0; i < n_; ++i) {
      const SkladanaSkupina& g = skupiny_[i];
      const std::size_t od = texty_.size();
      texty_.append(g.linked);
      cakajuce_.push(g.Uzavri(od, g.linked.size(), true));
    }
    n_ = 0;
    otvorene_.Vyprazdni();
  }

  // Hands over the calls placed after `hranica` (all of them without
  // one), in the list's order; true once the page is full.
  Vysledok<bool> Odovzdaj(std::optional<std::string_view> hranica) {
    while (!cakajuce_.empty()) {
      const PolozkaStrany& v = cakajuce_.top();
      if (hranica && std::string_view(texty_).substr(v.poradieOd, v.poradieDlzka) <= *hranica) return false;
      if (preskocene_ < offset_) {
        ++preskocene_;
      } else if (auto h = NaStranu(v); !h) {
        return Zlyhanie(h.error());
      }
      cakajuce_.pop();
      if (static_cast<std::int64_t>(s_.hodnota.hovory.size()) >= limit_) return true;
    }
    return false;
  }

  // A row of the page: its representative's columns and its sums.
  Hotovo NaStranu(const PolozkaStrany& v) {
    auto q = db_.PripravRaz(riadok_, std::string("SELECT ") + kStlpce + " FROM calls WHERE id = ?");
    if (!q) return Zlyhanie(q.error());
    if (auto h = (*q)->NaviazCislo(1, v.id); !h) return h;
    auto k = (*q)->Krok();
    if (!k) return Zlyhanie(k.error());
    if (!*k) return Zlyhanie(Chyba("hovor " + std::to_string(v.id) + " sa stratil"));
    Call c = CitajHovor(**q);
    (*q)->Reset();
    if (!v.vlastny) PouziSucty(v.sucty, c);
    s_.hodnota.hovory.push_back(std::move(c));
    return {};
  }

  Spojenie& db_;
  const CallFilter &f_, &cely_;
  const std::string hranica_;
  const bool poHodinach_;
  const std::int64_t limit_;
  std::int64_t offset_;
  StranaHovorov& s_;
  std::int64_t preskocene_ = 0;
  std::string texty_;  // the walk's texts, which the rows point into
  std::priority_queue<PolozkaStrany, std::vector<PolozkaStrany>, NeskorVZozname> cakajuce_{NeskorVZozname{&texty_}};
  std::unordered_set<std::string> videne_;  // the linked calls read whole
  // The linked calls of the hour being walked, numbered in the order they came.
  SlovnikTextov otvorene_;
  std::vector<SkladanaSkupina> skupiny_;
  std::size_t n_ = 0;
  SkladanaSkupina celaSkupina_;
  std::string najnovsiaOtvorena_;  // the newest leg of the open calls
  std::string hodina_, zaciatokHodiny_;
  std::unordered_set<std::string> zmiesane_;  // of `hodina_`
  std::string kluc_;                          // the linked ID of the leg at hand
  Podmienka podHovoru_;
  std::optional<Prikaz> skupina_, zmiesanePrikaz_, skore_, riadok_;
};

}  // namespace

void StranaPostupne(Spojenie& db, const CallFilter& f, const Podmienka& pod, const CallFilter& cely,
                    const std::string& hranica, bool poHodinach, std::int64_t limit, std::int64_t offset,
                    StranaHovorov& s) {
  PrechodStrany p(db, f, cely, hranica, poHodinach, limit, offset, s);
  if (auto r = p.Prejdi(pod); !r) s.chyba = ChybaDotazu(r.error());
}

}  // namespace brevlin
