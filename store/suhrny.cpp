#include "store/suhrny.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/cas.h"
#include "store/dotazy.h"

namespace brevlin::suhrny {

namespace {

const char* const kTabulky = R"(
CREATE TABLE IF NOT EXISTS calls_hodiny (
  hodina TEXT NOT NULL,
  direction TEXT NOT NULL,
  trunk TEXT NOT NULL,
  zmazany INTEGER NOT NULL,
  private NOT NULL,
  prva_p INTEGER NOT NULL,
  prva_i INTEGER NOT NULL,
  nohy INTEGER NOT NULL,
  PRIMARY KEY (hodina, direction, trunk, zmazany, private, prva_p, prva_i)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS calls_zmiesane (
  linked_id TEXT NOT NULL,
  hodina TEXT NOT NULL,
  rozdiely INTEGER NOT NULL,
  PRIMARY KEY (linked_id, hodina)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_calls_zmiesane_hodina ON calls_zmiesane(hodina);
CREATE INDEX IF NOT EXISTS idx_calls_zmiesane_rozdiely ON calls_zmiesane(rozdiely, hodina);
CREATE TABLE IF NOT EXISTS calls_triedy (
  druh TEXT NOT NULL,
  trieda TEXT NOT NULL,
  hodina TEXT NOT NULL,
  zmazany INTEGER NOT NULL,
  prva_p INTEGER NOT NULL,
  prva_i INTEGER NOT NULL,
  nohy INTEGER NOT NULL,
  PRIMARY KEY (druh, trieda, hodina, zmazany, prva_p, prva_i)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_calls_triedy_hodina ON calls_triedy(hodina);
CREATE TABLE IF NOT EXISTS calls_zmenene (
  hodina TEXT NOT NULL,
  linked_id TEXT NOT NULL,
  PRIMARY KEY (hodina, linked_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS klapky_triedy (
  ext TEXT PRIMARY KEY,
  skupina TEXT NOT NULL,
  skryta INTEGER NOT NULL
) WITHOUT ROWID;
)";

// Whether a leg of alias `a` is merged with others, with and without
// merging every linked leg.
std::string Zoskupitelna(const std::string& a, bool prepojene) {
  if (prepojene) return "COALESCE(" + a + ".linked_id,'')<>''";
  return "(COALESCE(" + a + ".direction,'')='in' AND COALESCE(" + a + ".linked_id,'')<>'')";
}

// Whether a leg is the one through which its call is counted: a leg of its
// own, or the lowest id of its call.
std::string Prva(const std::string& a, bool prepojene) {
  return "CASE WHEN NOT " + Zoskupitelna(a, prepojene) +
         " THEN 1 WHEN EXISTS (SELECT 1 FROM calls AS p INDEXED BY idx_calls_linked WHERE p.linked_id = " + a +
         ".linked_id" + (prepojene ? "" : " AND p.direction = 'in'") + " AND p.id < " + a + ".id) THEN 0 ELSE 1 END";
}

std::string StlpceKluca(const std::string& a) {
  return SqlHodiny(a) + " AS d, COALESCE(" + a + ".direction,'') AS s, COALESCE(" + a + ".trunk,'') AS t, " + a +
         ".deleted_at IS NOT NULL AS z, COALESCE(" + a + ".private,0) AS p, " + Prva(a, true) + " AS pp, " +
         Prva(a, false) + " AS pi";
}

std::string SqlPrepoctu(const std::string& kde) {
  return "INSERT INTO calls_hodiny (hodina, direction, trunk, zmazany, private, prva_p, prva_i, nohy) "
         "SELECT d, s, t, z, p, pp, pi, COUNT(*) FROM (SELECT " +
         StlpceKluca("c") + " FROM calls AS c " + kde + ") GROUP BY d, s, t, z, p, pp, pi";
}

// The class of a leg of alias `a` as SQL: "1" visible, "0" hidden or
// without an extension; the department of a visible extension, NULL for
// none.
std::string Viditelnost(const std::string& a) {
  return "(CASE WHEN " + a + ".ext IS NOT NULL AND NOT EXISTS (SELECT 1 FROM klapky_triedy AS k WHERE k.ext = " + a +
         ".ext AND k.skryta = 1) THEN '1' ELSE '0' END)";
}
std::string Oddelenie(const std::string& a) {
  return "(SELECT k.skupina FROM klapky_triedy AS k WHERE k.ext = " + a + ".ext AND k.skryta = 0 AND k.skupina <> '')";
}

// Whether a leg is the one through which its call is counted in its class:
// a leg of its own, or the lowest id of its call within the class.
std::string PrvaVTriede(const std::string& a, bool prepojene, std::string (*trieda)(const std::string&)) {
  return "CASE WHEN NOT " + Zoskupitelna(a, prepojene) +
         " THEN 1 WHEN EXISTS (SELECT 1 FROM calls AS p INDEXED BY idx_calls_linked WHERE p.linked_id = " + a +
         ".linked_id" + (prepojene ? "" : " AND p.direction = 'in'") + " AND p.id < " + a + ".id AND " + trieda("p") +
         " IS " + trieda(a) + ") THEN 0 ELSE 1 END";
}

std::string SqlPrepoctuTried(const std::string& kde) {
  auto riadky = [&](const char* druh, std::string (*trieda)(const std::string&)) {
    return "SELECT " + SqlHodiny("c") + " AS d, '" + druh + "' AS dr, " + trieda("c") +
           " AS tr, c.deleted_at IS NOT NULL AS z, " + PrvaVTriede("c", true, trieda) + " AS pp, " +
           PrvaVTriede("c", false, trieda) + " AS pi FROM calls AS c " + kde;
  };
  return "INSERT INTO calls_triedy (druh, trieda, hodina, zmazany, prva_p, prva_i, nohy) "
         "SELECT dr, tr, d, z, pp, pi, COUNT(*) FROM (" +
         riadky("v", Viditelnost) + " UNION ALL " + riadky("o", Oddelenie) +
         ") WHERE tr IS NOT NULL GROUP BY dr, tr, d, z, pp, pi";
}

// What differs between the legs of a linked call, as bits: the hour, the
// deleted state, the private mark, the direction, the trunk. A filter needs
// a call counted leg by leg only when its legs differ in what the filter
// looks at.
enum Rozdiel : int { kHodina = 1, kZmazany = 2, kSukromny = 4, kSmer = 8, kTrunk = 16 };

std::string SqlRozdielov(const std::string& a) {
  return "((COUNT(DISTINCT " + SqlHodiny(a) + ") > 1) + 2 * (COUNT(DISTINCT " + a +
         ".deleted_at IS NOT NULL) > 1) + 4 * (COUNT(DISTINCT COALESCE(" + a +
         ".private,0)) > 1) + 8 * (COUNT(DISTINCT COALESCE(" + a +
         ".direction,'')) > 1) + 16 * (COUNT(DISTINCT COALESCE(" + a + ".trunk,'')) > 1))";
}

// The differences a filter looks at: the range and the deleted state always.
int Sledovane(const CallFilter& f) {
  int r = kHodina | kZmazany;
  if (f.Sukromne == "1" || f.Sukromne == "0") r |= kSukromny;
  if (!f.Direction.empty()) r |= kSmer;
  if (!f.Trunk.empty()) r |= kTrunk;
  return r;
}

// Every value of the differences that has one the filter looks at, as a
// list for SQL: the calls are found through the index on the differences
// (the calls differing only in what the filter ignores, forwarded calls in
// and out say, are never read).
std::string RozdielySledovane(int sledovane) {
  std::string v;
  for (int r = 1; r < 32; ++r) {
    if ((r & sledovane) == 0) continue;
    if (!v.empty()) v += ',';
    v += std::to_string(r);
  }
  return v;
}

bool Cislica(char c) { return c >= '0' && c <= '9'; }

// The moment that begins an hour text ("2026-03-31T08").
Cas ZaciatokHodiny(const std::string& hodina) {
  auto c = ParsujRFC3339(hodina + ":00:00Z");
  return c ? *c : Cas();
}

// The hour after an hour text ("2026-03-31T23" -> "2026-04-01T00").
std::string DalsiaHodina(const std::string& hodina) {
  return CasDB(ZaciatokHodiny(hodina).PridajSekundy(3600)).substr(0, 13);
}

// The condition of a filter without its leading "WHERE ".
std::string BezWhere(const Podmienka& p) { return p.text.substr(6); }

void Pripoj(std::vector<HodnotaDB>& h, const std::vector<HodnotaDB>& dalsie) {
  h.insert(h.end(), dalsie.begin(), dalsie.end());
}

}  // namespace

std::string SqlHodiny(const std::string& a) {
  const std::string s = a + ".start_time";
  return "CASE WHEN typeof(" + s + ")='text' AND " + s +
         " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z' THEN substr(" + s +
         ",1,13) ELSE '' END";
}

namespace {

// The hour of a database time text as a part of it ("" for another form).
std::string_view Hodina(std::string_view t) {
  if (t.size() != 20) return {};
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    bool ok = i == 4 || i == 7     ? c == '-'
              : i == 10            ? c == 'T'
              : i == 13 || i == 16 ? c == ':'
              : i == 19            ? c == 'Z'
                                   : Cislica(c);
    if (!ok) return {};
  }
  return t.substr(0, 13);
}

}  // namespace

std::string HodinaZTextu(std::string_view t) { return std::string(Hodina(t)); }

Hotovo PripravTabulky(Spojenie& db) { return db.Skript(kTabulky); }

namespace {

// The triggers that list the changes of other writers. The store's own
// connection answers the question of their WHEN through a function of its
// own (store.cpp): a name no SQLite build was compiled with, so that every
// other connection, which has only the built-in function, answers no, and
// the store's connection yes while one of its own write paths runs.
const char* const kSpustace[] = {"calls_zmenene_vlozenie", "calls_zmenene_zmazanie", "calls_zmenene_uprava",
                                 "calls_zmenene_nahrada"};

// The hour and linked call of a leg (NEW, OLD) into the list.
std::string ZapisNohy(const std::string& n) {
  return "INSERT OR IGNORE INTO calls_zmenene (hodina, linked_id) VALUES (" + SqlHodiny(n) + ", COALESCE(" + n +
         ".linked_id, '')); ";
}

// The legs that a REPLACE of this insert or update would delete: their
// delete triggers do not fire.
std::string ZapisNahradenych() {
  return "INSERT OR IGNORE INTO calls_zmenene (hodina, linked_id) SELECT " + SqlHodiny("r") +
         ", COALESCE(r.linked_id, '') FROM calls AS r WHERE r.id = NEW.id OR r.unique_id = NEW.unique_id; ";
}

std::string SqlSpustacov() {
  const std::string kedy = std::string(" WHEN NOT sqlite_compileoption_used('") + kVlastnyZapis + "') BEGIN ";
  return std::string("CREATE TRIGGER calls_zmenene_vlozenie BEFORE INSERT ON calls") + kedy + ZapisNohy("NEW") +
         ZapisNahradenych() + "END; CREATE TRIGGER calls_zmenene_zmazanie AFTER DELETE ON calls" + kedy +
         ZapisNohy("OLD") +
         "END; CREATE TRIGGER calls_zmenene_uprava AFTER UPDATE OF id, start_time, direction, trunk, deleted_at, "
         "private, linked_id, ext ON calls" +
         kedy + ZapisNohy("OLD") + ZapisNohy("NEW") +
         "END; CREATE TRIGGER calls_zmenene_nahrada BEFORE UPDATE OF id, unique_id ON calls" + kedy +
         ZapisNahradenych() + "END;";
}

// The rows of calls_zmiesane of the linked calls that `kde` selects (a
// condition on the column linked_id of calls).
std::string SqlZmiesanych(const std::string& kde) {
  return "INSERT OR IGNORE INTO calls_zmiesane (linked_id, hodina, rozdiely) SELECT c.linked_id, " + SqlHodiny("c") +
         ", m.r FROM (SELECT linked_id, " + SqlRozdielov("calls") + " AS r FROM calls WHERE " + kde +
         " GROUP BY linked_id) AS m CROSS JOIN calls AS c INDEXED BY idx_calls_linked WHERE m.r > 0 AND "
         "c.linked_id = m.linked_id";
}

// The linked calls the list names.
const char* const kZmeneneSkupiny = "linked_id IN (SELECT linked_id FROM calls_zmenene WHERE linked_id <> '')";

}  // namespace

Vysledok<bool> MaSpustace(Spojenie& db) {
  std::vector<HodnotaDB> mena(std::begin(kSpustace), std::end(kSpustace));
  auto n = db.Cislo("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'calls' AND name IN (" +
                        zastupneZnaky(static_cast<int>(mena.size())) + ")",
                    mena);
  if (!n) return Zlyhanie(n.error());
  return *n == static_cast<std::int64_t>(mena.size());
}

Hotovo VytvorSpustace(Spojenie& db) {
  std::string sql;
  for (const char* s : kSpustace) sql += std::string("DROP TRIGGER IF EXISTS ") + s + "; ";
  return db.Skript(sql + SqlSpustacov());
}

Vysledok<bool> ZmenyZvonku(Spojenie& db) {
  auto n = db.Cislo("SELECT EXISTS (SELECT 1 FROM calls_zmenene)");
  if (!n) return Zlyhanie(n.error());
  return *n != 0;
}

Hotovo PrepocitajZmenene(Spojenie& db) {
  // The hours listed and every hour of a leg of a listed linked call: a
  // change of one leg can make another leg of its call the first.
  std::set<std::string> hodiny;
  {
    auto p = db.Priprav("SELECT hodina FROM calls_zmenene UNION SELECT " + SqlHodiny("c") +
                        " FROM calls AS c INDEXED BY idx_calls_linked WHERE c." + kZmeneneSkupiny);
    if (!p) return Zlyhanie(p.error());
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      hodiny.insert(p->Text(0));
    }
  }
  // "" (a leg whose start is not a database time text) counts everything
  // anew, the list included.
  if (hodiny.count("")) return PrepocitajVsetko(db);
  if (auto r = PrepocitajHodiny(db, hodiny); !r) return r;
  if (auto r = db.Vykonaj(std::string("DELETE FROM calls_zmiesane WHERE ") + kZmeneneSkupiny); !r) {
    return Zlyhanie(r.error());
  }
  if (auto r = db.Vykonaj(SqlZmiesanych(kZmeneneSkupiny)); !r) return Zlyhanie(r.error());
  return db.Skript("DELETE FROM calls_zmenene;");
}

Hotovo PrepocitajVsetko(Spojenie& db) {
  if (auto r = db.Skript("DELETE FROM calls_hodiny; DELETE FROM calls_zmiesane; DELETE FROM calls_triedy; "
                         "DELETE FROM calls_zmenene;");
      !r)
    return r;
  if (auto r = db.Vykonaj(SqlPrepoctu("")); !r) return Zlyhanie(r.error());
  if (auto r = db.Vykonaj(SqlPrepoctuTried("")); !r) return Zlyhanie(r.error());
  if (auto r = db.Vykonaj(SqlZmiesanych("COALESCE(linked_id,'')<>''")); !r) return Zlyhanie(r.error());
  return {};
}

Hotovo PrepocitajHodiny(Spojenie& db, const std::set<std::string>& dni) {
  if (dni.count("")) return PrepocitajVsetko(db);
  // Every text of an hour lies between the hour and the hour followed by
  // ";" (the character after ":"). The statements are prepared once for
  // all the hours (a bulk action over a year touches thousands).
  const std::string kde =
      "INDEXED BY idx_calls_start WHERE c.start_time >= ?1 AND c.start_time < ?2 AND " + SqlHodiny("c") + " = ?1";
  std::vector<Prikaz> zmaz, spocitaj;
  for (const char* tabulka : {"calls_hodiny", "calls_triedy"}) {
    auto p = db.Priprav(std::string("DELETE FROM ") + tabulka + " WHERE hodina = ?");
    if (!p) return Zlyhanie(p.error());
    zmaz.push_back(std::move(*p));
  }
  for (const std::string& sql : {SqlPrepoctu(kde), SqlPrepoctuTried(kde)}) {
    auto p = db.Priprav(sql);
    if (!p) return Zlyhanie(p.error());
    spocitaj.push_back(std::move(*p));
  }
  for (const auto& d : dni) {
    const std::string koniec = d + ";";
    auto spusti = [](Prikaz& p, Hotovo r) {
      if (r) r = p.Vykonaj();
      p.Reset();
      return r;
    };
    for (Prikaz& p : zmaz) {
      if (auto r = spusti(p, p.NaviazOdkaz(1, d)); !r) return r;
    }
    for (Prikaz& p : spocitaj) {
      if (auto r = spusti(p, p.NaviazOdkaz(1, d).and_then([&] { return p.NaviazOdkaz(2, koniec); })); !r) return r;
    }
  }
  return {};
}

Vysledok<bool> SuhlasiaPocty(Spojenie& db) {
  auto suhrn = db.Cislo("SELECT COALESCE(SUM(nohy),0) FROM calls_hodiny", {});
  if (!suhrn) return Zlyhanie(suhrn.error());
  auto vsetky = db.Cislo("SELECT COUNT(*) FROM calls", {});
  if (!vsetky) return Zlyhanie(vsetky.error());
  // Every leg has a row of its visibility.
  auto triedy = db.Cislo("SELECT COALESCE(SUM(nohy),0) FROM calls_triedy WHERE druh = 'v'", {});
  if (!triedy) return Zlyhanie(triedy.error());
  return *suhrn == *vsetky && *triedy == *vsetky;
}

Triedy::Triedy(TriedyKlapiek t) : klapky(std::move(t)) {
  std::map<std::string, std::set<std::string>> podla;
  for (const auto& [ext, tr] : klapky) {
    if (tr.skryta) {
      skryte.insert(ext);
    } else if (!tr.skupina.empty()) {
      podla[tr.skupina].insert(ext);
    }
  }
  for (auto& [oddelenie, k] : podla) oddeleniaPodlaKlapiek.emplace(std::move(k), oddelenie);
}

bool Triedy::Skryta(const std::string& ext) const {
  auto it = klapky.find(ext);
  return it != klapky.end() && it->second.skryta;
}

const std::string& Triedy::Oddelenie(const std::string& ext) const {
  static const std::string kZiadne;
  auto it = klapky.find(ext);
  return it != klapky.end() && !it->second.skryta ? it->second.skupina : kZiadne;
}

Vysledok<TriedyKlapiek> CitajTriedy(Spojenie& db) {
  auto p = db.Priprav("SELECT ext, skupina, skryta FROM klapky_triedy");
  if (!p) return Zlyhanie(p.error());
  TriedyKlapiek t;
  for (;;) {
    auto k = p->Krok();
    if (!k) return Zlyhanie(k.error());
    if (!*k) break;
    t[p->Text(0)] = TriedaKlapky{p->Text(1), p->Cislo(2) != 0};
  }
  return t;
}

Hotovo ZapisTriedy(Spojenie& db, const TriedyKlapiek& t) {
  if (auto r = db.Skript("DELETE FROM klapky_triedy; DELETE FROM calls_triedy;"); !r) return r;
  for (const auto& [ext, tr] : t) {
    if (!tr.skryta && tr.skupina.empty()) continue;
    auto r = db.Vykonaj("INSERT INTO klapky_triedy (ext, skupina, skryta) VALUES (?, ?, ?)",
                        {ext, tr.skupina, std::int64_t{tr.skryta ? 1 : 0}});
    if (!r) return Zlyhanie(r.error());
  }
  if (auto r = db.Vykonaj(SqlPrepoctuTried("")); !r) return Zlyhanie(r.error());
  return {};
}

Hotovo OznacZmiesany(Spojenie& db, const std::string& linked) {
  auto r =
      db.Vykonaj("INSERT OR REPLACE INTO calls_zmiesane (linked_id, hodina, rozdiely) SELECT DISTINCT c.linked_id, " +
                     SqlHodiny("c") + ", m.r FROM (SELECT " + SqlRozdielov("calls") +
                     " AS r FROM calls INDEXED BY idx_calls_linked WHERE linked_id = ?1) AS m CROSS JOIN calls AS c "
                     "INDEXED BY idx_calls_linked WHERE m.r > 0 AND c.linked_id = ?1",
                 {linked});
  if (!r) return Zlyhanie(r.error());
  return db
      .Vykonaj(
          "UPDATE calls_zmiesane SET rozdiely = (SELECT MAX(rozdiely) FROM calls_zmiesane WHERE linked_id = ?1) "
          "WHERE linked_id = ?1",
          {linked})
      .map([](std::int64_t) {});
}

// ---- the insert batch ----------------------------------------------------------

int Vkladanie::Texty::Cislo(std::string_view t) {
  // Consecutive legs mostly share the text, and a batch has few directions
  // and trunks: a few comparisons find it before any hashing.
  if (posledne_ >= 0 && texty_[static_cast<std::size_t>(posledne_)] == t) return posledne_;
  for (std::size_t i = 0; i < texty_.size() && i < 8; ++i) {
    if (texty_[i] == t) return posledne_ = static_cast<int>(i);
  }
  auto it = cisla_.find(t);
  if (it == cisla_.end()) {
    texty_.emplace_back(t);
    it = cisla_.emplace(texty_.back(), static_cast<int>(texty_.size() - 1)).first;
  }
  posledne_ = it->second;
  return posledne_;
}

std::vector<int> Vkladanie::Texty::Poradie() const {
  std::vector<int> cisla(texty_.size());
  for (std::size_t i = 0; i < cisla.size(); ++i) cisla[i] = static_cast<int>(i);
  // SQLite compares texts byte by byte, as std::string does.
  std::sort(cisla.begin(), cisla.end(), [&](int a, int b) { return Text(a) < Text(b); });
  std::vector<int> poradie(texty_.size());
  for (std::size_t i = 0; i < cisla.size(); ++i) poradie[static_cast<std::size_t>(cisla[i])] = static_cast<int>(i);
  return poradie;
}

std::size_t Vkladanie::HashKluca::operator()(const Kluc& k) const {
  const std::uint64_t a =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.trieda)) << 32) | static_cast<std::uint32_t>(k.hodina);
  const std::uint64_t b =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.smer)) << 32) | static_cast<std::uint32_t>(k.trunk);
  const std::uint64_t c =
      static_cast<std::uint64_t>(k.sukromny) * 4 + static_cast<std::uint64_t>(k.prvaP * 2 + k.prvaI);
  std::uint64_t h = a * 0x9E3779B97F4A7C15ULL;
  h ^= (b + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4FULL;
  h ^= c + 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
  return h ^ (h >> 29);
}

