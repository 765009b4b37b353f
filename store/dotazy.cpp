#include "store/dotazy.h"

#include <fmt/format.h>

#include "store/skupenie.h"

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
    p.argumenty.insert(p.argumenty.end(), f.IDs.begin(), f.IDs.end());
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
  // Deleted legs are few: the list of them reads only theirs, in the
  // start-time index's order (start, then row id) as the full index would.
  if (f.Zmazane) return "calls INDEXED BY idx_calls_zmazane";
  return "calls INDEXED BY idx_calls_start";
}

std::string KlucSkupiny(const CallFilter& f) {
  if (f.ZoskupitPrepojene) {
    return "CASE WHEN COALESCE(linked_id,'')<>'' THEN 'h:'||linked_id ELSE 'z:'||id END";
  }
  return "CASE WHEN direction='in' AND COALESCE(linked_id,'')<>'' THEN 'h:'||linked_id ELSE 'z:'||id END";
}

std::string ZdrojP(const CallFilter& f, const Podmienka& p) { return p.zdroj.empty() ? Zdroj(f) : p.zdroj; }

std::string Poradie(const Podmienka& p) { return p.poradie.empty() ? "start_time DESC" : p.poradie; }

std::string Skore() { return SqlSkore(); }

std::string SqlPoctu(const CallFilter& f, const Podmienka& p) {
  return "SELECT COUNT(*) FROM " + ZdrojP(f, p) + " " + p.text;
}

std::string SqlStrany(const CallFilter& f, const Podmienka& p) {
  return fmt::format("SELECT {} FROM {} {} ORDER BY {} LIMIT ? OFFSET ?", kStlpce, ZdrojP(f, p), p.text, Poradie(p));
}

std::string SqlPoctuSkupin(const CallFilter& f, const Podmienka& p) {
  return "SELECT COUNT(*) FROM (SELECT 1 FROM " + ZdrojP(f, p) + " " + p.text + " GROUP BY " + KlucSkupiny(f) + ")";
}

std::string SqlStranySkupin(const CallFilter& f, const Podmienka& p) {
  // SQLite takes the plain columns from the row that holds the MAX, so the
  // one aggregate picks the representative.
  return "SELECT id, unique_id, ext, src, dst, direction, start_time, "
         "CASE WHEN direction='in' THEN duration ELSE SUM(duration) END, "
         "CASE WHEN direction='in' THEN billsec ELSE SUM(billsec) END, "
         "status, SUM(cost), dst_name, operator, COALESCE(trunk,''), COALESCE(linked_id,''), COUNT(*), "
         "COALESCE(deleted_at,''), COALESCE(deleted_by,''), COALESCE(private,0), MAX(" +
         Skore() + ") FROM " + ZdrojP(f, p) + " " + p.text + " GROUP BY " + KlucSkupiny(f) +
         " ORDER BY start_time DESC LIMIT ? OFFSET ?";
}

std::string SqlRychlehoPoctuSkupin(const CallFilter& f, const Podmienka& p) {
  std::string zoskupitelna =
      f.ZoskupitPrepojene ? "COALESCE(linked_id,'')<>''" : "direction='in' AND COALESCE(linked_id,'')<>''";
  return "SELECT brevlin_pocet_skupin(CASE WHEN " + zoskupitelna + " THEN linked_id END) FROM " + ZdrojP(f, p) + " " +
         p.text;
}

namespace {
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
  return fmt::format("SELECT {} FROM {} {} ORDER BY {}", kStlpceSkenu, ZdrojP(f, p), p.text, Poradie(p));
}

std::string SqlSkupiny(const CallFilter& f, const Podmienka& p) {
  std::string s = fmt::format("SELECT {}, {} FROM calls INDEXED BY idx_calls_linked {} AND linked_id = ?", kStlpceSkenu,
                              Skore(), p.text);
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

Chyba ChybaDotazu(const Chyba& c) { return Chyba::Obal("čítanie hovorov: " + c.text(), c); }

// The seconds of a text in the store's own form, read in one pass (a
// month's legs are all in it); none for any other text.
std::optional<std::int64_t> SekundyVlastnehoTvaru(std::string_view t) {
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

}  // namespace dotazy

}  // namespace brevlin
