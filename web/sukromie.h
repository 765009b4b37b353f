#pragma once
// The privacy route "/api/sukromie": shows and changes the installation's
// masking and help-line settings, and the audit texts of privacy changes,
// both of those settings and of the extensions' privacy levels.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/extnames.h"
#include "web/web.h"

namespace brevlin {

class Store;
class Sukromie;

// Served only with a store.
void RegistrujSukromie(Smerovac& m, const KontextWebu& k);

// The GET answer: the live settings and the newest 20 audit rows of every
// category (an empty list when they cannot be read).
nlohmann::ordered_json odpovedSukromia(Store& store, const Sukromie* sukromie);

// The audit detail of a settings change: one part per changed setting,
// joined by "; "; empty when nothing changed.
std::string popisZmienSukromia(const SukromieConfig& stary, const SukromieConfig& novy);

// The audit detail of the extension editor's changes of privacy levels:
// each new row whose (normalised) level differs from the stored one, then
// each stored extension with a level that the new rows leave out; joined by
// "; ", empty when no level changed.
std::string popisZmienKlapiek(const std::map<std::string, ExtNameRow, PoradieKlapiek>& stare,
                              const std::vector<ExtNameRow>& nove);

}  // namespace brevlin