Hotovo Vkladanie::Spusti(std::optional<Prikaz>& p, const char* sql, const std::vector<HodnotaDB>& hodnoty) {
  auto q = db_.PripravRaz(p, sql);
  if (!q) return Zlyhanie(q.error());
  Hotovo r = (*q)->NaviazVsetky(hodnoty).and_then([&] { return (*q)->Vykonaj(); });
  (*q)->Reset();
  return r;
}

Vkladanie::Vkladanie(Spojenie& db, const Triedy* triedy, std::size_t nohy) : db_(db), triedy_(triedy) {
  skupiny_.reserve(nohy);
  delty_.reserve(nohy / 4);
}

bool Vkladanie::Cisla::PridajRaz(int x) {
  if (std::find(begin(), end(), x) != end()) return false;
  if (!dalsie_ && n_ < male_.size()) {
    male_[n_++] = x;
    return true;
  }
  if (!dalsie_) dalsie_ = std::make_unique<std::vector<int>>(male_.begin(), male_.end());
  dalsie_->push_back(x);
  return true;
}

Vkladanie::TriedyNohy Vkladanie::Triedy_(const std::string* ext) {
  auto urci = [&](const std::string* e) {
    TriedyNohy t;
    const bool viditelna = e != nullptr && !(triedy_ && triedy_->Skryta(*e));
    t.viditelnost = triedyTexty_.Cislo(viditelna ? "v1" : "v0");
    if (viditelna && triedy_) {
      if (const std::string& o = triedy_->Oddelenie(*e); !o.empty()) t.oddelenie = triedyTexty_.Cislo("o" + o);
    }
    return t;
  };
  if (ext == nullptr) return urci(nullptr);
  auto it = podlaKlapky_.find(*ext);
  if (it == podlaKlapky_.end()) it = podlaKlapky_.emplace(*ext, urci(ext)).first;
  return it->second;
}

