#pragma once
// The routes of the security tab: the fraud guard's state "/api/bezpecnost"
// and its four POST routes (settings and rules, unblocking, closing an
// incident or turning it into an exception, deleting an exception), and the
// open-incident count of the dashboard.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/i18n.h"
#include "security/fraud_store.h"
#include "store/store.h"
#include "web/web.h"

namespace brevlin {

class ExtNameStore;
class Sukromie;

// Served only with a store and the collection holder. Every request takes
// the fraud guard the holder has then, so that after a reload it reads and
// changes the guard that evaluates, bound to the PBX now configured.
void RegistrujBezpecnost(Smerovac& m, const KontextWebu& k);

// The open incidents among the first 50 (open ones first, newest first):
// their number and the rule of the first; (0, "") when they cannot be read.
std::pair<int, std::string> AktivneIncidenty(Store& store);

// The outgoing calls behind an incident, not deleted, from a minute before
// its first call to a minute after its last, at most 5000, of its extension
// when it has exactly one; none without a first call or on a store error.
std::vector<Call> hovoryIncidentu(Store& store, const FraudIncident& inc);

// Why blocking is not offered for the configured PBX; empty when it is.
std::string dovodBezBlokovania(const Config& cfg, const Prekladac& p);
// The PBX kind's variant of the key ("<key>.<kind>"); empty when it has none.
std::string poznamkaKonzoly(const Prekladac& p, std::string_view kluc, std::string_view pbxType);

nlohmann::ordered_json incidentyPreWeb(const std::vector<FraudIncident>& incidenty, const ExtNameStore* names,
                                       const Sukromie* sukromie, const Prekladac& p, const std::string& mena);
// The exceptions, each number in them masked as its incident's description
// is when the exception names a protected extension (or everyone is masked).
nlohmann::ordered_json vynimkyPreWeb(const std::vector<FraudVynimka>& vynimky, const Sukromie* sukromie);
nlohmann::ordered_json blokovaniaPreWeb(const std::vector<FraudBlokovanie>& blokovania, const ExtNameStore* names);

}  // namespace brevlin
