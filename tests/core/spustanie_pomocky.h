/*
 * FalosnyZaznam and FalosnyPlanovac implement the platform record and scheduler interfaces by
 * storing each command line as its arguments joined with "|". Setting one of the optional error
 * fields makes the matching calls fail with that text instead. FalosneSpustanie bundles one of
 * each with a program path. Sluzby() hands out pointers to those members and a lambda that
 * captures this, so the struct must outlive the services it returns, and a change to program made
 * after Sluzby() is still seen.
 */
#pragma once
// Stand-ins for the logon-start record and the task scheduler: they keep
// what was written in memory and can be told to fail.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/spustanie.h"

namespace brevlin::test {

// A command line as the stand-ins write it: the arguments joined by "|".
inline std::string Spojene(const std::vector<std::string>& argumenty) {
  std::string o;
  // The separator is added only once o holds text, so an empty first argument vanishes: {"", "a"}
  // joins to "a".
  for (const auto& a : argumenty) o += (o.empty() ? "" : "|") + a;
  return o;
}

class FalosnyZaznam : public platforma::ZaznamSpustania {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override { return Spojene(argumenty); }
  Vysledok<std::string> Citaj() override {
    if (chybaCitania) return Zlyhanie(Chyba(*chybaCitania));
    return hodnota;
  }
  Hotovo Zapis(const std::vector<std::string>& argumenty) override {
    if (chybaZapisu) return Zlyhanie(Chyba(*chybaZapisu));
    hodnota = Spojene(argumenty);
    ++zapisov;
    return {};
  }
  Hotovo Zmaz() override {
    // Erasing shares the write error, so setting chybaZapisu makes both Zapis and Zmaz fail.
    if (chybaZapisu) return Zlyhanie(Chyba(*chybaZapisu));
    hodnota.clear();
    return {};
  }
  std::string hodnota;
  // Counts only successful writes.
  int zapisov = 0;
  std::optional<std::string> chybaCitania, chybaZapisu;
};

class FalosnyPlanovac : public platforma::Planovac {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override { return Spojene(argumenty); }
  Hotovo Vytvor(std::string_view meno, const std::vector<std::string>& argumenty, int kazdychMinut) override {
    if (chybaVytvorenia) return Zlyhanie(Chyba(*chybaVytvorenia));
    // A second task with the same name replaces the first, e.g. {"p","-straz"} every 5 is stored
    // as "p|-straz every 5".
    ulohy[std::string(meno)] = Spojene(argumenty) + " every " + std::to_string(kazdychMinut);
    ++vytvoreni;
    return {};
  }
  Vysledok<std::string> Vypis(std::string_view meno) override {
    auto u = ulohy.find(std::string(meno));
    // A missing task is the only failure here; no injected error applies to listing.
    if (u == ulohy.end()) return Zlyhanie("no such task");
    return u->second;
  }
  Hotovo Zmaz(std::string_view meno) override {
    if (chybaZmazania) return Zlyhanie(Chyba(*chybaZmazania));
    // Erasing a name that is not there still succeeds.
    ulohy.erase(std::string(meno));
    return {};
  }
  std::map<std::string, std::string> ulohy;
  int vytvoreni = 0;
  std::optional<std::string> chybaVytvorenia, chybaZmazania;
};

struct FalosneSpustanie {
  FalosnyZaznam zaznam;
  FalosnyPlanovac planovac;
  std::string program = "/opt/brevlin/brevlin";
  SluzbySpustania Sluzby() {
    return {&zaznam, &planovac, [this] { return program; }};
  }
};

}  // namespace brevlin::test
