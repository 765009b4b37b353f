#pragma once
// The setup wizard's connection test: the PBX settings entered in the wizard
// laid over the saved ones (with the stored secret reused only for the very
// target it was stored for), and a test by PBX kind that answers either a
// result or an error text saying in plain words what is wrong. Every
// connection a test opens is closed before it answers; nothing is written.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"
#include "core/config.h"
#include "core/i18n.h"

namespace brevlin {

struct TestVysledok {
  bool OK = true;               // a failed test is an error instead
  std::int64_t Hovorov = 0;     // calls found; 0 where not counted
  std::string Najstarsi;        // "dd.mm.yyyy" of the oldest (or first returned) call
  std::string CasUstredne;      // the database server's clock, "dd.mm.yyyy HH:MM"
  std::string CasPocitaca;      // this computer's clock at the same moment
  std::int64_t RozdielMin = 0;  // whole minutes between the two, without sign
  std::string Varovanie;        // a warning or explanation shown with the success
  bool LenNasaStrana = false;   // only this computer's side could be checked (a listening port)
};
// Every key always present: "ok", "hovorov", "najstarsi", "cas_ustredne",
// "cas_pocitaca", "rozdiel_min", "varovanie", "len_nasa_strana".
nlohmann::ordered_json TestVysledokJSON(const TestVysledok& v);

// The configuration to test: `zaklad` (the file's configuration now) with the
// request's "pbx_type" (when not empty), "mesiace" (as import_months, 0 when
// absent) and whole PBX sections laid over it. A secret left empty or sent
// protected is taken from `zaklad` only when the target is the stored one;
// otherwise the error is "sprievodca.heslo_znova".
[[nodiscard]] Vysledok<Config> prectajPripojenie(std::string_view telo, const Config& zaklad, const Prekladac& p);

// The section with a protected password replaced by its plain text; when it
// cannot be decrypted the password stays as it was.
FreePBXConfig rozsifrujHeslo(FreePBXConfig f);

// The test that the kind in cfg.PBXType calls for.
[[nodiscard]] Vysledok<TestVysledok> TestPripojeniaTypu(const Config& cfg, const Prekladac& p);

// This computer's clock, as the FreePBX test compares it with the database's.
using HodinyPocitaca = std::function<Cas()>;
// The FreePBX database test: the connection, the `cdr` table and the clocks.
[[nodiscard]] Vysledok<TestVysledok> TestPripojenia(const FreePBXConfig& f, const Prekladac& p,
                                                    const HodinyPocitaca& hodiny = Cas::Teraz);
// The port tests of the push kinds: listening on the port, or dialling the PBX.
[[nodiscard]] Vysledok<TestVysledok> testSMDR(const Config& cfg, const Prekladac& p);
[[nodiscard]] Vysledok<TestVysledok> testCDRSocket(const Config& cfg, const Prekladac& p);

// The readable explanation of a database or network error; an error none of
// the known phrases explains is given as it is.
std::string vysvetliChybu(const Chyba& err, const Prekladac& p);
// The error text, for 3CX followed by the proposal of port 5001 when a
// connection to port 443 was refused.
std::string sNapovedou3CX(const Config& cfg, const Chyba& err, const Prekladac& p);
// Whom the 3CX CDR server mode accepts: the allowed list, else the host with
// the addresses it resolves to.
std::string popisPovolenychAdries(const ThreeCXCDRConfig& c);

// The whole work of "/api/setup/test": the body read over `aktualny` and the
// test run; an error is the text to answer with status 400.
[[nodiscard]] Vysledok<TestVysledok> SkusPripojenie(std::string_view telo, const Config& aktualny, const Prekladac& p);

}  // namespace brevlin