Hotovo Vkladanie::NacitajStaru(std::int64_t prva, std::string_view linked, Skupina& g) {
  static const std::string sql = "SELECT " + SqlHodiny("calls") +
                                 ", deleted_at IS NOT NULL, COALESCE(private,0), typeof(COALESCE(private,0)), "
                                 "COALESCE(direction,''), COALESCE(trunk,'') FROM calls WHERE id = ?";
  auto q = db_.PripravRaz(prvaNoha_, sql.c_str());
  if (!q) return Zlyhanie(q.error());
  if (auto r = (*q)->NaviazCislo(1, prva); !r) return r;
  auto kq = (*q)->Krok();
  if (!kq) return Zlyhanie(kq.error());
  g.stara = true;
  g.hodina = hodiny_.Cislo((*q)->Text(0));
  g.zmazany = (*q)->Cislo(1) != 0;
  if ((*q)->Text(3) == "integer") g.sukromny = (*q)->Cislo(2);
  g.smer = smery_.Cislo((*q)->Text(4));
  g.trunk = trunky_.Cislo((*q)->Text(5));
  (*q)->Reset();
  auto z = db_.PripravRaz(rozdielySkupiny_, "SELECT MAX(rozdiely) FROM calls_zmiesane WHERE linked_id = ?");
  if (!z) return Zlyhanie(z.error());
  if (auto r = (*z)->NaviazOdkaz(1, linked); !r) return r;
  auto kz = (*z)->Krok();
  if (!kz) return Zlyhanie(kz.error());
  g.rozdiely = g.rozdielyUlozene = (*z)->Cislo(0);
  (*z)->Reset();
  return {};
}

