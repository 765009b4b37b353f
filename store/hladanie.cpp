#include "store/hladanie.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include "store/dotazy.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace brevlin::hladanie {

namespace {

// The start seconds of an entry count from 2000-01-01 UTC, above 31 bits
// of the leg's id: both fit 63 bits until 2136.
constexpr std::int64_t kZaciatok = 946684800;
constexpr std::int64_t kBityId = 31;
constexpr std::int64_t kNajviacId = (std::int64_t{1} << kBityId) - 1;
constexpr std::int64_t kNajviacSekund = (std::int64_t{1} << 32) - 1;

const char* const kSpustace[] = {"calls_hladanie_vlozenie", "calls_hladanie_zmazanie", "calls_hladanie_uprava"};

}  // namespace

// In the store's own form exactly when the text reads back the same
// through its seconds.
std::string SqlKluca(const std::string& start, const std::string& id) {
  return fmt::format(
      "(CASE WHEN typeof({0}) = 'text' AND {1} BETWEEN 1 AND {2} AND {0} >= '2000' AND "
      "{0} = strftime('%Y-%m-%dT%H:%M:%SZ', strftime('%s', {0}), 'unixepoch') AND "
      "CAST(strftime('%s', {0}) AS INTEGER) - {3} <= {4} "
      "THEN (CAST(strftime('%s', {0}) AS INTEGER) - {3}) * {5} + {1} "
      "WHEN {1} >= 1 THEN -{1} ELSE {1} - 4611686018427387904 END)",
      start, id, kNajviacId, kZaciatok, kNajviacSekund, kNajviacId + 1);
}

std::string SqlIdKluca(const std::string& kluc) { return fmt::format("({} & {})", kluc, kNajviacId); }

