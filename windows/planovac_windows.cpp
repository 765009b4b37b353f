// The Task Scheduler through the system's schtasks: tasks of the current
// user, without stored credentials.
#include "windows/planovac.h"

#include "base/retazce.h"

#include "windows/prikazovy_riadok.h"
#include "windows/procesy.h"

namespace brevlin::platforma {

namespace {

// schtasks answers at once; the limit only guards against a hang.
constexpr std::chrono::seconds kLimitSchtasks{60};

// The trimmed output, or the error "<error>: <output>" so that the user sees
// the Task Scheduler's own message.
[[nodiscard]] Vysledok<std::string> Schtasks(std::vector<std::string> argumenty) {
  argumenty.insert(argumenty.begin(), "schtasks");
  auto v = SpustiPrikaz(argumenty, {}, kLimitSchtasks);
  if (!v) return Zlyhanie(v.error());
  std::string vystup(Orez(v->vystup));
  if (v->kod != 0) return Zlyhanie("schtasks skoncil s kodom {}: {}", v->kod, vystup);
  return vystup;
}

class PlanovacUloh : public Planovac {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    return RiadokWindows(argumenty);
  }

  Hotovo Vytvor(std::string_view meno, const std::vector<std::string>& argumenty, int kazdychMinut) override {
    auto prikaz = Prikaz(argumenty);
    if (!prikaz) return Zlyhanie(prikaz.error());
    auto v = Schtasks({"/create", "/tn", std::string(meno), "/tr", *prikaz, "/sc", "minute", "/mo",
                       std::to_string(kazdychMinut), "/f"});
    if (!v) return Zlyhanie(v.error());
    return {};
  }

  Vysledok<std::string> Vypis(std::string_view meno) override {
    return Schtasks({"/query", "/tn", std::string(meno), "/v", "/fo", "list"});
  }

  Hotovo Zmaz(std::string_view meno) override {
    auto v = Schtasks({"/delete", "/tn", std::string(meno), "/f"});
    if (!v) return Zlyhanie(v.error());
    return {};
  }
};

}  // namespace

Planovac& PlanovacSystemu() {
  static PlanovacUloh p;
  return p;
}

}  // namespace brevlin::platforma
