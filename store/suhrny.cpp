#include "store/suhrny.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/cas.h"
#include "store/ceny_hodin.h"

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
  prva_s INTEGER NOT NULL,
  nohy INTEGER NOT NULL,
  PRIMARY KEY (hodina, direction, trunk, zmazany, private, prva_p, prva_i, prva_s)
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
  direction TEXT NOT NULL,
  trunk TEXT NOT NULL,
  private NOT NULL,
  prva_p INTEGER NOT NULL,
  prva_i INTEGER NOT NULL,
  prva_s INTEGER NOT NULL,
  nohy INTEGER NOT NULL,
  PRIMARY KEY (druh, trieda, hodina, zmazany, direction, trunk, private, prva_p, prva_i, prva_s)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_calls_triedy_hodina ON calls_triedy(hodina);
CREATE INDEX IF NOT EXISTS idx_calls_zmazane ON calls(start_time) WHERE deleted_at IS NOT NULL;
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

// Whether a leg is the one through which its call is counted among the
// call's legs of its direction (every linked leg merged): a leg of its own,
// or the lowest id of its call's legs of that direction (and class).
std::string PrvaSmeru(const std::string& a, const std::string& aj = "") {
  return "CASE WHEN NOT " + Zoskupitelna(a, true) +
         " THEN 1 WHEN EXISTS (SELECT 1 FROM calls AS p INDEXED BY idx_calls_linked WHERE p.linked_id = " + a +
         ".linked_id AND COALESCE(p.direction,'') = COALESCE(" + a + ".direction,'') AND p.id < " + a + ".id" + aj +
         ") THEN 0 ELSE 1 END";
}

std::string StlpceKluca(const std::string& a) {
  return SqlHodiny(a) + " AS d, COALESCE(" + a + ".direction,'') AS s, COALESCE(" + a + ".trunk,'') AS t, " + a +
         ".deleted_at IS NOT NULL AS z, COALESCE(" + a + ".private,0) AS p, " + Prva(a, true) + " AS pp, " +
         Prva(a, false) + " AS pi, " + PrvaSmeru(a) + " AS ps";
}

std::string SqlPrepoctu(const std::string& kde) {
  return "INSERT INTO calls_hodiny (hodina, direction, trunk, zmazany, private, prva_p, prva_i, prva_s, nohy) "
         "SELECT d, s, t, z, p, pp, pi, ps, COUNT(*) FROM (SELECT " +
         StlpceKluca("c") + " FROM calls AS c " + kde + ") GROUP BY d, s, t, z, p, pp, pi, ps";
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
           " AS tr, c.deleted_at IS NOT NULL AS z, COALESCE(c.direction,'') AS s, COALESCE(c.trunk,'') AS t, "
           "COALESCE(c.private,0) AS p, " +
           PrvaVTriede("c", true, trieda) + " AS pp, " + PrvaVTriede("c", false, trieda) + " AS pi, " +
           PrvaSmeru("c", " AND " + trieda("p") + " IS " + trieda("c")) + " AS ps FROM calls AS c " + kde;
  };
  return "INSERT INTO calls_triedy (druh, trieda, hodina, zmazany, direction, trunk, private, prva_p, prva_i, prva_s, "
         "nohy) SELECT dr, tr, d, z, s, t, p, pp, pi, ps, COUNT(*) FROM (" +
         riadky("v", Viditelnost) + " UNION ALL " + riadky("o", Oddelenie) +
         ") WHERE tr IS NOT NULL GROUP BY dr, tr, d, z, s, t, p, pp, pi, ps";
}

// What differs between the legs of a linked call, as bits: the hour, the
// deleted state, the private mark, the direction, the trunk. A filter needs
// a call counted leg by leg only when its legs differ in what the filter
// looks at.
enum Rozdiel : int { kHodina = 1, kZmazany = 2, kSukromny = 4, kSmer = 8, kTrunk = 16 };

