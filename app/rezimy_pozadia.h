#pragma once
// The two modes that keep an installation running without a console: the
// background start ("-spusti"), which makes sure that exactly this
// installation in this version answers at its web address, and the watchdog
// run ("-straz"), which starts the program again when its address has gone
// silent without the user quitting. Both end with exit code 0.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/cas.h"
#include "core/config.h"
#include "core/spustanie.h"
#include "windows/instancia.h"

namespace brevlin {

inline constexpr std::chrono::seconds cakanieNaNabeh{20};
inline constexpr std::chrono::milliseconds krokCakania{500};

// What the modes ask of the system; the real one by default, stand-ins in tests.
struct SluzbyRezimov {
  SluzbySpustania spustanie;
  std::function<Cas()> teraz;
  std::function<platforma::OdpovedSondy(const std::string& url, std::string_view znamka)> sonda;
  std::function<Vysledok<int>(const std::string& cfgPath)> spustiInstanciu;
  std::function<Hotovo(const std::string& port)> zastavStaruNaPorte;
  std::function<bool(int pid)> skoncil;  // the started process has ended (reaped)
  std::function<void(std::chrono::milliseconds)> pockaj;
  std::function<std::string(const std::string& port)> drzitelPortu;
  std::function<void(const std::string& titulok, const std::string& text)> chybovaSprava;
  // The console flag: status lines are printed and journal lines mirrored to
  // `konzola` only while the process shows a console of its own choosing.
  bool naKonzolu = false;
  std::ostream* konzola = nullptr;
};
SluzbyRezimov SystemoveRezimy(bool naKonzolu);

// Starts this installation detached: "-workdir" with the program's folder
// and "-config" when needed, the program's folder as working folder.
[[nodiscard]] Vysledok<int> SpustiNaPozadi(const std::string& cfgPath, const SluzbySpustania& s);

// Stops an old copy of the program that holds the port; any other holder is
// left alone.
[[nodiscard]] Hotovo zastavBrevlinNaPorte(const std::string& port);

// One journal line "STRAZ: <text>" in the day's log of the data folder.
void zapisDoDennika(const Config& cfg, const std::string& text, bool naKonzolu);

int RezimSpustenia(const std::string& cfgPath, SluzbyRezimov& s);
int RezimStraze(const std::string& cfgPath, SluzbyRezimov& s);

}  // namespace brevlin

namespace brevlin {
// Start-up's dispatch of the two modes: unless a working folder was given,
// the program's folder becomes the working folder first.
int RezimPozadia(const std::string& cfgPath, bool spusti, bool doPriecinkaProgramu, bool naKonzolu);
}  // namespace brevlin