void Vkladanie::NajdiNove(std::span<const Call> nohy) {
  // A linked ID above every stored one is new without a look: a PBX that
  // numbers its calls by time gives a batch of new calls such IDs. The
  // others go to SQLite as one JSON array; an ID that JSON would have to
  // escape is left to the look of its own. A look that fails leaves every
  // call to its own: it only saves time.
  bool ziadne = false;  // no stored leg has a linked ID
  std::optional<std::string> najvyssie;
  if (auto m = db_.Priprav("SELECT m, typeof(m) FROM (SELECT MAX(linked_id) AS m FROM calls)");
      m && m->Krok().value_or(false)) {
    // Texts compare byte by byte in SQLite as in std::string; a stored
    // value of another type leaves every ID to the look.
    if (m->Text(1) == "null") {
      ziadne = true;
    } else if (m->Text(1) == "text") {
      najvyssie = m->Text(0);
    }
  }
  std::string pole = "[";
  std::vector<std::string_view> nove;
  for (const Call& c : nohy) {
    const std::string& l = c.LinkedID;
    if (l.empty()) continue;
    const bool nad = ziadne || (najvyssie && l > *najvyssie);
    if (!nad && std::any_of(l.begin(), l.end(),
                            [](unsigned char z) { return z < 0x20 || z > 0x7e || z == '"' || z == '\\'; })) {
      continue;
    }
    auto [it, pridana] = skupiny_.try_emplace(l);
    if (!pridana) continue;
    it->second.prazdna = true;
    if (nad) continue;
    nove.push_back(l);
    if (pole.size() > 1) pole += ',';
    pole += '"';
    pole += l;
    pole += '"';
  }
  pole += ']';
  posledna_ = nullptr;
  if (nove.empty()) return;
  auto p = db_.Priprav(
      "SELECT j.value FROM json_each(?1) AS j WHERE EXISTS (SELECT 1 FROM calls INDEXED BY idx_calls_linked "
      "WHERE linked_id = j.value)");
  bool precitane = p && p->NaviazOdkaz(1, pole);
  while (precitane) {
    auto k = p->Krok();
    if (!k) {
      precitane = false;
    } else if (!*k) {
      break;
    } else {
      skupiny_.erase(p->Text(0));
    }
  }
  if (!precitane) {
    for (std::string_view l : nove) skupiny_.erase(l);
  }
}

Vkladanie::Skupina Vkladanie::NovaSkupina(const Kluc& k, bool prichadzajuci) {
  Skupina g;
  g.hodina = k.hodina;
  g.smer = k.smer;
  g.trunk = k.trunk;
  g.sukromny = k.sukromny;
  g.maPrichadzajuci = prichadzajuci;
  return g;
}

