/*
 * Normalises resale settings and writes a one-line summary of what changed between two of them.
 * ocistiPredaj cleans each method with OcistiSposob, which resets the fields that method ignores.
 * popisZmienPredaja compares methods with RovnakeSposoby and describes each difference with
 * popisSposobu, so settings cleaned this way report no changes from leftovers in unused fields.
 */
#include "billing/predaj_zmeny.h"

#include <set>
#include <vector>

#include "base/retazce.h"

namespace brevlin {

namespace {

PredajSposob OcistiSposob(PredajSposob s) {
  // The method is trimmed and lowercased, and a blank one becomes "ziadny"; an unknown name is
  // kept as it is.
  s.Sposob = MaleAscii(Orez(s.Sposob));
  if (s.Sposob.empty()) s.Sposob = "ziadny";
  // The list path survives only for "cennik" and the surcharge fields only for "prirazka"; Minimum
  // is kept for every method.
  s.Cennik = s.Sposob == "cennik" ? std::string(Orez(s.Cennik)) : std::string();
  if (s.Sposob != "prirazka") {
    s.Percent = 0;
    s.ZaMinutu = 0;
  }
  return s;
}

bool RovnakeSposoby(const PredajSposob& a, const PredajSposob& b) {
  // Every field is compared exactly, the doubles included.
  return a.Sposob == b.Sposob && a.Percent == b.Percent && a.ZaMinutu == b.ZaMinutu && a.Cennik == b.Cennik &&
         a.Minimum == b.Minimum;
}

}  // namespace

PredajConfig ocistiPredaj(PredajConfig c) {
  PredajConfig o;
  o.Zapnute = c.Zapnute;
  o.Predvolene = OcistiSposob(std::move(c.Predvolene));
  for (auto& [meno, s] : c.Skupiny) {
    // Department names are trimmed and blank ones dropped. If two names trim to the same text, the
    // one met later overwrites the earlier.
    std::string m(Orez(meno));
    if (m.empty()) continue;
    o.Skupiny[m] = OcistiSposob(std::move(s));
  }
  return o;
}

std::string popisSposobu(const PredajSposob& s) {
  if (s.Sposob == "cennik") return "cennik " + s.Cennik + ", min " + KratkeCislo(s.Minimum);
  if (s.Sposob == "prirazka") {
    return "prirazka " + KratkeCislo(s.Percent) + " % + " + KratkeCislo(s.ZaMinutu) + "/min, min " +
           KratkeCislo(s.Minimum);
  }
  // Any other Sposob, including "" or an unknown name, is described as "ziadny".
  return "ziadny";
}

std::string popisZmienPredaja(const PredajConfig& stary, const PredajConfig& novy) {
  std::vector<std::string> casti;
  auto anoNie = [](bool b) { return b ? std::string("true") : std::string("false"); };
  if (stary.Zapnute != novy.Zapnute)
    casti.push_back("zapnute: " + anoNie(stary.Zapnute) + " -> " + anoNie(novy.Zapnute));
  if (!RovnakeSposoby(stary.Predvolene, novy.Predvolene)) {
    casti.push_back("predvolene: " + popisSposobu(stary.Predvolene) + " -> " + popisSposobu(novy.Predvolene));
  }
  std::set<std::string> mena;  // bytewise order
  for (const auto& [m, s] : stary.Skupiny) mena.insert(m);
  for (const auto& [m, s] : novy.Skupiny) mena.insert(m);
  // Each name from either side is visited once, in bytewise order. A department found only in the
  // old settings is shown as falling back to the default, and one found only in the new settings
  // as leaving it.
  for (const std::string& m : mena) {
    auto a = stary.Skupiny.find(m);
    auto b = novy.Skupiny.find(m);
    // A name missing from the new map came from the old one, so a is valid in this branch.
    if (b == novy.Skupiny.end()) {
      casti.push_back(m + ": " + popisSposobu(a->second) + " -> (predvolene)");
    } else if (a == stary.Skupiny.end()) {
      casti.push_back(m + ": (predvolene) -> " + popisSposobu(b->second));
    } else if (!RovnakeSposoby(a->second, b->second)) {
      casti.push_back(m + ": " + popisSposobu(a->second) + " -> " + popisSposobu(b->second));
    }
  }
  return Spoj(casti, "; ");
}

}  // namespace brevlin