bool Cislica(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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

namespace {

// The ways the legs of one group differ, as bits (enum Rozdiel).
std::string SqlRozdielov(const std::string& a) {
  return "((COUNT(DISTINCT " + SqlHodiny(a) + ") > 1) + 2 * (COUNT(DISTINCT " + a +
         ".deleted_at IS NOT NULL) > 1) + 4 * (COUNT(DISTINCT COALESCE(" + a +
         ".private,0)) > 1) + 8 * (COUNT(DISTINCT COALESCE(" + a +
         ".direction,'')) > 1) + 16 * (COUNT(DISTINCT COALESCE(" + a + ".trunk,'')) > 1))";
}

}  // namespace

// The rows of calls_zmiesane of the linked calls that `kde` selects (a
// condition on the column linked_id of calls).
std::string SqlZmiesanych(const std::string& kde) {
  return "INSERT OR IGNORE INTO calls_zmiesane (linked_id, hodina, rozdiely) SELECT c.linked_id, " + SqlHodiny("c") +
         ", m.r FROM (SELECT linked_id, " + SqlRozdielov("calls") + " AS r FROM calls WHERE " + kde +
         " GROUP BY linked_id) AS m CROSS JOIN calls AS c INDEXED BY idx_calls_linked WHERE m.r > 0 AND "
         "c.linked_id = m.linked_id";
}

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

Hotovo PripravTabulky(Spojenie& db) {
  if (auto r = db.Skript(kTabulky); !r) return r;
  return VytvorCeny(db);
}

Hotovo PrevedTriedy(Spojenie& db) {
  for (const char* tabulka : {"calls_hodiny", "calls_triedy"}) {
    auto stlpec =
        db.Cislo(fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name = 'prva_s'", tabulka), {});
    if (!stlpec) return Zlyhanie(stlpec.error());
    if (*stlpec != 0) continue;
    if (auto r = db.Skript(fmt::format("DROP TABLE IF EXISTS {};", tabulka)); !r) return r;
    if (auto r = PripravTabulky(db); !r) return r;
    const std::string sql = std::string(tabulka) == "calls_hodiny" ? SqlPrepoctu("") : SqlPrepoctuTried("");
    if (auto r = db.Vykonaj(sql); !r) return Zlyhanie(r.error());
  }
  return {};
}

Hotovo PrepocitajVsetko(Spojenie& db) {
  if (auto r = db.Skript("DELETE FROM calls_hodiny; DELETE FROM calls_zmiesane; DELETE FROM calls_triedy; "
                         "DELETE FROM calls_zmenene; DELETE FROM calls_ceny;");
      !r)
    return r;
  if (auto r = db.Vykonaj(SqlPrepoctu("")); !r) return Zlyhanie(r.error());
  if (auto r = db.Vykonaj(SqlPrepoctuCien("")); !r) return Zlyhanie(r.error());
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
  for (const char* tabulka : {"calls_hodiny", "calls_triedy", "calls_ceny"}) {
    auto p = db.Priprav(std::string("DELETE FROM ") + tabulka + " WHERE hodina = ?");
    if (!p) return Zlyhanie(p.error());
    zmaz.push_back(std::move(*p));
  }
  for (const std::string& sql : {SqlPrepoctu(kde), SqlPrepoctuTried(kde), SqlPrepoctuCien(kde)}) {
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
  auto ceny = db.Cislo("SELECT COALESCE(SUM(nohy),0) FROM calls_ceny", {});
  if (!ceny) return Zlyhanie(ceny.error());
  return *suhrn == *vsetky && *triedy == *vsetky && *ceny == *vsetky;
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
      static_cast<std::uint64_t>(k.sukromny) * 8 + static_cast<std::uint64_t>(k.prvaP * 4 + k.prvaI * 2 + k.prvaS);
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

bool Vkladanie::Cisla::PridajRaz(std::int64_t x) {
  if (std::find(begin(), end(), x) != end()) return false;
  if (!dalsie_ && n_ < male_.size()) {
    male_[n_++] = x;
    return true;
  }
  if (!dalsie_) dalsie_ = std::make_unique<std::vector<std::int64_t>>(male_.begin(), male_.end());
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
  g.smery.PridajRaz(k.smer);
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
    const int smer = smery_.Cislo((*p)->Pohlad(1));
    g.smery.PridajRaz(smer);
    const std::string ext = (*p)->Text(2);
    const TriedyNohy t = Triedy_((*p)->JeNull(2) ? nullptr : &ext);
    for (int x : {t.viditelnost, t.oddelenie}) {
      if (x < 0) continue;
      if (prich) g.triedyPrichadzajucich.PridajRaz(x);
      g.triedy.PridajRaz(x);
      g.triedySmerov.PridajRaz(TriedaSmeru(x, smer));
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
  k.prvaS = g.smery.PridajRaz(k.smer) ? 1 : 0;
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
  ceny_.Pridaj(Hodina(start), c.Cost);
  return {};
}

void Vkladanie::PridajTriedy(const Kluc& k, TriedyNohy t, bool prichadzajuci, Skupina* g) {
  for (int x : {t.viditelnost, t.oddelenie}) {
    if (x < 0) continue;
    Kluc r;
    r.trieda = x;
    r.hodina = k.hodina;
    r.smer = k.smer;
    r.trunk = k.trunk;
    r.sukromny = k.sukromny;
    if (g != nullptr) {
      if (prichadzajuci) r.prvaI = g->triedyPrichadzajucich.PridajRaz(x) ? 1 : 0;
      r.prvaP = g->triedy.PridajRaz(x) ? 1 : 0;
      r.prvaS = g->triedySmerov.PridajRaz(TriedaSmeru(x, k.smer)) ? 1 : 0;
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
  for (std::int64_t h : g.hodiny) {
    if (auto r =
            Spusti(pridajDen_, "INSERT OR IGNORE INTO calls_zmiesane (linked_id, hodina, rozdiely) VALUES (?, ?, ?)",
                   {std::string(linked), hodiny_.Text(static_cast<int>(h)), g.rozdiely});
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
        "INSERT INTO calls_hodiny (hodina, direction, trunk, zmazany, private, prva_p, prva_i, prva_s, nohy) VALUES "
        "(?,?,?,0,?,?,?,?,?) "
        "ON CONFLICT (hodina, direction, trunk, zmazany, private, prva_p, prva_i, prva_s) DO UPDATE SET nohy = nohy + "
        "excluded.nohy");
    if (!hodiny) return Zlyhanie(hodiny.error());
    auto triedy = db_.Priprav(
        "INSERT INTO calls_triedy (hodina, direction, trunk, zmazany, private, prva_p, prva_i, prva_s, nohy, druh, "
        "trieda) VALUES (?,?,?,0,?,?,?,?,?,?,?) "
        "ON CONFLICT (druh, trieda, hodina, zmazany, direction, trunk, private, prva_p, prva_i, prva_s) DO UPDATE SET "
        "nohy = nohy + excluded.nohy");
    if (!triedy) return Zlyhanie(triedy.error());
    // In the order of the tables' keys, so that consecutive rows fall on
    // the same pages.
    const std::vector<int> h = hodiny_.Poradie(), s = smery_.Poradie(), t = trunky_.Poradie(),
                           tr = triedyTexty_.Poradie();
    auto miesto = [](const std::vector<int>& v, int i) -> std::int64_t { return v[static_cast<std::size_t>(i)]; };
    std::vector<std::pair<std::array<std::int64_t, 8>, std::pair<Kluc, std::int64_t>>> riadky;
    riadky.reserve(delty_.size());
    for (const auto& riadok : delty_) {
      const Kluc& k = riadok.first;
      const std::int64_t trieda = k.trieda < 0 ? -1 : miesto(tr, k.trieda);
      const std::array<std::int64_t, 8> kde = {
          trieda, miesto(h, k.hodina), miesto(s, k.smer), miesto(t, k.trunk), k.sukromny, k.prvaP, k.prvaI, k.prvaS};
      riadky.emplace_back(kde, riadok);
    }
    std::sort(riadky.begin(), riadky.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& zoradeny : riadky) {
      const auto& [k, n] = zoradeny.second;
      const std::string_view hodina = hodiny_.Text(k.hodina);
      const std::int64_t prvaP = k.prvaP, prvaI = k.prvaI, prvaS = k.prvaS;
      Prikaz& p = k.trieda < 0 ? *hodiny : *triedy;
      Hotovo r;
      if (k.trieda < 0) {
        r = p.NaviazOdkazy({hodina, smery_.Text(k.smer), trunky_.Text(k.trunk), k.sukromny, prvaP, prvaI, prvaS, n});
      } else {
        const std::string_view trieda = triedyTexty_.Text(k.trieda);
        r = p.NaviazOdkazy({hodina, smery_.Text(k.smer), trunky_.Text(k.trunk), k.sukromny, prvaP, prvaI, prvaS, n,
                            trieda.substr(0, 1), trieda.substr(1)});
      }
      if (r) r = p.Vykonaj();
      p.Reset();
      if (!r) return r;
    }
    delty_.clear();
  }
  if (auto r = ceny_.Zapis(db_); !r) return r;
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

}  // namespace brevlin::suhrny
