#pragma once
// The notification-area (tray) icon: a hidden window whose messages a
// window procedure answers, and what that procedure asks of the system.
// Linux has no notification area the program uses: the service runs without
// an icon and is ended by its stop signal.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin::platforma {

struct PolozkaPonuky {
  int id = 0;
  std::string text;
  bool zaskrtnuta = false;
  bool oddelovac = false;
};

// What the tray's window procedure asks of the system.
class SystemListy {
public:
  virtual ~SystemListy() = default;
  virtual void ZmazIkonu() = 0;        // the icon leaves the notification area
  virtual void UkonciSlucku() = 0;     // the message loop ends with exit code 0
  virtual void PosliZatvorenie() = 0;  // posts the close message to the window
  // Shows the menu at the mouse; the chosen item comes back as a command.
  virtual void ZobrazPonuku(const std::vector<PolozkaPonuky>& polozky) = 0;
  [[nodiscard]] virtual Hotovo OtvorAdresu(const std::string& adresa) = 0;    // the default browser
  [[nodiscard]] virtual Hotovo OtvorPriecinok(const std::string& cesta) = 0;  // the file manager
  virtual std::intptr_t Predvolena(unsigned sprava, std::uintptr_t w, std::intptr_t l) = 0;
};

class ProceduraListy {
public:
  virtual ~ProceduraListy() = default;
  virtual std::intptr_t Sprava(SystemListy& system, unsigned sprava, std::uintptr_t w, std::intptr_t l) = 0;
};

// Runs the icon on the calling thread until the user quits: the tip (at most
// 127 UTF-16 units), the picture: `obrazok` is called with the system's
// small-icon width and gives the image bytes to show (empty: no picture).
// Returns no error after a quit; a failure to set up the icon is returned
// before the loop starts.
[[nodiscard]] Hotovo SpustiListu(ProceduraListy& procedura, const std::u16string& tip,
                                 const std::function<std::string_view(int sirka)>& obrazok);

// Whether this system shows the icon (Windows); elsewhere SpustiListu fails.
extern const bool kMaListu;

// From any thread: the running icon gets the close message, as from its
// Quit item; false when no icon runs.
bool ZatvorListu();
// From any thread: the running icon gets the menu command `id`, as from a
// click on its item; false when no icon runs.
bool PosliPrikazListe(int id);

}  // namespace brevlin::platforma
