#pragma once
// The tray icon's behaviour, apart from the system that shows it: the
// picture chosen from the built-in ICO, the tip, the menu and what each
// window message does.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"
#include "core/i18n.h"
#include "core/spustanie.h"
#include "windows/lista.h"

namespace brevlin {

// Menu command ids.
inline constexpr int idOtvorit = 1, idNastavit = 2, idLogy = 3, idAutostart = 4, idUkoncit = 9;
// Window messages, and the mouse notifications of the icon's callback.
inline constexpr unsigned wmDestroy = 2, wmClose = 16, wmCommand = 273, wmTray = 1025;
// The end of the Windows session (logoff, shutdown): asked, then told.
inline constexpr unsigned wmQueryEndSession = 17, wmEndSession = 22;
inline constexpr unsigned wmLBtnUp = 514, wmLBtnDbl = 515, wmRBtnUp = 517;
inline constexpr std::size_t dlzkaTipu = 128;  // UTF-16 units with the terminating zero

// The ICO built into the program (16, 32, 48 and 256 pixels).
std::string_view ikonaICO();
// The system's small-icon width; outside 8 to 256 pixels it counts as 16.
int velkostMalejIkony(int metrika);
// The narrowest image at least `sirka` wide, else the widest; none when the
// file is not a valid ICO.
std::optional<std::string_view> obrazokICO(std::string_view ico, int sirka);

// A text in UTF-16 cut to `miesto` - 1 units (room for the terminating
// zero), never between the two halves of a surrogate pair.
std::u16string kopirujText(std::string_view text, std::size_t miesto);
// "Brevlin - " and the address, as the tip holds it.
std::u16string TipListy(std::string_view adresa);

// Why the run ends: the user's Quit, or the end of the Windows session,
// which is no stop of the user's (the next logon and the watchdog start the
// program again).
enum class DovodKonca { Ukoncenie, KoniecRelacie };
using KoniecListy = std::function<void(DovodKonca)>;

class IkonaVListe : public platforma::ProceduraListy {
public:
  IkonaVListe(std::string url, std::string logy, std::string cfg, Prekladac p, KoniecListy skoncit,
              SluzbySpustania spustanie);
  // While the setup wizard runs: the open item and a click open the wizard,
  // and the menu has no autostart switch (the wizard sets it).
  void LenSprievodca() { lenSprievodca_ = true; }
  std::vector<platforma::PolozkaPonuky> Ponuka() const;
  // The window procedure.
  std::intptr_t Sprava(platforma::SystemListy& system, unsigned sprava, std::uintptr_t w, std::intptr_t l) override;

private:
  void Otvor(platforma::SystemListy& system, const std::string& adresa);

  std::string url_, logy_, cfg_;
  Prekladac p_;
  KoniecListy skoncit_;
  SluzbySpustania spustanie_;
  bool lenSprievodca_ = false;
};

// Runs the tray icon on the calling thread until the user quits or the
// Windows session ends; `skoncit` runs before the icon's loop ends (at the
// session's end the system may end the process as soon as it returns).
[[nodiscard]] Hotovo SpustiIkonuVListe(const std::string& url, const std::string& logy, const std::string& cfg,
                                       const Prekladac& p, KoniecListy skoncit, bool lenSprievodca = false);

}  // namespace brevlin