Vysledok<Vkladanie::ZaznamSkupiny*> Vkladanie::ZalozSkupinu(const Call& c, std::int64_t id, const Kluc& k,
                                                            bool prichadzajuci, bool& nova) {
  // Whether the call has stored legs: one look into the linked-ID index
  // tells, and gives the classes they are in.
  auto p = db_.PripravRaz(
      starsiaNoha_,
      "SELECT id, COALESCE(direction,''), ext FROM calls INDEXED BY idx_calls_linked WHERE linked_id = ? "
      "AND id < ?");
  if (!p) return Zlyhanie(p.error());
  if (auto r = (*p)->NaviazOdkaz(1, c.LinkedID).and_then([&] { return (*p)->NaviazCislo(2, id); }); !r) {
    return Zlyhanie(r.error());
  }
  Skupina g;
  bool stara = false;
  std::int64_t prva = id;
  for (;;) {
    auto kr = (*p)->Krok();
    if (!kr) return Zlyhanie(kr.error());
    if (!*kr) break;
    if (!stara || (*p)->Cislo(0) < prva) prva = (*p)->Cislo(0);
    stara = true;
    const bool prich = (*p)->Text(1) == kPrichadzajuci;
    const std::string ext = (*p)->Text(2);
    const TriedyNohy t = Triedy_((*p)->JeNull(2) ? nullptr : &ext);
    for (int x : {t.viditelnost, t.oddelenie}) {
      if (x < 0) continue;
      if (prich) g.triedyPrichadzajucich.PridajRaz(x);
      g.triedy.PridajRaz(x);
    }
  }
  (*p)->Reset();
  if (!stara) {
    nova = true;
    g = NovaSkupina(k, prichadzajuci);
  } else if (auto r = NacitajStaru(prva, c.LinkedID, g); !r) {
    return Zlyhanie(r.error());
  }
  return &*skupiny_.emplace(c.LinkedID, std::move(g)).first;
}

Hotovo Vkladanie::DalsiaNoha(const Call& c, std::int64_t id, bool prichadzajuci, Kluc& k, Skupina& g) {
  k.prvaP = 0;
  if (prichadzajuci) {
    // Legs that agree on the direction all share the first one's.
    if (!g.maPrichadzajuci && (g.rozdiely & kSmer) == 0) g.maPrichadzajuci = g.smer == smery_.Cislo(kPrichadzajuci);
    if (!g.maPrichadzajuci) {
      auto p =
          db_.PripravRaz(maPrichadzajuci_,
                         "SELECT 1 FROM calls INDEXED BY idx_calls_linked WHERE linked_id = ? AND direction = 'in' "
                         "AND id < ? LIMIT 1");
      if (!p) return Zlyhanie(p.error());
      if (auto r = (*p)->NaviazOdkaz(1, c.LinkedID).and_then([&] { return (*p)->NaviazCislo(2, id); }); !r) {
        return r;
      }
      auto kr = (*p)->Krok();
      if (!kr) return Zlyhanie(kr.error());
      g.maPrichadzajuci = *kr;
      (*p)->Reset();
    }
    k.prvaI = *g.maPrichadzajuci ? 0 : 1;
    g.maPrichadzajuci = true;
  }
  g.rozdiely |= (k.hodina != g.hodina ? kHodina : 0) | (g.zmazany ? kZmazany : 0) |
                (g.sukromny != k.sukromny ? kSukromny : 0) | (k.smer != g.smer ? kSmer : 0) |
                (k.trunk != g.trunk ? kTrunk : 0);
  return {};
}

Hotovo Vkladanie::Pridaj(const Call& c, std::string_view start, std::int64_t id) {
  Kluc k;
  k.hodina = hodiny_.Cislo(Hodina(start));
  k.smer = smery_.Cislo(c.Direction);
  k.trunk = trunky_.Cislo(c.Trunk);
  k.sukromny = c.Sukromny ? 1 : 0;
  const bool prichadzajuci = c.Direction == kPrichadzajuci;
  Skupina* skupina = nullptr;
  if (!c.LinkedID.empty()) {
    // The legs of a call mostly follow one another.
    auto* z = posledna_ != nullptr && posledna_->first == c.LinkedID ? posledna_ : nullptr;
    if (z == nullptr) {
      if (auto it = skupiny_.find(c.LinkedID); it != skupiny_.end()) z = &*it;
    }
    bool nova = false;
    if (z != nullptr && z->second.prazdna) {
      // A call whose legs are all in the batch: its first leg is this one.
      z->second = NovaSkupina(k, prichadzajuci);
      nova = true;
    } else if (z == nullptr) {
      auto r = ZalozSkupinu(c, id, k, prichadzajuci, nova);
      if (!r) return Zlyhanie(r.error());
      z = *r;
    }
    posledna_ = z;
    Skupina& g = z->second;
    skupina = &g;
    g.hodiny.PridajRaz(k.hodina);
    if (!nova) {
      if (auto r = DalsiaNoha(c, id, prichadzajuci, k, g); !r) return r;
    }
  }
  PridajTriedy(k, Triedy_(&c.Ext), prichadzajuci, skupina);
  ++delty_[k];
  return {};
}

void Vkladanie::PridajTriedy(const Kluc& k, TriedyNohy t, bool prichadzajuci, Skupina* g) {
  for (int x : {t.viditelnost, t.oddelenie}) {
    if (x < 0) continue;
    Kluc r;
    r.trieda = x;
    r.hodina = k.hodina;
    if (g != nullptr) {
      if (prichadzajuci) r.prvaI = g->triedyPrichadzajucich.PridajRaz(x) ? 1 : 0;
      r.prvaP = g->triedy.PridajRaz(x) ? 1 : 0;
    }
    ++delty_[r];
  }
}

void Vkladanie::Doplneny(const std::string& linked, const std::string& hodina) {
  // What the batch knew of the call is not written: its hours and whether
  // its legs differ are counted anew from the calls table.
  skupiny_.erase(linked);
  posledna_ = nullptr;
  doplnene_.insert(linked);
  hodinyNaPrepocet_.insert(hodina);
}

Hotovo Vkladanie::ZapisZmiesanu(std::string_view linked, const Skupina& g) {
  if (g.rozdiely == 0) return {};
  if (g.stara && g.rozdielyUlozene == 0) {
    // The stored legs agreed until now: every hour of the call is listed.
    static const std::string sql =
        "INSERT OR IGNORE INTO calls_zmiesane (linked_id, hodina, rozdiely) SELECT DISTINCT "
        "linked_id, " +
        SqlHodiny("calls") + ", ? FROM calls INDEXED BY idx_calls_linked WHERE linked_id = ?";
    return Spusti(oznacVsetkyDni_, sql.c_str(), {g.rozdiely, std::string(linked)});
  }
  // A new call's legs are all in the batch; a stored call that already
  // differed has its earlier hours listed.
  for (int h : g.hodiny) {
    if (auto r =
            Spusti(pridajDen_, "INSERT OR IGNORE INTO calls_zmiesane (linked_id, hodina, rozdiely) VALUES (?, ?, ?)",
                   {std::string(linked), hodiny_.Text(h), g.rozdiely});
        !r) {
      return r;
    }
  }
  if (g.stara && g.rozdiely != g.rozdielyUlozene) {
    return Spusti(rozsirRozdiely_, "UPDATE calls_zmiesane SET rozdiely = ? WHERE linked_id = ?",
                  {g.rozdiely, std::string(linked)});
  }
  return {};
}

