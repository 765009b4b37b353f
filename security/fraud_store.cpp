/*
 * Keeps the fraud guard's rules, incidents, exceptions, block records and mail outbox in SQLite
 * tables, and converts rows to and from the structs declared in fraud_store.h. Every public
 * operation goes through four local helpers, Zoznam, Jeden, Vykonaj and Vloz. Each runs one
 * statement inside Store::Pouzi with all values bound as parameters. The row readers such as
 * IncidentZRiadku depend on the column order in kStlpceIncidentu and kStlpceBlokovania.
 * pripravFraudSchemu has to run before any other operation so that the tables and the blokovat
 * column exist. Rule reads merge the stored rows with the built-in defaults and store any default
 * that is missing.
 */
#include "security/fraud_store.h"

#include <map>

#include "base/retazce.h"
#include "billing/posta.h"
#include "store/sqlite.h"

namespace brevlin {

namespace {

// The rules table is made without `blokovat`, as the first versions had it;
// the column comes through the migration below, so old and new files end
// alike.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS fraud_pravidla (
  kod TEXT PRIMARY KEY,
  zapnute INTEGER NOT NULL DEFAULT 1,
  prah_cena REAL NOT NULL DEFAULT 0,
  prah_poctu INTEGER NOT NULL DEFAULT 0,
  od_hod INTEGER NOT NULL DEFAULT 0,
  do_hod INTEGER NOT NULL DEFAULT 0,
  sekundy INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS fraud_incidenty (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pravidlo TEXT NOT NULL,
  vznik DATETIME NOT NULL,
  zaciatok DATETIME NOT NULL,
  posledny DATETIME NOT NULL,
  ukoncene DATETIME DEFAULT NULL,
  suma REAL NOT NULL DEFAULT 0,
  hovorov INTEGER NOT NULL DEFAULT 0,
  klapky TEXT NOT NULL DEFAULT '',
  popis TEXT NOT NULL DEFAULT '',
  potvrdil TEXT DEFAULT NULL,
  potvrdene DATETIME DEFAULT NULL,
  pripomienka DATETIME DEFAULT NULL
);
CREATE INDEX IF NOT EXISTS idx_fraud_otvorene ON fraud_incidenty(pravidlo, ukoncene);
CREATE TABLE IF NOT EXISTS fraud_vynimky (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pravidlo TEXT NOT NULL DEFAULT '',
  ext TEXT NOT NULL DEFAULT '',
  prefix TEXT NOT NULL DEFAULT '',
  popis TEXT NOT NULL DEFAULT '',
  vytvorene DATETIME NOT NULL,
  kto TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS fraud_blokovania (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  ext TEXT NOT NULL,
  ext_id INTEGER NOT NULL DEFAULT 0,
  pravidlo TEXT NOT NULL,
  incident_id INTEGER NOT NULL,
  druh TEXT NOT NULL,
  zablokovane DATETIME NOT NULL,
  odblokovane DATETIME DEFAULT NULL,
  odblokoval TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_fraud_blok_aktivne ON fraud_blokovania(druh, odblokovane);
CREATE TABLE IF NOT EXISTS fraud_posta (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  incident_id INTEGER NOT NULL,
  druh TEXT NOT NULL,
  komu TEXT NOT NULL,
  predmet TEXT NOT NULL,
  telo TEXT NOT NULL,
  zaradene DATETIME NOT NULL,
  vybavene DATETIME DEFAULT NULL,
  chyba TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_fraud_posta_cakajuce ON fraud_posta(vybavene);
)";

// IncidentZRiadku reads these columns by position, from 0 for id to 12 for pripomienka, so a
// column added here must be read at the same index there.
const char* const kStlpceIncidentu =
    "id, pravidlo, vznik, zaciatok, posledny, ukoncene, suma, hovorov, klapky, popis, potvrdil, potvrdene, "
    "pripomienka";
// BlokovanieZRiadku reads these by position, from 0 for id to 8 for odblokoval; the two must
// change together.
const char* const kStlpceBlokovania =
    "id, ext, ext_id, pravidlo, incident_id, druh, zablokovane, odblokovane, odblokoval";

// Reads one row selected with kStlpceIncidentu. The time columns go through TextAleboNull so that
// a NULL can come back as a zero time.
FraudIncident IncidentZRiadku(const Prikaz& p) {
  FraudIncident i;
  i.ID = p.Cislo(0);
  i.Pravidlo = p.Text(1);
  i.Vznik = casZDB(p.TextAleboNull(2));
  i.Zaciatok = casZDB(p.TextAleboNull(3));
  i.Posledny = casZDB(p.TextAleboNull(4));
  i.Ukoncene = casZDB(p.TextAleboNull(5));
  i.Suma = p.Realne(6);
  i.Hovorov = p.Cislo(7);
  i.Klapky = p.Text(8);
  i.Popis = p.Text(9);
  i.Potvrdil = p.Text(10);
  i.Potvrdene = casZDB(p.TextAleboNull(11));
  i.Pripomienka = casZDB(p.TextAleboNull(12));
  return i;
}

// Reads one row selected with kStlpceBlokovania, by the same positions.
FraudBlokovanie BlokovanieZRiadku(const Prikaz& p) {
  FraudBlokovanie b;
  b.ID = p.Cislo(0);
  b.Ext = p.Text(1);
  b.ExtID = p.Cislo(2);
  b.Pravidlo = p.Text(3);
  b.IncidentID = p.Cislo(4);
  b.Druh = p.Text(5);
  b.Zablokovane = casZDB(p.TextAleboNull(6));
  b.Odblokovane = casZDB(p.TextAleboNull(7));
  b.Odblokoval = p.Text(8);
  return b;
}

// The column order follows the SELECT in FraudVynimky, which has no shared column constant, so
// that query and this reader must change together.
FraudVynimka VynimkaZRiadku(const Prikaz& p) {
  FraudVynimka v;
  v.ID = p.Cislo(0);
  v.Pravidlo = p.Text(1);
  v.Ext = p.Text(2);
  v.Prefix = p.Text(3);
  v.Popis = p.Text(4);
  v.Vytvorene = casZDB(p.TextAleboNull(5));
  v.Kto = p.Text(6);
  return v;
}

// Every row of a query, read by `riadok`; the first failing step ends the
// list with its error.
template <class T, class F>
Vysledok<std::vector<T>> Zoznam(Store& s, const std::string& sql, const std::vector<HodnotaDB>& hodnoty, F riadok) {
  // Prepare, bind and the whole step loop run inside one Pouzi call, so the prepared statement
  // never outlives the connection it was made on.
  return s.Pouzi([&](Spojenie& db) -> Vysledok<std::vector<T>> {
    auto p = db.Priprav(sql);
    if (!p) return Zlyhanie(p.error());
    if (auto r = p->NaviazVsetky(hodnoty); !r) return Zlyhanie(r.error());
    std::vector<T> v;
    for (;;) {
      auto k = p->Krok();
      if (!k) return Zlyhanie(k.error());
      // A false step result means the rows are exhausted, and the list gathered so far becomes the
      // result; an error on an earlier step discards those rows.
      if (!*k) return v;
      v.push_back(riadok(*p));
    }
  });
}

// The one row of a query, or none.
template <class T, class F>
Vysledok<std::optional<T>> Jeden(Store& s, const std::string& sql, const std::vector<HodnotaDB>& hodnoty, F riadok) {
  // Reads every matching row and keeps the first, so the callers' queries use LIMIT 1 or a unique
  // id to keep this to a single row.
  auto v = Zoznam<T>(s, sql, hodnoty, riadok);
  if (!v) return Zlyhanie(v.error());
  if (v->empty()) return std::optional<T>{};
  return std::optional<T>(std::move(v->front()));
}

// Runs one statement for its effect only; an UPDATE or DELETE that matches no row still succeeds.
Hotovo Vykonaj(Store& s, const std::string& sql, const std::vector<HodnotaDB>& hodnoty) {
  return s.Pouzi([&](Spojenie& db) -> Hotovo {
    if (auto r = db.Vykonaj(sql, hodnoty); !r) return Zlyhanie(r.error());
    return {};
  });
}

Vysledok<std::int64_t> Vloz(Store& s, const std::string& sql, const std::vector<HodnotaDB>& hodnoty) {
  return s.Pouzi([&](Spojenie& db) -> Vysledok<std::int64_t> {
    if (auto r = db.Vykonaj(sql, hodnoty); !r) return Zlyhanie(r.error());
    // The rowid is read in the same Pouzi call right after the insert, so the id returned is the
    // one this insert's row got.
    return db.PoslednyRowid();
  });
}

// Booleans are stored as 1 or 0, to match the == 1 test used when they are read back.
std::int64_t Bool(bool b) { return b ? 1 : 0; }

}  // namespace

// ordered_json keeps the keys in insertion order, so the JSON lists them in struct field order.
void to_json(nlohmann::ordered_json& j, const FraudPravidlo& p) {
  j = nlohmann::ordered_json{
      {"kod", p.Kod},      {"zapnute", p.Zapnute}, {"prah_cena", p.PrahCena}, {"prah_poctu", p.PrahPoctu},
      {"od_hod", p.OdHod}, {"do_hod", p.DoHod},    {"sekundy", p.Sekundy},    {"blokovat", p.Blokovat}};
}

void to_json(nlohmann::ordered_json& j, const FraudVynimka& v) {
  j = nlohmann::ordered_json{{"id", v.ID},       {"pravidlo", v.Pravidlo},
                             {"ext", v.Ext},     {"prefix", v.Prefix},
                             {"popis", v.Popis}, {"vytvorene", FormatujRFC3339(v.Vytvorene)},
                             {"kto", v.Kto}};
}

// Built once on the first call. The values follow FraudPravidlo's field order, so P4's night runs
// from hour 22 across midnight to hour 6 (see vNocnychHodinach).
const std::vector<FraudPravidlo>& PredvolenePravidla() {
  static const std::vector<FraudPravidlo> p = {
      {"P1", true, 20, 0, 0, 0, 0, false}, {"P2", true, 100, 0, 0, 0, 0, false}, {"P3", true, 0, 0, 0, 0, 0, false},
      {"P4", true, 5, 5, 22, 6, 0, false}, {"P5", true, 0, 30, 0, 0, 0, false},  {"P6", true, 0, 10, 0, 0, 30, false},
  };
  return p;
}

std::vector<std::string> FraudIncident::KlapkyZoznam() const {
  // A blank or whitespace-only list gives no items instead of one empty item; "101,102" gives
  // "101" and "102".
  if (Orez(Klapky).empty()) return {};
  return Rozdel(Klapky, ',');
}

std::string FraudIncident::Stav() const {
  // An ended incident reads "skoncil" even if it was confirmed, because the end is tested first.
  if (!Ukoncene.JeNula()) return "skoncil";
  if (!Potvrdene.JeNula()) return "potvrdeny";
  return "trva";
}

bool FraudVynimka::Plati(const std::string& kod, const Call& c) const {
  // Example: with an empty Pravidlo, Ext "101" and Prefix "0044", every rule's call from 101 to
  // "0044…" is covered, but a call from 102 or to another number is not.
  if (Ext.empty() && Prefix.empty()) return false;
  if (!Pravidlo.empty() && Pravidlo != kod) return false;
  if (!Ext.empty() && Ext != c.Ext) return false;
  return Prefix.empty() || ZacinaNa(c.Dst, Prefix);
}

// Only blocks made by the guard can stand, so a "uz_vypnuta" record is never active.
// AktivneBlokovania repeats this test in SQL, so both must change together.
bool FraudBlokovanie::Aktivne() const { return Druh == "brevlin" && Odblokovane.JeNula(); }

Hotovo pripravFraudSchemu(Spojenie& db) {
  // The script runs first so the rules table exists before its columns are checked; IF NOT EXISTS
  // lets the script run again on every open.
  if (auto r = db.Skript(kSchema); !r) return r;
  if (!columnExists(db, "fraud_pravidla", "blokovat")) {
    // DEFAULT 0 makes every rule already stored read Blokovat as false.
    return db.Skript("ALTER TABLE fraud_pravidla ADD COLUMN blokovat INTEGER NOT NULL DEFAULT 0");
  }
  return {};
}

Vysledok<std::vector<FraudPravidlo>> CitajFraudPravidla(Store& s) {
  auto ulozene = Zoznam<FraudPravidlo>(
      s, "SELECT kod, zapnute, prah_cena, prah_poctu, od_hod, do_hod, sekundy, blokovat FROM fraud_pravidla", {},
      [](const Prikaz& p) {
        return FraudPravidlo{p.Text(0),
                             p.Cislo(1) == 1,
                             p.Realne(2),
                             p.Cislo(3),
                             static_cast<int>(p.Cislo(4)),
                             static_cast<int>(p.Cislo(5)),
                             p.Cislo(6),
                             p.Cislo(7) == 1};
      });
  if (!ulozene) return Zlyhanie(ulozene.error());
  std::map<std::string, FraudPravidlo> podlaKodu;
  // kod is the primary key, so each code appears in the map once.
  for (auto& p : *ulozene) podlaKodu.emplace(p.Kod, std::move(p));
  std::vector<FraudPravidlo> v;
  // Walking the defaults fixes the order to P1 through P6 and leaves out any stored code that is
  // not among them.
  for (const FraudPravidlo& d : PredvolenePravidla()) {
    if (auto k = podlaKodu.find(d.Kod); k != podlaKodu.end()) {
      v.push_back(k->second);
    } else {
      (void)UlozFraudPravidlo(s, d);  // the default holds this pass even when it cannot be stored
      v.push_back(d);
    }
  }
  return v;
}

std::vector<FraudPravidlo> FraudPravidla(Store& s) {
  // A failed read must never overwrite stored thresholds with the defaults.
  return CitajFraudPravidla(s).value_or(PredvolenePravidla());
}

Hotovo UlozFraudPravidlo(Store& s, const FraudPravidlo& p) {
  return Vykonaj(s,
                 "INSERT INTO fraud_pravidla (kod, zapnute, prah_cena, prah_poctu, od_hod, do_hod, sekundy, blokovat) "
                 "VALUES (?,?,?,?,?,?,?,?) ON CONFLICT(kod) DO UPDATE SET zapnute=excluded.zapnute, "
                 "prah_cena=excluded.prah_cena, prah_poctu=excluded.prah_poctu, od_hod=excluded.od_hod, "
                 "do_hod=excluded.do_hod, sekundy=excluded.sekundy, blokovat=excluded.blokovat",
                 {p.Kod, Bool(p.Zapnute), p.PrahCena, p.PrahPoctu, std::int64_t{p.OdHod}, std::int64_t{p.DoHod},
                  p.Sekundy, Bool(p.Blokovat)});
}

Vysledok<std::optional<FraudIncident>> OtvorenyIncident(Store& s, const std::string& pravidlo) {
  return Jeden<FraudIncident>(
      s,
      std::string("SELECT ") + kStlpceIncidentu +
          " FROM fraud_incidenty WHERE pravidlo=? AND ukoncene IS NULL ORDER BY id DESC LIMIT 1",
      {pravidlo}, IncidentZRiadku);
}

Vysledok<std::vector<FraudIncident>> FraudIncidenty(Store& s, int limit) {
  // A limit of 0 or of -5 both become 100.
  if (limit <= 0) limit = 100;
  // (ukoncene IS NULL) is 1 for open incidents, so DESC sorts them ahead of ended ones, and id
  // DESC then orders each group.
  return Zoznam<FraudIncident>(s,
                               std::string("SELECT ") + kStlpceIncidentu +
                                   " FROM fraud_incidenty ORDER BY (ukoncene IS NULL) DESC, id DESC LIMIT ?",
                               {std::int64_t{limit}}, IncidentZRiadku);
}

Vysledok<std::optional<FraudIncident>> FraudIncidentPodlaID(Store& s, std::int64_t id) {
  return Jeden<FraudIncident>(s, std::string("SELECT ") + kStlpceIncidentu + " FROM fraud_incidenty WHERE id=?", {id},
                              IncidentZRiadku);
}

Vysledok<std::int64_t> ZalozIncident(Store& s, const FraudIncident& i) {
  // ukoncene, potvrdil and potvrdene are left to their NULL defaults, so a new incident starts
  // open and unconfirmed.
  return Vloz(s,
              "INSERT INTO fraud_incidenty (pravidlo, vznik, zaciatok, posledny, suma, hovorov, klapky, popis, "
              "pripomienka) VALUES (?,?,?,?,?,?,?,?,?)",
              {i.Pravidlo, HodnotaCasu(i.Vznik), HodnotaCasu(i.Zaciatok), HodnotaCasu(i.Posledny), i.Suma, i.Hovorov,
               i.Klapky, i.Popis, HodnotaCasu(i.Pripomienka)});
}

Hotovo AktualizujIncident(Store& s, const FraudIncident& i) {
  return Vykonaj(
      s, "UPDATE fraud_incidenty SET posledny=?, suma=?, hovorov=?, klapky=?, popis=?, pripomienka=? WHERE id=?",
      {HodnotaCasu(i.Posledny), i.Suma, i.Hovorov, i.Klapky, i.Popis, HodnotaCasu(i.Pripomienka), i.ID});
}

Vysledok<std::optional<FraudIncident>> PoslednyIncident(Store& s, const std::string& pravidlo) {
  return Jeden<FraudIncident>(
      s, std::string("SELECT ") + kStlpceIncidentu + " FROM fraud_incidenty WHERE pravidlo=? ORDER BY id DESC LIMIT 1",
      {pravidlo}, IncidentZRiadku);
}

Hotovo ObnovIncident(Store& s, std::int64_t id) {
  // The confirmation columns are left as they were, so a reopened incident that had been confirmed
  // reads "potvrdeny" again in Stav.
  return Vykonaj(s, "UPDATE fraud_incidenty SET ukoncene=NULL WHERE id=?", {id});
}

Hotovo UkonciIncident(Store& s, std::int64_t id, const Cas& kedy) {
  return Vykonaj(s, "UPDATE fraud_incidenty SET ukoncene=? WHERE id=? AND ukoncene IS NULL", {HodnotaCasu(kedy), id});
}

Hotovo PotvrdIncident(Store& s, std::int64_t id, const std::string& kto, const Cas& kedy) {
  // Overwrites any earlier confirmation and does not check whether the incident is still open.
  return Vykonaj(s, "UPDATE fraud_incidenty SET potvrdil=?, potvrdene=? WHERE id=?", {kto, HodnotaCasu(kedy), id});
}

bool IncidentSKlapkou(Store& s, const std::string& ext, const Cas& od) {
  // An empty ext would become ",," and match every incident whose klapky is empty, so it is
  // refused before the query.
  if (ext.empty()) return false;
  // instr on the comma-framed list: an extension holding "%" or "_" is
  // matched as itself, never as a pattern.
  auto n = Zoznam<std::int64_t>(
      s, "SELECT COUNT(*) FROM fraud_incidenty WHERE vznik >= ? AND instr(',' || klapky || ',', ',' || ? || ',') > 0",
      {HodnotaCasu(od), ext}, [](const Prikaz& p) { return p.Cislo(0); });
  // Example: klapky "101,102" with ext "10" compares ",101,102," against ",10," and finds no
  // match, while ext "102" matches. A failed query or a zero count gives false.
  return n && !n->empty() && n->front() > 0;
}

Vysledok<std::int64_t> ZaradMail(Store& s, const MailStrazcu& m) {
  // The recipients were cleaned, so none holds a comma.
  return Vloz(s, "INSERT INTO fraud_posta (incident_id, druh, komu, predmet, telo, zaradene) VALUES (?,?,?,?,?,?)",
              {m.IncidentID, m.Druh, Spoj(m.Komu, ","), m.Predmet, m.Telo, HodnotaCasu(m.Zaradene)});
}

Vysledok<std::vector<MailStrazcu>> CakajuceMaily(Store& s) {
  return Zoznam<MailStrazcu>(
      s,
      "SELECT id, incident_id, druh, komu, predmet, telo, zaradene FROM fraud_posta WHERE vybavene IS NULL "
      "ORDER BY id",
      {}, [](const Prikaz& p) {
        MailStrazcu m;
        m.ID = p.Cislo(0);
        m.IncidentID = p.Cislo(1);
        m.Druh = p.Text(2);
        // The stored comma-joined text is handed to ocistiAdresy as a one-item list to rebuild the
        // recipients.
        m.Komu = ocistiAdresy({p.Text(3)});
        m.Predmet = p.Text(4);
        m.Telo = p.Text(5);
        m.Zaradene = casZDB(p.TextAleboNull(6));
        return m;
      });
}

Hotovo VybavMail(Store& s, std::int64_t id, const Cas& kedy, const std::string& chyba) {
  // The IS NULL guard keeps the first outcome, so a second call for the same mail changes nothing.
  return Vykonaj(s, "UPDATE fraud_posta SET vybavene=?, chyba=? WHERE id=? AND vybavene IS NULL",
                 {HodnotaCasu(kedy), chyba, id});
}

Vysledok<std::vector<FraudVynimka>> FraudVynimky(Store& s) {
  return Zoznam<FraudVynimka>(
      s, "SELECT id, pravidlo, ext, prefix, popis, vytvorene, kto FROM fraud_vynimky ORDER BY id DESC", {},
      VynimkaZRiadku);
}

Vysledok<std::int64_t> PridajVynimku(Store& s, const FraudVynimka& v) {
  return Vloz(s, "INSERT INTO fraud_vynimky (pravidlo, ext, prefix, popis, vytvorene, kto) VALUES (?,?,?,?,?,?)",
              {v.Pravidlo, v.Ext, v.Prefix, v.Popis, HodnotaCasu(v.Vytvorene), v.Kto});
}

Hotovo ZmazVynimku(Store& s, std::int64_t id) { return Vykonaj(s, "DELETE FROM fraud_vynimky WHERE id=?", {id}); }

Vysledok<std::int64_t> ZapisBlokovanie(Store& s, const FraudBlokovanie& b) {
  // odblokovane is left NULL, so a new record with druh "brevlin" counts as a standing block.
  return Vloz(s,
              "INSERT INTO fraud_blokovania (ext, ext_id, pravidlo, incident_id, druh, zablokovane) "
              "VALUES (?,?,?,?,?,?)",
              {b.Ext, b.ExtID, b.Pravidlo, b.IncidentID, b.Druh, HodnotaCasu(b.Zablokovane)});
}

Vysledok<std::vector<FraudBlokovanie>> AktivneBlokovania(Store& s) {
  return Zoznam<FraudBlokovanie>(s,
                                 std::string("SELECT ") + kStlpceBlokovania +
                                     " FROM fraud_blokovania WHERE druh='brevlin' AND odblokovane IS NULL ORDER BY id",
                                 {}, BlokovanieZRiadku);
}

Vysledok<std::optional<FraudBlokovanie>> BlokovaniePodlaID(Store& s, std::int64_t id) {
  return Jeden<FraudBlokovanie>(s, std::string("SELECT ") + kStlpceBlokovania + " FROM fraud_blokovania WHERE id=?",
                                {id}, BlokovanieZRiadku);
}

Vysledok<std::vector<FraudBlokovanie>> BlokovaniaIncidentu(Store& s, std::int64_t incidentID) {
  return Zoznam<FraudBlokovanie>(
      s, std::string("SELECT ") + kStlpceBlokovania + " FROM fraud_blokovania WHERE incident_id=? ORDER BY id",
      {incidentID}, BlokovanieZRiadku);
}

Hotovo OdblokujBlokovanie(Store& s, std::int64_t id, const std::string& kto, const Cas& kedy) {
  // There is no filter on druh, so a "uz_vypnuta" record can also get a lift time and user.
  return Vykonaj(s, "UPDATE fraud_blokovania SET odblokovane=?, odblokoval=? WHERE id=? AND odblokovane IS NULL",
                 {HodnotaCasu(kedy), kto, id});
}

int PocetNocnychHovorov(Store& s, const std::string& ext, const Cas& od, const Cas& do_, int odHod, int doHod) {
  // Only the start times are needed; the extension index finds them.
  auto zaciatky =
      Zoznam<Cas>(s,
                  "SELECT start_time FROM calls WHERE ext=? AND direction='out' AND deleted_at IS NULL "
                  "AND start_time >= ? AND start_time < ? ORDER BY start_time DESC LIMIT 100000",
                  {ext, HodnotaCasu(od), HodnotaCasu(do_)}, [](const Prikaz& p) { return casZDB(p.TextAleboNull(0)); });
  if (!zaciatky) return 0;
  int n = 0;
  // The hour test runs here and not in SQL because the stored times are UTC text, while
  // vNocnychHodinach takes the hour of the local time that casZDB returns.
  for (const Cas& t : *zaciatky) n += vNocnychHodinach(t, odHod, doHod) ? 1 : 0;
  return n;
}

bool vNocnychHodinach(const Cas& t, int odHod, int doHod) {
  // Equal hours mean no night window at all, never a 24-hour one.
  if (odHod == doHod) return false;
  int h = t.Rozloz().hodina;
  if (odHod < doHod) return h >= odHod && h < doHod;
  // Example with 22 and 6: hours 23 and 5 are night, hours 6 and 12 are not. With 1 and 5, only
  // hours 1 to 4 are night.
  return h >= odHod || h < doHod;
}

}  // namespace brevlin
