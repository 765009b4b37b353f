#pragma once
// What the toll-fraud guard remembers across restarts, in the call store's
// database: the six rules with their thresholds (only here, never in
// config.json), the incidents the rules opened, the exceptions users made and
// the records of extensions the guard blocked on the PBX, and the outbox of
// its mails.
//
// The operations work on the store's one connection (Store::Pouzi). Times go
// in as UTC text ending in "Z" and come back in local time; a zero time is
// NULL. Booleans are 1 and 0, and only a stored 1 reads as true.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"
#include "store/store.h"

namespace brevlin {

struct FraudPravidlo {
  std::string Kod;
  bool Zapnute = true;
  double PrahCena = 0;         // 0 or less: no cost test
  std::int64_t PrahPoctu = 0;  // 0 or less: no count test
  int OdHod = 0;               // the night begins at this hour
  int DoHod = 0;               // and ends at this one
  std::int64_t Sekundy = 0;    // a call shorter than this is short
  bool Blokovat = false;       // a hit also blocks the incident's extensions
};
// JSON keys "kod", "zapnute", "prah_cena", "prah_poctu", "od_hod", "do_hod",
// "sekundy", "blokovat".
void to_json(nlohmann::ordered_json& j, const FraudPravidlo& p);

// The rule codes in their fixed order; every list of rules has these six.
inline const std::vector<std::string> FraudKody = {"P1", "P2", "P3", "P4", "P5", "P6"};
// The built-in rules: all on, none blocking.
const std::vector<FraudPravidlo>& PredvolenePravidla();

struct FraudIncident {
  std::int64_t ID = 0;
  std::string Pravidlo;
  Cas Vznik;        // when the guard opened it
  Cas Zaciatok;     // start of the earliest call of the first hit
  Cas Posledny;     // start of the latest call of the latest hit
  Cas Ukoncene;     // zero while open
  double Suma = 0;  // cost of the latest hit, rounded to 2 decimals
  std::int64_t Hovorov = 0;
  std::string Klapky;  // the hit's extensions in extension order, joined by ","
  std::string Popis;
  std::string Potvrdil;  // empty when not confirmed
  Cas Potvrdene;
  Cas Pripomienka;  // when the last alert or reminder was due

  // Empty when Klapky is blank; otherwise Klapky split at every comma.
  std::vector<std::string> KlapkyZoznam() const;
  // "skoncil", "potvrdeny" or "trva".
  std::string Stav() const;
};

struct FraudVynimka {
  std::int64_t ID = 0;
  std::string Pravidlo;  // empty: every rule
  std::string Ext;       // empty: every extension
  std::string Prefix;    // empty: every number
  std::string Popis;
  Cas Vytvorene;
  std::string Kto;

  // Whether the exception covers the call for the rule. One that names
  // neither an extension nor a prefix covers nothing.
  bool Plati(const std::string& kod, const Call& c) const;
};
// JSON keys "id", "pravidlo", "ext", "prefix", "popis", "vytvorene" (RFC
// 3339), "kto".
void to_json(nlohmann::ordered_json& j, const FraudVynimka& v);

struct FraudBlokovanie {
  std::int64_t ID = 0;
  std::string Ext;
  std::int64_t ExtID = 0;  // the PBX's own identifier of the extension
  std::string Pravidlo;
  std::int64_t IncidentID = 0;
  std::string Druh;  // "brevlin", or "uz_vypnuta" when the PBX had it off already
  Cas Zablokovane;
  Cas Odblokovane;  // zero while the block stands
  std::string Odblokoval;