Hotovo Vkladanie::Zapis() {
  if (!delty_.empty()) {
    auto hodiny = db_.Priprav(
        "INSERT INTO calls_hodiny (hodina, direction, trunk, zmazany, private, prva_p, prva_i, nohy) VALUES "
        "(?,?,?,0,?,?,?,?) "
        "ON CONFLICT (hodina, direction, trunk, zmazany, private, prva_p, prva_i) DO UPDATE SET nohy = nohy + "
        "excluded.nohy");
    if (!hodiny) return Zlyhanie(hodiny.error());
    // The class rows have no direction, trunk or private mark.
    auto triedy = db_.Priprav(
        "INSERT INTO calls_triedy (hodina, zmazany, prva_p, prva_i, nohy, druh, trieda) VALUES (?,0,?,?,?,?,?) "
        "ON CONFLICT (druh, trieda, hodina, zmazany, prva_p, prva_i) DO UPDATE SET nohy = nohy + excluded.nohy");
    if (!triedy) return Zlyhanie(triedy.error());
    // In the order of the tables' keys, so that consecutive rows fall on
    // the same pages.
    const std::vector<int> h = hodiny_.Poradie(), s = smery_.Poradie(), t = trunky_.Poradie(),
                           tr = triedyTexty_.Poradie();
    auto miesto = [](const std::vector<int>& v, int i) -> std::int64_t { return v[static_cast<std::size_t>(i)]; };
    std::vector<std::pair<std::array<std::int64_t, 7>, std::pair<Kluc, std::int64_t>>> riadky;
    riadky.reserve(delty_.size());
    for (const auto& riadok : delty_) {
      const Kluc& k = riadok.first;
      std::array<std::int64_t, 7> kde{};
      if (k.trieda < 0) {
        kde = {-1, miesto(h, k.hodina), miesto(s, k.smer), miesto(t, k.trunk), k.sukromny, k.prvaP, k.prvaI};
      } else {
        kde = {miesto(tr, k.trieda), miesto(h, k.hodina), 0, 0, 0, k.prvaP, k.prvaI};
      }
      riadky.emplace_back(kde, riadok);
    }
    std::sort(riadky.begin(), riadky.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& zoradeny : riadky) {
      const auto& [k, n] = zoradeny.second;
      const std::string_view hodina = hodiny_.Text(k.hodina);
      const std::int64_t prvaP = k.prvaP, prvaI = k.prvaI;
      Prikaz& p = k.trieda < 0 ? *hodiny : *triedy;
      Hotovo r;
      if (k.trieda < 0) {
        r = p.NaviazOdkazy({hodina, smery_.Text(k.smer), trunky_.Text(k.trunk), k.sukromny, prvaP, prvaI, n});
      } else {
        const std::string_view trieda = triedyTexty_.Text(k.trieda);
        r = p.NaviazOdkazy({hodina, prvaP, prvaI, n, trieda.substr(0, 1), trieda.substr(1)});
      }
      if (r) r = p.Vykonaj();
      p.Reset();
      if (!r) return r;
    }
    delty_.clear();
  }
  for (const auto& [linked, g] : skupiny_) {
    if (auto r = ZapisZmiesanu(linked, g); !r) return r;
  }
  skupiny_.clear();
  posledna_ = nullptr;
  // A linked ID filled in later can change which leg is first and whether
  // the call's legs agree: its hours are counted anew.
  for (const auto& linked : doplnene_) {
    auto p = db_.Priprav("SELECT DISTINCT " + SqlHodiny("calls") +
                         " FROM calls INDEXED BY idx_calls_linked WHERE linked_id = ?");
    if (!p) return Zlyhanie(p.error());
    if (auto r = p->NaviazOdkaz(1, linked); !r) return r;
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      if (!*k) break;
      hodinyNaPrepocet_.insert(p->Text(0));
    }
    p->Reset();
    if (auto r = OznacZmiesany(db_, linked); !r) return r;
  }
  doplnene_.clear();
  if (!hodinyNaPrepocet_.empty()) {
    if (auto r = PrepocitajHodiny(db_, hodinyNaPrepocet_); !r) return r;
    hodinyNaPrepocet_.clear();
  }
  return {};
}

// ---- the total -------------------------------------------------------------------

namespace {

// The class whose extensions a filter asks for: the visible ones when it
// leaves out exactly the hidden extensions, a department when its
// extensions are exactly that department's visible ones.
struct TriedaFiltra {
  std::string druh, trieda;
};
std::optional<TriedaFiltra> NajdiTriedu(const CallFilter& f, const Triedy* t) {
  // The class rows are counted by hour, deleted state and first legs only.
  if (t == nullptr || !f.Ext.empty() || !f.Direction.empty() || !f.Trunk.empty() || f.Sukromne == "1" ||
      f.Sukromne == "0") {
    return std::nullopt;
  }
  const std::set<std::string> bez(f.BezKlapiek.begin(), f.BezKlapiek.end());
  if (f.Klapky.empty()) {
    if (bez.empty() || bez != t->skryte) return std::nullopt;
    return TriedaFiltra{"v", "1"};
  }
  std::set<std::string> klapky;
  for (const auto& e : f.Klapky) {
    if (!bez.count(e)) klapky.insert(e);
  }
  auto it = t->oddeleniaPodlaKlapiek.find(klapky);
  if (it == t->oddeleniaPodlaKlapiek.end()) return std::nullopt;
  return TriedaFiltra{"o", it->second};
}

// What the parts of one total through the kept tables share: the filter,
// its class, the whole hours' condition, and the SQL of whether a leg groups
// and whether its call's legs differ in what the filter looks at.
struct CastiPoctu {
  Spojenie& db;
  const CallFilter& f;
  const std::optional<TriedaFiltra>& trieda;
  bool prepojene;
  const std::string& zoskupitelna;
  const std::string& zmiesana;
  const Podmienka& podCele;
};

// The sum of the kept rows over the whole hours [d1, d2).
Vysledok<std::int64_t> SucetHodin(Spojenie& db, const CallFilter& f, const std::optional<TriedaFiltra>& trieda,
                                  const std::string& d1, const std::string& d2) {
  std::string kde = "hodina >= ? AND hodina < ? AND zmazany = ?";
  std::vector<HodnotaDB> hodnoty = {d1, d2, std::int64_t{f.Zmazane ? 1 : 0}};
  if (trieda) {
    kde = "druh = ? AND trieda = ? AND " + kde;
    hodnoty.insert(hodnoty.begin(), {trieda->druh, trieda->trieda});
  }
  if (f.Sukromne == "1") kde += " AND private = 1";
  if (f.Sukromne == "0") kde += " AND private = 0";
  if (!f.Direction.empty()) {
    kde += " AND direction = ?";
    hodnoty.push_back(f.Direction);
  }
  if (!f.Trunk.empty()) {
    kde += " AND trunk = ?";
    hodnoty.push_back(f.Trunk);
  }
  if (f.Zoskupit) kde += f.ZoskupitPrepojene ? " AND prva_p = 1" : " AND prva_i = 1";
  return db.Cislo(
      std::string("SELECT COALESCE(SUM(nohy),0) FROM ") + (trieda ? "calls_triedy" : "calls_hodiny") + " WHERE " + kde,
      hodnoty);
}

// The whole hours counted the legs of hidden extensions (and legs without
// an extension, which "NOT IN" leaves out too): takes them away from `n`.
Hotovo OdoberSkryte(const CastiPoctu& c, std::int64_t& n) {
  const CallFilter& f = c.f;
  const std::vector<HodnotaDB> skryte(f.BezKlapiek.begin(), f.BezKlapiek.end());
  for (const std::string& vyber :
       {"ext IN (" + zastupneZnaky(static_cast<int>(skryte.size())) + ")", std::string("ext IS NULL")}) {
    std::string sql;
    std::vector<HodnotaDB> h = c.podCele.argumenty;
    if (vyber != "ext IS NULL") Pripoj(h, skryte);
    if (!f.Zoskupit) {
      sql = "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_ext " + c.podCele.text + " AND " + vyber;
    } else {
      // A call counted through a hidden first leg is taken away unless
      // one of its legs is visible; calls whose legs differ are counted
      // apart.
      sql = "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_ext " + c.podCele.text + " AND " + vyber + " AND (" +
            Prva("c", c.prepojene) + ") = 1 AND (NOT " + c.zoskupitelna + " OR (NOT " + c.zmiesana +
            " AND NOT EXISTS (SELECT 1 FROM calls AS q INDEXED BY idx_calls_linked WHERE q.linked_id = c.linked_id" +
            (c.prepojene ? "" : " AND q.direction = 'in'") + " AND q.ext NOT IN (" +
            zastupneZnaky(static_cast<int>(skryte.size())) + "))))";
      Pripoj(h, skryte);
    }
    auto r = c.db.Cislo(sql, h);
    if (!r) return Zlyhanie(r.error());
    n -= *r;
  }
  return {};
}

// The edges of the range outside the whole hours, from the calls
// themselves: adds them to `n`.
Hotovo PridajOkraje(const CastiPoctu& c, const CallFilter& okraj1, const CallFilter& okraj2, std::int64_t& n) {
  for (const CallFilter* o : {&okraj1, &okraj2}) {
    if (!(o->From < o->To)) continue;
    Podmienka pod = podmienka(*o);
    std::string sql = c.f.Zoskupit ? "SELECT brevlin_pocet_skupin(CASE WHEN " + c.zoskupitelna +
                                         " THEN c.linked_id END) FROM calls AS c INDEXED BY idx_calls_start " +
                                         pod.text + " AND NOT (" + c.zoskupitelna + " AND " + c.zmiesana + ")"
                                   : "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_start " + pod.text;
    auto r = c.db.Cislo(sql, pod.argumenty);
    if (!r) return Zlyhanie(r.error());
    n += *r;
  }
  return {};
}

// Calls whose legs differ: every such call with a matching leg, less the
// one the hour rows counted when its first leg lies in the whole hours and
// matches (the lowest id among the legs that match is the lowest of all;
// for a class, of all the legs in the class). `od` and `po`: the range's
// ends as database times.
Vysledok<std::int64_t> ZmiesaneHovory(const CastiPoctu& c, const std::string& od, const std::string& po) {
  const CallFilter& f = c.f;
  const Podmienka pod = podmienka(f);
  std::vector<HodnotaDB> h = pod.argumenty;
  Pripoj(h, c.podCele.argumenty);
  std::string prva = "MIN(c.id)";
  if (c.trieda) {
    const Podmienka vTriede = dotazy::PodmienkaKlapiek(f);
    prva = "MIN(CASE WHEN 1" + vTriede.text + " THEN c.id END)";
    Pripoj(h, vTriede.argumenty);
  }
  h.push_back(od.substr(0, 13));
  h.push_back(po.substr(0, 13));
  return c.db.Cislo("SELECT COALESCE(SUM(m), 0) FROM (SELECT MAX(CASE WHEN " + BezWhere(pod) +
                        " THEN 1 ELSE 0 END) - COALESCE(MIN(CASE WHEN " + BezWhere(c.podCele) +
                        " THEN c.id END) = " + prva +
                        ", 0) AS m FROM (SELECT DISTINCT linked_id FROM calls_zmiesane INDEXED BY "
                        "idx_calls_zmiesane_rozdiely WHERE rozdiely IN (" +
                        RozdielySledovane(Sledovane(f)) +
                        ") AND hodina >= ? AND hodina <= ?) AS z CROSS JOIN calls AS c INDEXED BY idx_calls_linked "
                        "WHERE c.linked_id = z.linked_id AND " +
                        c.zoskupitelna + " GROUP BY c.linked_id)",
                    h);
}

}  // namespace

