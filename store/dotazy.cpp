#include "store/dotazy.h"
#include "store/suhrny.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <new>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace brevlin {

std::string zastupneZnaky(int n) {
  if (n <= 0) return "NULL";
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s += '?';
  }
  return s;
}

namespace {

// SQLite builds a temporary table for a list of more than two values at
// every run of a statement; a few comparisons say the same without it (a
// leg without an extension matches neither form). Lists up to these sizes
// are written as comparisons: the hidden extensions in every statement, a
// department's extensions in the statement run once per call of a grouped
// page (the others seek the extension index with the list).
constexpr std::size_t kNerovnosti = 16;
constexpr std::size_t kRovnosti = 64;

// The filter's lists of extensions, appended to `p`.
void PridajKlapky(Podmienka& p, const CallFilter& f, bool jedenHovor) {
  if (jedenHovor && !f.Klapky.empty() && f.Klapky.size() <= kRovnosti) {
    for (std::size_t i = 0; i < f.Klapky.size(); ++i) p.text += i == 0 ? " AND (ext = ?" : " OR ext = ?";
    p.text += ")";
    for (const auto& k : f.Klapky) p.argumenty.push_back(k);
  } else if (!f.Klapky.empty()) {
    p.text += " AND ext IN (" + zastupneZnaky(static_cast<int>(f.Klapky.size())) + ")";
    for (const auto& k : f.Klapky) p.argumenty.push_back(k);
  }
  if (f.BezKlapiek.size() <= (jedenHovor ? kRovnosti : kNerovnosti)) {
    for (const auto& k : f.BezKlapiek) {
      p.text += " AND ext <> ?";
      p.argumenty.push_back(k);
    }
  } else {
    p.text += " AND ext NOT IN (" + zastupneZnaky(static_cast<int>(f.BezKlapiek.size())) + ")";
    for (const auto& k : f.BezKlapiek) p.argumenty.push_back(k);
  }
}

Podmienka PodmienkaS(const CallFilter& f, bool jedenHovor) {
  Podmienka p;
  p.text = "WHERE start_time >= ? AND start_time < ?";
  p.argumenty.push_back(CasDB(f.From));
  p.argumenty.push_back(CasDB(f.To));
  p.text += f.Zmazane ? " AND deleted_at IS NOT NULL" : " AND deleted_at IS NULL";
  if (f.Sukromne == "1") {
    p.text += " AND COALESCE(private,0) = 1";
  } else if (f.Sukromne == "0") {
    p.text += " AND COALESCE(private,0) = 0";
  }
  PridajKlapky(p, f, jedenHovor);
  if (!f.IDs.empty()) {
    p.text += " AND id IN (" + zastupneZnaky(static_cast<int>(f.IDs.size())) + ")";
    for (auto id : f.IDs) p.argumenty.push_back(id);
  }
  if (!f.LinkedID.empty()) {
    p.text += " AND linked_id = ?";
    p.argumenty.push_back(f.LinkedID);
  }
  if (!f.Ext.empty()) {
    p.text += " AND ext = ?";
    p.argumenty.push_back(f.Ext);
  }
  if (!f.Direction.empty()) {
    p.text += " AND direction = ?";
    p.argumenty.push_back(f.Direction);
  }
  if (!f.Trunk.empty()) {
    p.text += " AND trunk = ?";
    p.argumenty.push_back(f.Trunk);
  }
  if (!f.Search.empty()) {
    p.text += " AND (dst LIKE ? OR src LIKE ? OR dst_name LIKE ?)";
    std::string vzor = "%" + f.Search + "%";
    p.argumenty.push_back(vzor);
    p.argumenty.push_back(vzor);
    p.argumenty.push_back(vzor);
  }
  return p;
}

}  // namespace

Podmienka podmienka(const CallFilter& f) { return PodmienkaS(f, false); }