namespace {

std::string SqlVlozenia(const std::string& n) {
  return "INSERT INTO calls_hladanie (rowid, h_src, h_dst, h_meno) VALUES (" + SqlKluca(n + ".start_time", n + ".id") +
         ", " + n + ".src, " + n + ".dst, " + n + ".dst_name); ";
}

std::string SqlZmazania(const std::string& n) {
  return "INSERT INTO calls_hladanie (calls_hladanie, rowid, h_src, h_dst, h_meno) VALUES ('delete', " +
         SqlKluca(n + ".start_time", n + ".id") + ", " + n + ".src, " + n + ".dst, " + n + ".dst_name); ";
}

// The triggers of other writers. A leg that INSERT OR REPLACE removes
// keeps its entries: an entry too many only costs a lookup.
std::string SqlSpustacov() {
  return "CREATE TRIGGER calls_hladanie_vlozenie AFTER INSERT ON calls BEGIN " + SqlVlozenia("NEW") +
         "END; CREATE TRIGGER calls_hladanie_zmazanie AFTER DELETE ON calls BEGIN " + SqlZmazania("OLD") +
         "END; CREATE TRIGGER calls_hladanie_uprava AFTER UPDATE OF id, start_time, src, dst, dst_name ON calls "
         "BEGIN " +
         SqlZmazania("OLD") + SqlVlozenia("NEW") + "END;";
}

std::string SqlZrusSpustace() {
  std::string sql;
  for (const char* s : kSpustace) sql += std::string("DROP TRIGGER IF EXISTS ") + s + "; ";
  return sql;
}

[[nodiscard]] Vysledok<std::int64_t> PocetObjektov(Spojenie& db, const std::string& typ,
                                                   const std::vector<HodnotaDB>& mena) {
  std::vector<HodnotaDB> h = {typ};
  h.insert(h.end(), mena.begin(), mena.end());
  return db.Cislo("SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name IN (" +
                      zastupneZnaky(static_cast<int>(mena.size())) + ")",
                  h);
}

// The number of UTF-8 characters of a valid text; none for any other.
std::optional<std::vector<std::string_view>> Znaky(std::string_view t) {
  std::vector<std::string_view> z;
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || c == 0 || i + n > t.size()) return std::nullopt;
    std::uint32_t kod = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(t[i + k]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      kod = (kod << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are read
    // otherwise by SQLite's own reader: those texts search as before.
    constexpr std::uint32_t kNajmensie[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (kod < kNajmensie[n] || (kod >= 0xD800 && kod <= 0xDFFF) || kod > 0x10FFFF || kod == 0xFFFE || kod == 0xFFFF) {
      return std::nullopt;
    }
    z.push_back(t.substr(i, n));
    i += n;
  }
  return z;
}

// The entries' row ids of the seconds [od, po): the first and the last.
std::pair<std::int64_t, std::int64_t> Rozsah(std::int64_t od, std::int64_t po) {
  auto kluc = [](std::int64_t s) {
    const std::int64_t v = std::clamp<std::int64_t>(s - kZaciatok, 0, kNajviacSekund + 1);
    return v > kNajviacSekund ? INT64_MAX : v * (kNajviacId + 1);
  };
  const std::int64_t a = kluc(od), b = kluc(po);
  return {a, b == INT64_MAX ? INT64_MAX : b - 1};
}

}  // namespace

bool Dostupne() { return sqlite3_compileoption_used("ENABLE_FTS5") == 1; }

Vysledok<bool> Priprav(Spojenie& db) {
  const std::vector<HodnotaDB> spustace(std::begin(kSpustace), std::end(kSpustace));
  auto maSpustace = PocetObjektov(db, "trigger", spustace);
  if (!maSpustace) return Zlyhanie(maSpustace.error());
  if (!Dostupne()) {
    if (*maSpustace > 0) {
      if (auto r = db.Skript(SqlZrusSpustace()); !r) return Zlyhanie(r.error());
    }
    return false;
  }
  auto maTabulku = PocetObjektov(db, "table", {std::string("calls_hladanie")});
  if (!maTabulku) return Zlyhanie(maTabulku.error());
  if (*maTabulku == 1 && *maSpustace == static_cast<std::int64_t>(spustace.size())) return true;
  auto t = db.Transakcia([&]() -> Hotovo {
    if (*maTabulku == 0) {
      // Only the terms and their legs' entries: the texts stay in calls,
      // and no positions (the query asks for each trigram on its own).
      if (auto r = db.Skript("CREATE VIRTUAL TABLE calls_hladanie USING fts5(h_src, h_dst, h_meno, content='', "
                             "tokenize='trigram', detail='none', columnsize=0);");
          !r) {
        return r;
      }
    } else if (auto r = db.Skript("INSERT INTO calls_hladanie (calls_hladanie) VALUES ('delete-all');"); !r) {
      return r;
    }
    if (auto r = db.Skript(SqlZrusSpustace() + SqlSpustacov()); !r) return r;
    auto r = db.Vykonaj(SqlPridajZCalls("1"));
    if (!r) return Zlyhanie(r.error());
    return {};
  });
  if (!t) return Zlyhanie(Chyba::Obal("index hľadania: " + t.error().text(), t.error()));
  return true;
}

std::int64_t Kluc(std::string_view start, std::int64_t id) {
  const auto sekundy = dotazy::SekundyVlastnehoTvaru(start);
  if (sekundy && id >= 1 && id <= kNajviacId && *sekundy >= kZaciatok && *sekundy - kZaciatok <= kNajviacSekund) {
    return (*sekundy - kZaciatok) * (kNajviacId + 1) + id;
  }
  return id >= 1 ? -id : id - 4611686018427387904;
}

std::string SqlPridaj() { return "INSERT INTO calls_hladanie (rowid, h_src, h_dst, h_meno) VALUES (?, ?, ?, ?)"; }

Hotovo Indexuj(Prikaz& p, std::string_view start, std::int64_t id, const Call& c) {
  // The texts are bound without copies: they live in `c` while it runs.
  Hotovo r = p.NaviazOdkazy({Kluc(start, id), c.Src, c.Dst, c.DstName}).and_then([&] { return p.Vykonaj(); });
  p.Reset();
  return r;
}

std::string SqlOdober(const std::string& kde) {
  return "INSERT INTO calls_hladanie (calls_hladanie, rowid, h_src, h_dst, h_meno) SELECT 'delete', " +
         SqlKluca("start_time", "id") + ", src, dst, dst_name FROM calls WHERE " + kde;
}

std::string SqlPridajZCalls(const std::string& kde) {
  return "INSERT INTO calls_hladanie (rowid, h_src, h_dst, h_meno) SELECT " + SqlKluca("start_time", "id") +
         ", src, dst, dst_name FROM calls WHERE " + kde;
}

bool Zastaraj(Spojenie& db) {
  (void)db.Skript("DROP TRIGGER IF EXISTS calls_hladanie_vlozenie;");
  return false;
}

std::optional<std::string> Dotaz(std::string_view hladanie) {
  auto znaky = Znaky(hladanie);
  if (!znaky) return std::nullopt;
  std::set<std::string> trojice;
  std::size_t zaciatok = 0;
  // Each part between wildcards gives its runs of three characters.
  for (std::size_t i = 0; i <= znaky->size(); ++i) {
    const bool koniec = i == znaky->size() || (*znaky)[i] == "%" || (*znaky)[i] == "_";
    if (!koniec) continue;
    for (std::size_t k = zaciatok; k + 3 <= i; ++k) {
      std::string t;
      for (std::size_t j = k; j < k + 3; ++j) t += (*znaky)[j] == "\"" ? "\"\"" : std::string((*znaky)[j]);
      trojice.insert("\"" + t + "\"");
    }
    zaciatok = i + 1;
  }
  if (trojice.empty()) return std::nullopt;
  std::string dotaz;
  for (const auto& t : trojice) dotaz += (dotaz.empty() ? "" : " AND ") + t;
  return dotaz;
}

Hotovo PouziIndex(Spojenie& db, const CallFilter& f, Podmienka& p) {
  // One call, chosen ids and one extension read few legs already.
  if (f.Search.empty() || !f.IDs.empty() || !f.LinkedID.empty() || !f.Ext.empty()) return {};
  auto dotaz = Dotaz(f.Search);
  if (!dotaz) return {};
  // A leg the entries cannot place in time could be in the range: then the
  // range is read as before.
  auto ine =
      db.Cislo("SELECT EXISTS (SELECT 1 FROM calls_hladanie WHERE calls_hladanie MATCH ? AND rowid < 0)", {*dotaz});
  if (!ine) return Zlyhanie(ine.error());
  if (*ine != 0) return {};
  // The seconds of the condition's own texts, which the range compares by.
  const auto zac = dotazy::SekundyVlastnehoTvaru(CasDB(f.From)), kon = dotazy::SekundyVlastnehoTvaru(CasDB(f.To));
  if (!zac || !kon) return {};
  const auto [od, po] = Rozsah(*zac, *kon);
  p.zdroj = fmt::format(
      "calls_hladanie CROSS JOIN calls ON calls.id = (calls_hladanie.rowid & {}) AND calls_hladanie MATCH ? "
      "AND calls_hladanie.rowid BETWEEN ? AND ?",
      kNajviacId);
  p.poradie = "calls_hladanie.rowid DESC";
  std::vector<HodnotaDB> hodnoty = {*dotaz, od, po};
  p.argumenty.insert(p.argumenty.begin(), hodnoty.begin(), hodnoty.end());
  return {};
}

std::string KlucPoctu(const CallFilter& f) {
  // Each text with its length, so that no two filters give one key.
  std::string k;
  auto pridaj = [&](std::string_view t) { k += fmt::format("{}:{};", t.size(), t); };
  for (const std::string& t :
       {CasDB(f.From), CasDB(f.To), f.Ext, f.Direction, f.Trunk, f.Search, f.LinkedID, f.Sukromne}) {
    pridaj(t);
  }
  k += fmt::format("{}{}{};", f.Zoskupit, f.ZoskupitPrepojene, f.Zmazane);
  for (const auto* zoznam : {&f.Klapky, &f.BezKlapiek}) {
    k += fmt::format("{}|", zoznam->size());
    for (const std::string& t : *zoznam) pridaj(t);
  }
  for (std::int64_t id : f.IDs) k += fmt::format("{},", id);
  return k;
}

}  // namespace brevlin::hladanie