namespace {

// RychlyPocet; `sZmiesanymi` false leaves out the grouped count's term of
// the linked calls whose legs differ (each of them moves the count by at
// most one), where the count is taken from the totals.
std::optional<Vysledok<std::int64_t>> RychlyPocetS(Spojenie& db, const CallFilter& f, const Triedy* triedy,
                                                   bool sZmiesanymi) {
  if (!f.Search.empty() || !f.IDs.empty() || !f.LinkedID.empty()) return std::nullopt;
  const bool prepojene = f.ZoskupitPrepojene;
  const std::string zoskupitelna = Zoskupitelna("c", prepojene);
  const std::optional<TriedaFiltra> trieda = NajdiTriedu(f, triedy);

  // One extension or a department the classes do not know: their legs
  // through the extension index.
  if (!f.Ext.empty() || (!f.Klapky.empty() && !trieda)) {
    Podmienka pod = podmienka(f);
    std::string sql = f.Zoskupit ? "SELECT brevlin_pocet_skupin(CASE WHEN " + zoskupitelna +
                                       " THEN c.linked_id END) FROM calls AS c INDEXED BY idx_calls_ext " + pod.text
                                 : "SELECT COUNT(*) FROM calls AS c INDEXED BY idx_calls_ext " + pod.text;
    return db.Cislo(sql, pod.argumenty);
  }

  const std::string od = CasDB(f.From), po = CasDB(f.To);
  if (HodinaZTextu(od).empty() || HodinaZTextu(po).empty() || od >= po) return std::nullopt;
  // Whole hours [d1, d2); the rest of the range lies on the two edges.
  const std::string d1 = od.substr(13) == ":00:00Z" ? od.substr(0, 13) : DalsiaHodina(od.substr(0, 13));
  const std::string d2 = po.substr(0, 13);
  if (d1 >= d2) return std::nullopt;
  auto nekanonicke = db.Cislo("SELECT EXISTS (SELECT 1 FROM calls_hodiny WHERE hodina = '')", {});
  if (!nekanonicke) return Vysledok<std::int64_t>(Zlyhanie(nekanonicke.error()));
  if (*nekanonicke) return std::nullopt;

  CallFilter cele = f;  // the whole hours; without a class, hidden extensions not yet left out
  cele.From = ZaciatokHodiny(d1);
  cele.To = ZaciatokHodiny(d2);
  if (!trieda) cele.BezKlapiek.clear();
  CallFilter okraj1 = f, okraj2 = f;
  okraj1.To = cele.From;
  okraj2.From = cele.To;

  auto spolu = SucetHodin(db, f, trieda, d1, d2);
  if (!spolu) return Vysledok<std::int64_t>(Zlyhanie(spolu.error()));
  std::int64_t n = *spolu;

  const Podmienka podCele = podmienka(cele);
  // A linked call whose legs differ in what this filter looks at is
  // counted leg by leg.
  const std::string sledovane = std::to_string(Sledovane(f));
  const std::string zmiesana =
      "EXISTS (SELECT 1 FROM calls_zmiesane AS z WHERE z.linked_id = c.linked_id AND (z.rozdiely & " + sledovane +
      ") <> 0)";
  const CastiPoctu casti{db, f, trieda, prepojene, zoskupitelna, zmiesana, podCele};

  if (!f.BezKlapiek.empty() && !trieda) {
    if (auto r = OdoberSkryte(casti, n); !r) return Vysledok<std::int64_t>(Zlyhanie(r.error()));
  }
  if (auto r = PridajOkraje(casti, okraj1, okraj2, n); !r) return Vysledok<std::int64_t>(Zlyhanie(r.error()));
  if (f.Zoskupit && sZmiesanymi) {
    auto m = ZmiesaneHovory(casti, od, po);
    if (!m) return Vysledok<std::int64_t>(Zlyhanie(m.error()));
    n += *m;
  }
  return n;
}

}  // namespace