namespace dotazy {

Podmienka PodmienkaHovoru(const CallFilter& f) { return PodmienkaS(f, true); }

Podmienka PodmienkaKlapiek(const CallFilter& f) {
  Podmienka p;
  PridajKlapky(p, f, false);
  return p;
}

const char* const kStlpce =
    "id, unique_id, ext, src, dst, direction, start_time, duration, billsec, status, cost, dst_name, operator, "
    "COALESCE(trunk,''), COALESCE(linked_id,''), 1, COALESCE(deleted_at,''), COALESCE(deleted_by,''), "
    "COALESCE(private,0)";

std::string Zdroj(const CallFilter& f) {
  if (!f.IDs.empty()) return "calls NOT INDEXED";
  if (!f.LinkedID.empty()) return "calls INDEXED BY idx_calls_linked";
  if (!f.Ext.empty()) return "calls INDEXED BY idx_calls_ext";
  return "calls INDEXED BY idx_calls_start";
}

std::string KlucSkupiny(const CallFilter& f) {
  if (f.ZoskupitPrepojene) {
    return "CASE WHEN COALESCE(linked_id,'')<>'' THEN 'h:'||linked_id ELSE 'z:'||id END";
  }
  return "CASE WHEN direction='in' AND COALESCE(linked_id,'')<>'' THEN 'h:'||linked_id ELSE 'z:'||id END";
}

std::string Skore() {
  return "(CASE WHEN COALESCE(ext,'')<>'' THEN 100000000000000000 ELSE 0 END)"
         " + (CASE WHEN status='ANSWERED' THEN 10000000000000000 ELSE 0 END)"
         " + COALESCE(billsec,0)*10000000000"
         " + CAST(strftime('%s', start_time) AS INTEGER)";
}

std::string SqlPoctu(const CallFilter& f, const Podmienka& p) {
  return "SELECT COUNT(*) FROM " + Zdroj(f) + " " + p.text;
}

std::string SqlStrany(const CallFilter& f, const Podmienka& p) {
  return std::string("SELECT ") + kStlpce + " FROM " + Zdroj(f) + " " + p.text +
         " ORDER BY start_time DESC LIMIT ? OFFSET ?";
}

std::string SqlPoctuSkupin(const CallFilter& f, const Podmienka& p) {
  return "SELECT COUNT(*) FROM (SELECT 1 FROM " + Zdroj(f) + " " + p.text + " GROUP BY " + KlucSkupiny(f) + ")";
}

std::string SqlStranySkupin(const CallFilter& f, const Podmienka& p) {
  // SQLite takes the plain columns from the row that holds the MAX, so the
  // one aggregate picks the representative.
  return "SELECT id, unique_id, ext, src, dst, direction, start_time, "
         "CASE WHEN direction='in' THEN duration ELSE SUM(duration) END, "
         "CASE WHEN direction='in' THEN billsec ELSE SUM(billsec) END, "
         "status, SUM(cost), dst_name, operator, COALESCE(trunk,''), COALESCE(linked_id,''), COUNT(*), "
         "COALESCE(deleted_at,''), COALESCE(deleted_by,''), COALESCE(private,0), MAX(" +
         Skore() + ") FROM " + Zdroj(f) + " " + p.text + " GROUP BY " + KlucSkupiny(f) +
         " ORDER BY start_time DESC LIMIT ? OFFSET ?";
}

std::string SqlRychlehoPoctuSkupin(const CallFilter& f, const Podmienka& p) {
  std::string zoskupitelna =
      f.ZoskupitPrepojene ? "COALESCE(linked_id,'')<>''" : "direction='in' AND COALESCE(linked_id,'')<>''";
  return "SELECT brevlin_pocet_skupin(CASE WHEN " + zoskupitelna + " THEN linked_id END) FROM " + Zdroj(f) + " " +
         p.text;
}

namespace {
// The aggregate behind SqlRychlehoPoctuSkupin: a NULL is a leg of its own,
// equal texts are one linked call. Counting inside the statement spares the
// row-by-row hand-over of a month of legs, and a hash set spares the sort
// that GROUP BY or COUNT(DISTINCT) would do.
// Texts with a number each, with open addressing: the texts live one after
// another in one buffer, the table holds their hashes, places and numbers.
// Far fewer allocations than a node per text, which is what a month of
// linked IDs would cost otherwise.
class SlovnikTextov {
public:
  struct Zapis {
    std::size_t cislo;  // the number the text keeps
    std::size_t od;     // where the text lies in the buffer
    bool novy;          // the text was not there before and keeps the number given
  };
  Zapis Vloz(std::string_view t, std::size_t cislo) {
    if ((pocet_ + 1) * 2 > sloty_.size()) Zvacsi();
    std::uint64_t h = std::hash<std::string_view>()(t);
    std::size_t maska = sloty_.size() - 1;
    for (std::size_t i = h & maska;; i = (i + 1) & maska) {
      Slot& s = sloty_[i];
      if (Prazdny(s)) {
        s = {h, texty_.size(), t.size(), cislo, kolo_};
        texty_.append(t);
        ++pocet_;
        return {cislo, s.od, true};
      }
      if (s.hash == h && Text(s.od, s.dlzka) == t) return {s.cislo, s.od, false};
    }
  }
  std::size_t Pocet() const { return pocet_; }
  // Empty again, keeping its room for as many texts. The slots of the texts
  // before are recognised as empty by their round, so emptying a large
  // table costs nothing.
  void Vyprazdni() {
    if (pocet_ == 0) return;
    if (++kolo_ == 0) std::fill(sloty_.begin(), sloty_.end(), Slot{});
    texty_.clear();
    pocet_ = 0;
  }
  // A text put in, from where Vloz said it lies; valid until the next Vloz.
  std::string_view Text(std::size_t od, std::size_t dlzka) const { return std::string_view(texty_).substr(od, dlzka); }

private:
  static constexpr std::size_t kPrazdny = static_cast<std::size_t>(-1);
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t od = 0;
    std::size_t dlzka = kPrazdny;
    std::size_t cislo = 0;
    std::uint32_t kolo = 0;
  };
  bool Prazdny(const Slot& s) const { return s.dlzka == kPrazdny || s.kolo != kolo_; }
  void Zvacsi() {
    std::vector<Slot> stare = std::move(sloty_);
    sloty_.assign(stare.empty() ? 1024 : stare.size() * 2, Slot{});
    std::size_t maska = sloty_.size() - 1;
    for (const Slot& s : stare) {
      if (Prazdny(s)) continue;
      std::size_t i = s.hash & maska;
      while (!Prazdny(sloty_[i])) i = (i + 1) & maska;
      sloty_[i] = s;
    }
  }
  std::vector<Slot> sloty_;
  std::string texty_;
  std::size_t pocet_ = 0;
  std::uint32_t kolo_ = 0;
};

struct StavPoctu {
  std::int64_t samostatne = 0;
  SlovnikTextov prepojene;
};

void PocetSkupinKrok(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto** stav = static_cast<StavPoctu**>(sqlite3_aggregate_context(ctx, sizeof(StavPoctu*)));
  if (stav == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  try {
    if (*stav == nullptr) *stav = new StavPoctu();
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
      ++(*stav)->samostatne;
      return;
    }
    const unsigned char* t = sqlite3_value_text(argv[0]);
    std::string_view v(reinterpret_cast<const char*>(t),
                       t ? static_cast<std::size_t>(sqlite3_value_bytes(argv[0])) : 0);
    (*stav)->prepojene.Vloz(v, 0);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

void PocetSkupinKoniec(sqlite3_context* ctx) {
  auto** stav = static_cast<StavPoctu**>(sqlite3_aggregate_context(ctx, 0));
  if (stav == nullptr || *stav == nullptr) {
    sqlite3_result_int64(ctx, 0);
    return;
  }
  sqlite3_result_int64(ctx, (*stav)->samostatne + static_cast<std::int64_t>((*stav)->prepojene.Pocet()));
  delete *stav;
  *stav = nullptr;
}
}  // namespace

[[nodiscard]] Hotovo RegistrujFunkcie(Spojenie& db) {
  int rc = sqlite3_create_function_v2(db.Handle(), "brevlin_pocet_skupin", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, nullptr, PocetSkupinKrok, PocetSkupinKoniec, nullptr);
  if (rc != SQLITE_OK) return Zlyhanie(db.ChybaDB("registrácia funkcie databázy"));
  return {};
}

namespace {
// The columns of the walk and of the legs of one call, which the rows of
// the page are later read by: their places, and the score after them.
const char* const kStlpceSkenu =
    "id, start_time, direction, COALESCE(linked_id,''), ext, status, billsec, duration, cost";
enum StlpecSkenu : int {
  kSkenId,
  kSkenStart,
  kSkenSmer,
  kSkenLinked,
  kSkenExt,
  kSkenStav,
  kSkenHovor,
  kSkenTrvanie,
  kSkenCena,
  kSkenSkore
};

// The order in which the one statement reads a call's legs: that of the
// index it walks (Zdroj), each of them ending in the row id.
std::string PoradieZdroja(const CallFilter& f) {
  if (!f.IDs.empty()) return "id";
  if (!f.LinkedID.empty()) return "linked_id, direction, ext, id";
  if (!f.Ext.empty()) return "ext, start_time, deleted_at, private, direction, trunk, linked_id, id";
  return "start_time, id";
}

}  // namespace

std::string SqlSkenu(const CallFilter& f, const Podmienka& p) {
  // Through the index of the one statement, backwards: a call's legs come
  // in the reverse of that statement's order.
  return std::string("SELECT ") + kStlpceSkenu + " FROM " + Zdroj(f) + " " + p.text + " ORDER BY start_time DESC";
}

std::string SqlSkupiny(const CallFilter& f, const Podmienka& p) {
  std::string s = std::string("SELECT ") + kStlpceSkenu + ", " + Skore() + " FROM calls INDEXED BY idx_calls_linked " +
                  p.text + " AND linked_id = ?";
  if (!f.ZoskupitPrepojene) s += " AND direction = 'in'";
  return s + " ORDER BY " + PoradieZdroja(f);
}

void CitajHovor(const Prikaz& r, Call& c) {
  c.ID = r.Cislo(0);
  c.UniqueID.assign(r.Pohlad(1));
  c.Ext.assign(r.Pohlad(2));
  c.Src.assign(r.Pohlad(3));
  c.Dst.assign(r.Pohlad(4));
  c.Direction.assign(r.Pohlad(5));
  c.Start = casZDB(r.TextAleboNull(6));
  c.Duration = r.Cislo(7);
  c.BillSec = r.Cislo(8);
  c.Status.assign(r.Pohlad(9));
  c.Cost = r.Realne(10);
  c.DstName.assign(r.Pohlad(11));
  c.Operator.assign(r.Pohlad(12));
  c.Trunk.assign(r.Pohlad(13));
  c.LinkedID.assign(r.Pohlad(14));
  c.Zaznamov = r.Cislo(15);
  c.Zmazany.assign(r.Pohlad(16));
  c.ZmazalKto.assign(r.Pohlad(17));
  c.Sukromny = r.Cislo(18) == 1;
  c.ExtName.clear();
  c.Predaj = 0;
  c.Skupina.clear();
}

Call CitajHovor(const Prikaz& r) {
  Call c;
  CitajHovor(r, c);
  return c;
}

}  // namespace dotazy

namespace {

using namespace dotazy;

bool Zoskupitelny(const CallFilter& f, std::string_view smer, std::string_view linked) {
  return !linked.empty() && (f.ZoskupitPrepojene || smer == kPrichadzajuci);
}

Chyba ChybaDotazu(const Chyba& c) { return Chyba::Obal("čítanie hovorov: " + c.text(), c); }

// Reads every row of a prepared page statement into the page.
void CitajStranu(Prikaz& p, StranaHovorov& s) {
  for (;;) {
    auto k = p.Krok();
    if (!k) {
      s.chyba = ChybaDotazu(k.error());
      return;
    }
    if (!*k) return;
    s.hodnota.hovory.push_back(CitajHovor(p));
  }
}

// A page read by one statement of the page (values: the condition's, then
// limit and offset).
void CitajStranuSQL(Spojenie& db, const std::string& sql, const Podmienka& pod, std::int64_t limit, std::int64_t offset,
                    StranaHovorov& s) {
  auto p = db.Priprav(sql);
  if (!p) {
    s.chyba = ChybaDotazu(p.error());
    return;
  }
  auto hodnoty = pod.argumenty;
  hodnoty.push_back(limit);
  hodnoty.push_back(offset);
  if (auto r = p->NaviazVsetky(hodnoty); !r) {
    s.chyba = ChybaDotazu(r.error());
    return;
  }
  CitajStranu(*p, s);
}

// The number of groups from the statement's one value per leg.
[[nodiscard]] Vysledok<std::int64_t> PocetSkupin(Spojenie& db, const CallFilter& f, const Podmienka& pod) {
  return db.Cislo(SqlRychlehoPoctuSkupin(f, pod), pod.argumenty);
}

// A grouped page built newest first (below, beside the allocation's reads
// it shares the leg's score with).
void StranaPostupne(Spojenie& db, const CallFilter& f, const Podmienka& pod, const CallFilter& cely,
                    const std::string& hranica, bool poHodinach, std::int64_t limit, std::int64_t offset,
                    StranaHovorov& s);

}  // namespace

StranaHovorov Store::QueryCalls(const CallFilter& f) {
  std::lock_guard<std::mutex> zamok(mu_);
  StranaHovorov s;
  Podmienka pod = podmienka(f);

  // The total from the per-hour totals where they can give it (their cost is
  // that of the page's edges, not of the month); else counted over the range.
  std::optional<std::int64_t> rychly;
  const bool aktualne = AktualneSuhrny().has_value();
  if (aktualne) {
    if (auto r = suhrny::RychlyPocet(db_, f, triedy_.get())) {
      if (r->has_value()) {
        rychly = **r;
      } else {
        // Totals that cannot be read (a table gone) are counted anew next
        // time; this total comes from the calls.
        suhrnyNeplatne_ = true;
      }
    }
  }
  Vysledok<std::int64_t> pocet = rychly       ? Vysledok<std::int64_t>(*rychly)
                                 : f.Zoskupit ? PocetSkupin(db_, f, pod)
                                              : db_.Cislo(SqlPoctu(f, pod), pod.argumenty);
  if (!pocet) {
    s.chyba = ChybaDotazu(pocet.error());
    return s;
  }
  std::int64_t limit = f.Limit > 0 ? f.Limit : kPredvolenyLimit;
  std::int64_t offset = f.Offset > 0 ? f.Offset : 0;

  // A page of a month (an export, a report) is read into a vector of its
  // size, not moved through ever larger ones.
  if (*pocet > offset) s.hodnota.hovory.reserve(static_cast<std::size_t>(std::min(limit, *pocet - offset)));
  // Compared without adding, which could overflow for a huge offset.
  const bool kratka = limit <= kPrahPostupnehoSkupenia;
  const bool blizko = kratka && offset <= kPrahPostupnehoSkupenia - limit;
  // A page deep in the range starts its walk at the hour boundary before
  // it: the kept totals count what lies after the boundary.
  std::optional<suhrny::HranicaStrany> hranica;
  if (kratka && !blizko && rychly && offset < *pocet) {
    if (auto h = suhrny::NajdiHranicuStrany(db_, f, offset, triedy_.get()); h && *h) hranica = **h;
  }
  // The walk puts a call together from its own legs where it can trust the
  // kept list of calls whose legs lie in several hours.
  const bool poHodinach = aktualne && !suhrnyNeplatne_ && f.IDs.empty() && f.LinkedID.empty();
  if (hranica) {
    CallFilter pred = f;
    pred.To = hranica->hranica;
    const Podmienka podPred = podmienka(pred);
    const std::int64_t zvysok = offset - hranica->nad;
    if (f.Zoskupit) {
      StranaPostupne(db_, pred, podPred, f, CasDB(hranica->hranica), poHodinach, limit, zvysok, s);
    } else {
      CitajStranuSQL(db_, SqlStrany(pred, podPred), podPred, limit, zvysok, s);
    }
  } else if (f.Zoskupit && blizko) {
    StranaPostupne(db_, f, pod, f, std::string(), poHodinach, limit, offset, s);
  } else if (f.Zoskupit) {
    CitajStranuSQL(db_, SqlStranySkupin(f, pod), pod, limit, offset, s);
  } else {
    CitajStranuSQL(db_, SqlStrany(f, pod), pod, limit, offset, s);
  }
  if (s.chyba && s.hodnota.hovory.empty()) return s;  // total stays 0
  s.hodnota.spolu = *pocet;
  return s;
}

namespace {

// What a linked call of the allocation's grouped read adds up beside its
// representative leg, and its GROUP BY key ("h:" and the linked ID) in the
// read's dictionary, kept without building its text.
struct SuctySkupiny {
  std::optional<std::int64_t> skore;  // of the representative
  std::int64_t sucetHovoru = 0;       // SUM(billsec)
  double sucetCeny = 0;               // SUM(cost), added in the order read
  std::size_t linkedOd = 0, linkedDlzka = 0;
  std::size_t hovor = 0;  // the call's place in the read
};

// A leg's start as casZDB reads it (without a copy of the text), in UTC, and
// the seconds that SQLite's strftime('%s') gives for it when its text is in
// the store's own form ("2026-03-10T09:00:00Z", a second in UTC).
struct ZaciatokNohy {
  Cas cas;
  std::optional<std::int64_t> sekundy;
};

}  // namespace

// The seconds of a text in the store's own form, read in one pass (a
// month's legs are all in it); none for any other text.
std::optional<std::int64_t> dotazy::SekundyVlastnehoTvaru(std::string_view t) {
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z') {
    return std::nullopt;
  }
  int c[14];
  constexpr int kMiesta[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  for (int i = 0; i < 14; ++i) {
    const char z = t[static_cast<std::size_t>(kMiesta[i])];
    if (z < '0' || z > '9') return std::nullopt;
    c[i] = z - '0';
  }
  const int rok = c[0] * 1000 + c[1] * 100 + c[2] * 10 + c[3], mesiac = c[4] * 10 + c[5], den = c[6] * 10 + c[7];
  const int hodina = c[8] * 10 + c[9], minuta = c[10] * 10 + c[11], sekunda = c[12] * 10 + c[13];
  if (mesiac < 1 || mesiac > 12 || den < 1 || den > DniVMesiaci(rok, mesiac) || hodina > 23 || minuta > 59 ||
      sekunda > 59) {
    return std::nullopt;
  }
  return DniOdEpochy(rok, mesiac, den) * 86400 + hodina * 3600 + minuta * 60 + sekunda;
}

namespace {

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

// One leg of an allocation read, each column read once: the types first
// (a reader converts the value it reads), then the values. The texts are
// valid until the statement steps on. A NULL reads as "" or 0, as the
// call list's COALESCE gives it.
struct RiadokNohy {
  std::string_view ext, smer, dst, stav, trunk, linked, nazov;
  std::int64_t billsec = 0, id = 0;
  double cena = 0;
  bool sukromny = false;
  int typExt = SQLITE_NULL, typSmeru = SQLITE_NULL, typStavu = SQLITE_NULL, typHovoru = SQLITE_NULL,
      typLinked = SQLITE_NULL;
};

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

// dotazy::Skore() of a leg worked out here, where the values are of the
// types the store writes and the sum cannot leave 64 bits (SQLite would
// go on in floating point); none where only SQLite can tell.
std::optional<std::int64_t> SkoreNohy(const RiadokNohy& r, const ZaciatokNohy& z) {
  constexpr std::int64_t kNajviacSekund = 90'000'000;
  if (!z.sekundy) return std::nullopt;
  if ((r.typExt != SQLITE_TEXT && r.typExt != SQLITE_NULL) ||
      (r.typStavu != SQLITE_TEXT && r.typStavu != SQLITE_NULL) ||
      (r.typHovoru != SQLITE_INTEGER && r.typHovoru != SQLITE_NULL)) {
    return std::nullopt;
  }
  if (r.billsec > kNajviacSekund || r.billsec < -kNajviacSekund) return std::nullopt;
  return (r.ext.empty() ? 0 : 100000000000000000) + (r.stav == kPrijaty ? 10000000000000000 : 0) +
         r.billsec * 10000000000 + *z.sekundy;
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

// The first leg read of a linked call: the call's representative so far
// and the start of its sums.
void PrvaNohaSkupiny(const RiadokNohy& r, const ZaciatokNohy& z, std::optional<std::int64_t> skore, SuctySkupiny& g,
                     HovorRozuctovania& c, int stlpecNazvu) {
  CitajNaRozuctovanie(r, z, c, stlpecNazvu);
  c.DruhKluca = HovorRozuctovania::kKlucPrepojeny;
  g.skore = skore;
  g.sucetHovoru = c.BillSec;
  g.sucetCeny = 0.0 + c.Cost;
}

// A further leg of a linked call, added in the order read.
void DalsiaNohaSkupiny(const RiadokNohy& r, const ZaciatokNohy& z, std::optional<std::int64_t> skore, SuctySkupiny& g,
                       HovorRozuctovania& c, int stlpecNazvu) {
  const std::int64_t pocet = c.Zaznamov + 1;
  g.sucetHovoru += r.billsec;
  g.sucetCeny += r.cena;
  // MAX keeps the first of equal scores; until a leg with a score is read
  // (never, for times the database cannot read) each leg takes the place.
  if (!g.skore || (skore && *skore > *g.skore)) {
    CitajNaRozuctovanie(r, z, c, stlpecNazvu);
    c.DruhKluca = HovorRozuctovania::kKlucPrepojeny;
    g.skore = skore;
  }
  c.Zaznamov = pocet;
}

// A linked call once all its legs are in: the group's sums, the billed
// time summed except for an incoming representative (whose own counts).
void UzavriSkupinu(const SuctySkupiny& g, HovorRozuctovania& c) {
  c.Cost = g.sucetCeny;
  if (c.Direction != kPrichadzajuci) c.BillSec = g.sucetHovoru;
}

// The score of a leg whose values the read cannot add up itself, from
// SQLite by its row id (the same expression over the same row); the
// statement is prepared once per read in `prikaz`.
Vysledok<std::optional<std::int64_t>> SkoreNohyZDatabazy(Spojenie& db, std::optional<Prikaz>& prikaz, std::int64_t id) {
  static const std::string kSql = "SELECT " + dotazy::Skore() + " FROM calls WHERE id = ?";
  auto q = db.PripravRaz(prikaz, kSql);
  if (!q) return Zlyhanie(q.error());
  if (auto r = (*q)->NaviazVsetky({id}); !r) return Zlyhanie(r.error());
  auto k = (*q)->Krok();
  if (!k) return Zlyhanie(k.error());
  if (!*k || (*q)->JeNull(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>((*q)->Cislo(0));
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

// A score as SQLite gives it: a whole number, or a real once the sum has
// left 64 bits.
struct SkoreZastupcu {
  bool realne = false;
  std::int64_t cele = 0;
  double hodnota = 0;
};

// A whole number against a real, as SQLite compares them.
int PorovnajCeleSRealnym(std::int64_t i, double r) {
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  const auto y = static_cast<std::int64_t>(r);
  if (i != y) return i < y ? -1 : 1;
  const auto d = static_cast<double>(i);
  return d < r ? -1 : (d > r ? 1 : 0);
}

int Porovnaj(const SkoreZastupcu& a, const SkoreZastupcu& b) {
  if (!a.realne && !b.realne) return a.cele < b.cele ? -1 : (a.cele > b.cele ? 1 : 0);
  if (a.realne && b.realne) return a.hodnota < b.hodnota ? -1 : (a.hodnota > b.hodnota ? 1 : 0);
  return a.realne ? -PorovnajCeleSRealnym(b.cele, a.hodnota) : PorovnajCeleSRealnym(a.cele, b.hodnota);
}

// The score in column `stlpec` of a row; none for NULL (a start SQLite
// cannot read).
std::optional<SkoreZastupcu> SkoreStlpca(const Prikaz& p, int stlpec) {
  switch (p.Typ(stlpec)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_FLOAT: return SkoreZastupcu{true, 0, p.Realne(stlpec)};
    default: return SkoreZastupcu{false, p.Cislo(stlpec), 0};
  }
}

// One row of the walked list: a leg of its own or a linked call, its texts
// kept in the walk's buffer of texts. The page's rows are read by their
// representative's row id once they are on the page.
struct PolozkaStrany {
  std::size_t poradieOd = 0, poradieDlzka = 0;  // the representative's start_time text
  std::size_t linkedOd = 0, linkedDlzka = 0;    // a linked call's ID, its key after 'h:'
  bool vlastny = true;                          // a leg of its own, keyed 'z:' and its row id
  std::int64_t id = 0;                          // the representative's row id
  std::int64_t pocet = 1, trvanie = 0, hovoru = 0;
  double cena = 0;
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
// reverse of the statement's order (the walk's own), where the last of
// equal scores is the statement's first and the first leg read stands for
// a call none of whose legs has a score.
struct SkladanaSkupina {
  std::string linked;
  bool zastupca = false;
  std::optional<SkoreZastupcu> skore;
  std::int64_t id = 0;
  std::size_t poradieOd = 0, poradieDlzka = 0;
  std::int64_t pocet = 0, trvanie = 0, hovoru = 0;
  std::vector<double> ceny;

  void Zacni() {
    zastupca = false;
    skore.reset();
    pocet = trvanie = hovoru = 0;
    ceny.clear();
  }

  // `texty`: where the representative's start is kept.
  void Pridaj(const Prikaz& p, const std::optional<SkoreZastupcu>& s, bool odKonca, std::string& texty) {
    ++pocet;
    trvanie += p.Cislo(kSkenTrvanie);
    hovoru += p.Cislo(kSkenHovor);
    ceny.push_back(p.Realne(kSkenCena));
    bool vezmi = !zastupca;
    if (zastupca && s) {
      vezmi = !skore || (odKonca ? Porovnaj(*s, *skore) >= 0 : Porovnaj(*s, *skore) > 0);
    } else if (zastupca) {
      vezmi = !odKonca && !skore;
    }
    if (!vezmi) return;
    zastupca = true;
    skore = s;
    id = p.Cislo(kSkenId);
    const std::string_view start = p.Pohlad(kSkenStart);
    poradieOd = texty.size();
    poradieDlzka = start.size();
    texty.append(start);
  }

  // The call once all its legs are in, keyed by the linked ID at `linkedOd`.
  PolozkaStrany Uzavri(std::size_t linkedOd, std::size_t linkedDlzka, bool odKonca) const {
    // SUM adds the costs in the statement's order.
    double cena = 0;
    if (odKonca) {
      for (auto it = ceny.rbegin(); it != ceny.rend(); ++it) cena += *it;
    } else {
      for (double x : ceny) cena += x;
    }
    return PolozkaStrany{poradieOd, poradieDlzka, linkedOd, linkedDlzka, false, id, pocet, trvanie, hovoru, cena};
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
          skupiny_[n_].Zacni();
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

  // The score of a leg of the walk: worked out from its columns where it
  // can be, else asked of SQLite by its row id.
  Vysledok<std::optional<SkoreZastupcu>> SkoreNohyWalku(const Prikaz& p, std::int64_t sekundy) {
    RiadokNohy r;
    r.typExt = p.Typ(kSkenExt);
    r.typStavu = p.Typ(kSkenStav);
    r.typHovoru = p.Typ(kSkenHovor);
    r.ext = p.Pohlad(kSkenExt);
    r.stav = p.Pohlad(kSkenStav);
    r.billsec = p.Cislo(kSkenHovor);
    if (auto s = SkoreNohy(r, ZaciatokNohy{Cas(), sekundy})) return std::optional<SkoreZastupcu>({false, *s, 0});
    auto q = db_.PripravRaz(skore_, "SELECT " + dotazy::Skore() + " FROM calls WHERE id = ?");
    if (!q) return Zlyhanie(q.error());
    if (auto h = (*q)->NaviazCislo(1, p.Cislo(kSkenId)); !h) return Zlyhanie(h.error());
    auto k = (*q)->Krok();
    if (!k) return Zlyhanie(k.error());
    if (!*k) return std::optional<SkoreZastupcu>();
    return SkoreStlpca(**q, 0);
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
    g.Zacni();
    bool predHranicou = false, zaHranicou = false;
    for (;;) {
      auto k = (*q)->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      if (!hranica_.empty()) ((*q)->Pohlad(kSkenStart) < hranica_ ? predHranicou : zaHranicou) = true;
      g.Pridaj(**q, SkoreStlpca(**q, kSkenSkore), false, texty_);
    }
    (*q)->Reset();
    if (!g.zastupca) return false;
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
    if (!v.vlastny) {
      c.Zaznamov = v.pocet;
      c.Cost = v.cena;
      if (c.Direction != kPrichadzajuci) {
        c.Duration = v.trvanie;
        c.BillSec = v.hovoru;
      }
    }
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

void StranaPostupne(Spojenie& db, const CallFilter& f, const Podmienka& pod, const CallFilter& cely,
                    const std::string& hranica, bool poHodinach, std::int64_t limit, std::int64_t offset,
                    StranaHovorov& s) {
  PrechodStrany p(db, f, cely, hranica, poHodinach, limit, offset, s);
  if (auto r = p.Prejdi(pod); !r) s.chyba = ChybaDotazu(r.error());
}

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
    std::optional<std::int64_t> skore = SkoreNohy(r, zaciatok);
    if (!skore) {
      auto z = SkoreZDatabazy(r.id);
      if (!z) return Zlyhanie(z.error());
      skore = *z;
    }
    if (kluc.novy) {
      HovorRozuctovania& c = s_.hovory.emplace_back();
      SuctySkupiny& g = sucty_.emplace_back();
      PrvaNohaSkupiny(r, zaciatok, skore, g, c, stlpecNazvu_);
      c.Kluc = static_cast<std::int64_t>(sucty_.size() - 1);  // its sums, until Dokonci ranks it
      g.linkedOd = kluc.od;
      g.linkedDlzka = linked.size();
      g.hovor = s_.hovory.size() - 1;
      return {};
    }
    // A further leg of a call already read.
    SuctySkupiny& g = sucty_[kluc.cislo];
    DalsiaNohaSkupiny(r, zaciatok, skore, g, s_.hovory[g.hovor], stlpecNazvu_);
    return {};
  }

  Vysledok<std::optional<std::int64_t>> SkoreZDatabazy(std::int64_t id) {
    return SkoreNohyZDatabazy(db_, skoreVSQL_, id);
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

// The score of a leg of a linked call: worked out from the columns where
// it can be, else asked of SQLite.
struct SkoreNoh {
  Spojenie& db;
  std::optional<Prikaz> prikaz;
  Vysledok<std::optional<std::int64_t>> operator()(const RiadokNohy& r, const ZaciatokNohy& z) {
    if (auto s = SkoreNohy(r, z)) return s;
    return SkoreNohyZDatabazy(db, prikaz, r.id);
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
      PrvaNohaSkupiny(r, z, *s, m.g, m.c, stlpecNazvu);
      m.linked.assign(r.linked);
      return {};
    }
    ClenHodiny& m = clenovia_[kluc.cislo];
    DalsiaNohaSkupiny(r, z, *s, m.g, m.c, stlpecNazvu);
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

class RozuctovaniePriebezne {
public:
  RozuctovaniePriebezne(Spojenie& db, const CallFilter& f, std::span<const CastRozuctovania> casti, bool sNazvom)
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
  if (f.Ext.empty() && f.IDs.empty() && f.LinkedID.empty() && AktualneSuhrny()) {
    RozuctovaniePriebezne citanie(db_, f, casti, sNazvom);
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