  // A standing block made by the guard.
  bool Aktivne() const;
};

// One mail of the guard in its outbox: put there by the pass that wrote it,
// taken out by the one attempt to send it.
struct MailStrazcu {
  std::int64_t ID = 0;
  std::int64_t IncidentID = 0;
  // The mail's name in log lines: "upozornenie", "pripomienka", "sprava o
  // skonceni", or "eskalacia (strop)" and "eskalacia (zlyhanie)".
  std::string Druh;
  std::vector<std::string> Komu;
  std::string Predmet;
  std::string Telo;
  Cas Zaradene;
};

// Creates the five tables and their indexes where missing and adds the
// `blokovat` column to a rules table made before it existed. OpenStore runs
// it on its connection.
[[nodiscard]] Hotovo pripravFraudSchemu(Spojenie& db);

// The six rules in code order. A code missing from the table gets its
// default, which is stored at once; when the table cannot be read at all the
// defaults come back and nothing is stored.
std::vector<FraudPravidlo> FraudPravidla(Store& s);
// The same, with the error when the table cannot be read.
[[nodiscard]] Vysledok<std::vector<FraudPravidlo>> CitajFraudPravidla(Store& s);
// Inserts the rule or, when its code exists, replaces its other columns.
[[nodiscard]] Hotovo UlozFraudPravidlo(Store& s, const FraudPravidlo& p);

// The rule's open incident with the highest id; none when there is none.
[[nodiscard]] Vysledok<std::optional<FraudIncident>> OtvorenyIncident(Store& s, const std::string& pravidlo);
// At most `limit` incidents (100 for 0 or less), open ones first, each group
// newest first.
[[nodiscard]] Vysledok<std::vector<FraudIncident>> FraudIncidenty(Store& s, int limit);
[[nodiscard]] Vysledok<std::optional<FraudIncident>> FraudIncidentPodlaID(Store& s, std::int64_t id);
// Inserts a new incident (its ID is not used) and returns the new id.
[[nodiscard]] Vysledok<std::int64_t> ZalozIncident(Store& s, const FraudIncident& i);
// Updates the latest call, sum, count, extensions, description and reminder
// time; the opening, first call, end and confirmation stay.
[[nodiscard]] Hotovo AktualizujIncident(Store& s, const FraudIncident& i);
// The rule's incident with the highest id, open or ended; none when there is none.
[[nodiscard]] Vysledok<std::optional<FraudIncident>> PoslednyIncident(Store& s, const std::string& pravidlo);
// Makes an ended incident open again (its end is cleared).
[[nodiscard]] Hotovo ObnovIncident(Store& s, std::int64_t id);
// Ends an open incident; an ended one keeps its first end time.
[[nodiscard]] Hotovo UkonciIncident(Store& s, std::int64_t id, const Cas& kedy);
[[nodiscard]] Hotovo PotvrdIncident(Store& s, std::int64_t id, const std::string& kto, const Cas& kedy);
// Whether an incident of any rule opened at or after `od` lists the
// extension. The extension is compared as a whole item of the list, never
// as a pattern. A failed query counts as none.
bool IncidentSKlapkou(Store& s, const std::string& ext, const Cas& od);

// Puts a mail into the outbox; its id.
[[nodiscard]] Vysledok<std::int64_t> ZaradMail(Store& s, const MailStrazcu& m);
// The mails whose attempt has not ended, oldest first.
[[nodiscard]] Vysledok<std::vector<MailStrazcu>> CakajuceMaily(Store& s);
// Ends the mail's attempt: sent when `chyba` is empty, else failed with it.
[[nodiscard]] Hotovo VybavMail(Store& s, std::int64_t id, const Cas& kedy, const std::string& chyba);

// Every exception, newest first.
[[nodiscard]] Vysledok<std::vector<FraudVynimka>> FraudVynimky(Store& s);
[[nodiscard]] Vysledok<std::int64_t> PridajVynimku(Store& s, const FraudVynimka& v);
// An id that no row has is no error.
[[nodiscard]] Hotovo ZmazVynimku(Store& s, std::int64_t id);

[[nodiscard]] Vysledok<std::int64_t> ZapisBlokovanie(Store& s, const FraudBlokovanie& b);
// The guard's standing blocks, oldest first.
[[nodiscard]] Vysledok<std::vector<FraudBlokovanie>> AktivneBlokovania(Store& s);
[[nodiscard]] Vysledok<std::optional<FraudBlokovanie>> BlokovaniePodlaID(Store& s, std::int64_t id);
// Every record of the incident, of both kinds, oldest first.
[[nodiscard]] Vysledok<std::vector<FraudBlokovanie>> BlokovaniaIncidentu(Store& s, std::int64_t incidentID);
// Marks a standing block lifted; a lifted one keeps its user and time.
[[nodiscard]] Hotovo OdblokujBlokovanie(Store& s, std::int64_t id, const std::string& kto, const Cas& kedy);

// Outgoing calls of the extension, not deleted, started in [od, do) and in
// the night hours (at most the newest 100,000 are looked at); 0 when the
// query fails.
int PocetNocnychHovorov(Store& s, const std::string& ext, const Cas& od, const Cas& do_, int odHod, int doHod);

// The night between the two hours, in the time's own zone: never when they
// are equal; odHod <= hour < doHod, or across midnight hour >= odHod or
// hour < doHod.
bool vNocnychHodinach(const Cas& t, int odHod, int doHod);

}  // namespace brevlin