std::optional<Vysledok<std::int64_t>> RychlyPocet(Spojenie& db, const CallFilter& f, const Triedy* triedy) {
  return RychlyPocetS(db, f, triedy, true);
}

namespace {

// The earliest hour in [lo, hi) whose count is at most `prah` (the counts
// fall as the hour moves later), with that count; `hi` and no count when
// none is. None when the totals cannot count.
struct NajskorsiaHodinaS {
  std::int64_t hodina = 0;
  std::optional<std::int64_t> pocet;
};
template <class Pocet>
std::optional<Vysledok<NajskorsiaHodinaS>> NajskorsiaHodina(Pocet& pocet, std::int64_t prah, std::int64_t lo,
                                                            std::int64_t hi) {
  NajskorsiaHodinaS v;
  while (lo < hi) {
    const std::int64_t stred = lo + (hi - lo) / 2;
    auto n = pocet(stred);
    if (!n) return std::nullopt;
    if (!*n) return Vysledok<NajskorsiaHodinaS>(Zlyhanie(n->error()));
    if (**n <= prah) {
      hi = stred;
      v.pocet = **n;
    } else {
      lo = stred + 1;
    }
  }
  v.hodina = lo;
  return Vysledok<NajskorsiaHodinaS>(v);
}

// How many linked calls the grouped count of a filter over these hours
// counts leg by leg: a bound on how far the count without them can be
// from the count (none when the filter is counted without the totals).
std::optional<Vysledok<std::int64_t>> NajviacZmiesanych(Spojenie& db, const CallFilter& f, const std::string& od,
                                                        const std::string& po) {
  if (!f.Zoskupit) return Vysledok<std::int64_t>(0);
  if (!f.Ext.empty() || !f.Klapky.empty()) return std::nullopt;
  return db.Cislo(
      "SELECT COUNT(DISTINCT linked_id) FROM calls_zmiesane INDEXED BY idx_calls_zmiesane_rozdiely WHERE "
      "rozdiely IN (" +
          RozdielySledovane(Sledovane(f)) + ") AND hodina >= ? AND hodina <= ?",
      {od, po});
}

// The hours [lo, hi) where the earliest boundary with at most `pred` rows
// after it can lie, found by the counts without the calls whose legs
// differ (cheap: they read the totals and the range's edges, not those
// calls), which differ from the counts by at most the number of those
// calls; none when they cannot tell. `pocetOd` counts from an hour.
template <class Pocet>
std::optional<Vysledok<std::pair<std::int64_t, std::int64_t>>> Priblizne(Spojenie& db, const CallFilter& f,
                                                                         std::int64_t pred, std::int64_t prva,
                                                                         std::int64_t posledna, Pocet& pocetOd) {
  using Rozsah = Vysledok<std::pair<std::int64_t, std::int64_t>>;
  auto m = NajviacZmiesanych(db, f, HodinaZTextu(CasDB(f.From)), HodinaZTextu(CasDB(f.To)));
  if (!m) return std::nullopt;
  if (!*m) return Rozsah(Zlyhanie(m->error()));
  const std::int64_t najviac = **m;
  // The earliest hours whose counts without them are within `najviac` of
  // `pred` either way.
  auto bezNich = [&](std::int64_t h) { return pocetOd(h, false); };
  auto od = NajskorsiaHodina(bezNich, pred + najviac, prva, posledna + 1);
  if (!od) return std::nullopt;
  if (!*od) return Rozsah(Zlyhanie(od->error()));
  auto po = NajskorsiaHodina(bezNich, pred - najviac, prva, posledna + 1);
  if (!po) return std::nullopt;
  if (!*po) return Rozsah(Zlyhanie(po->error()));
  // From `po` on the count is within `pred`, before `od` above it.
  return Rozsah(std::pair((*od)->hodina, std::min((*po)->hodina + 1, posledna + 1)));
}

// The earliest boundary in the hours [lo, hi) with at most `pred` rows
// after it; none found is an empty value, none when the totals cannot
// count.
template <class Pocet>
std::optional<Vysledok<std::optional<HranicaStrany>>> NajskorsiaHranica(Pocet& pocetOd, std::int64_t pred,
                                                                        std::int64_t lo, std::int64_t hi) {
  using Najdena = Vysledok<std::optional<HranicaStrany>>;
  auto h = NajskorsiaHodina(pocetOd, pred, lo, hi);
  if (!h) return std::nullopt;
  if (!*h) return Najdena(Zlyhanie(h->error()));
  if (!(*h)->pocet) return Najdena(std::nullopt);
  return Najdena(HranicaStrany{Cas::ZUnix((*h)->hodina * 3600, 0), *(*h)->pocet});
}

}  // namespace

std::optional<Vysledok<HranicaStrany>> NajdiHranicuStrany(Spojenie& db, const CallFilter& f, std::int64_t pred,
                                                          const Triedy* triedy) {
  if (pred <= 0 || !(f.From < f.To)) return std::nullopt;
  const std::string odText = CasDB(f.From);
  if (HodinaZTextu(odText).empty()) return std::nullopt;
  // The hours [h, h + 1) that lie whole inside the range, by their number
  // since the epoch: each one's start is a boundary whose rows to the end
  // of the range the totals count.
  const std::int64_t od = f.From.Unix(), po = f.To.Unix();
  const std::int64_t prva = od / 3600 + (od % 3600 != 0 ? 1 : 0), posledna = po / 3600 - 1;
  if (od < 0 || prva > posledna) return std::nullopt;
  auto pocetOd = [&](std::int64_t h, bool sZmiesanymi = true) {
    CallFilter g = f;
    g.From = Cas::ZUnix(h * 3600, 0);
    return RychlyPocetS(db, g, triedy, sZmiesanymi);
  };
  // The earliest boundary with at most `pred` rows after it, among the
  // hours the cheaper counts leave. Those hours are checked at their edges
  // (the count just before them above `pred`, a boundary among them or
  // none in the range at all); else every hour is searched.
  std::int64_t lo = prva, hi = posledna + 1;
  if (auto z = Priblizne(db, f, pred, prva, posledna, pocetOd)) {
    if (!*z) return Vysledok<HranicaStrany>(Zlyhanie(z->error()));
    std::tie(lo, hi) = **z;
  }
  auto hladane = NajskorsiaHranica(pocetOd, pred, lo, hi);
  if (!hladane) return std::nullopt;
  if (!*hladane) return Vysledok<HranicaStrany>(Zlyhanie(hladane->error()));
  std::optional<HranicaStrany> najdena = **hladane;
  bool overene = najdena || hi > posledna;
  if (overene && lo > prva) {
    auto n = pocetOd(lo - 1);
    if (!n) return std::nullopt;
    if (!*n) return Vysledok<HranicaStrany>(Zlyhanie(n->error()));
    overene = **n > pred;
  }
  if (!overene) {
    hladane = NajskorsiaHranica(pocetOd, pred, prva, posledna + 1);
    if (!hladane) return std::nullopt;
    if (!*hladane) return Vysledok<HranicaStrany>(Zlyhanie(hladane->error()));
    najdena = **hladane;
  }
  if (!najdena) return std::nullopt;
  return Vysledok<HranicaStrany>(*najdena);
}

}  // namespace brevlin::suhrny
