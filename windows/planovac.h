#pragma once
// The system's task scheduler: named tasks that run a command every few
// minutes for the current user (on Windows the Task Scheduler through
// schtasks; on Linux a marked block per task in the user's crontab).

#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin::platforma {

// The watchdog task: every few minutes it starts the program again when it
// stopped without the user quitting.
inline constexpr const char* kUlohaStraze = "Brevlin-strazca";

class Planovac {
public:
  virtual ~Planovac() = default;
  // The command of `argumenty` (the program first) as the scheduler runs it.
  [[nodiscard]] virtual Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const = 0;
  // Creates the task, replacing one of that name.
  [[nodiscard]] virtual Hotovo Vytvor(std::string_view meno, const std::vector<std::string>& argumenty,
                                      int kazdychMinut) = 0;
  // The task's verbose listing; an error when there is no such task or the
  // query itself failed.
  [[nodiscard]] virtual Vysledok<std::string> Vypis(std::string_view meno) = 0;
  [[nodiscard]] virtual Hotovo Zmaz(std::string_view meno) = 0;
};

// The scheduler of the current user.
Planovac& PlanovacSystemu();

}  // namespace brevlin::platforma
