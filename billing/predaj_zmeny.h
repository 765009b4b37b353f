#pragma once
// Changes of the resale settings as the settings page sends them: the
// cleaning of what a person typed, and the readable description of a change
// that goes into the audit table.

#include <string>

#include "core/config.h"

namespace brevlin {

// Methods trimmed and lower-cased (empty becomes "ziadny"); the sale list
// kept only for "cennik", the surcharge only for "prirazka", the minimum for
// every method; department names trimmed, blank ones dropped.
PredajConfig ocistiPredaj(PredajConfig c);

// One method: "cennik <path>, min <m>", "prirazka <p> % + <z>/min, min <m>"
// or "ziadny"; numbers in their shortest decimal form.
std::string popisSposobu(const PredajSposob& s);

// What changed from `stary` to `novy`, the parts joined by "; "; empty when
// nothing changed.
std::string popisZmienPredaja(const PredajConfig& stary, const PredajConfig& novy);

}  // namespace brevlin
