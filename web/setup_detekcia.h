#pragma once
// The setup wizard's detection: the calls of the last months read from the
// PBX, and the trunks and extensions seen in them with their call counts and
// the names the PBX knows, so that the wizard can ask for operators, fees
// and extension names. Nothing is written.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/cas.h"
#include "base/chyba.h"
#include "core/config.h"
#include "core/i18n.h"

namespace brevlin {

// One detected trunk or extension.
struct PocetHovorov {
  std::string Nazov;       // trunk name or extension number
  std::int64_t Pocet = 0;  // calls in the period; 0 for one known only from the PBX's lists
  std::string Meno;        // the extension's name as the PBX lists it
};
// "nazov", "pocet", and "meno" only when not empty.
void to_json(nlohmann::ordered_json& j, const PocetHovorov& v);

// The trunks, most calls first (equal counts by name).
std::vector<PocetHovorov> zoradenePodlaPoctu(const std::map<std::string, std::int64_t>& m);
// The extensions in extension order, each with its name from `mena` when it has one.
std::vector<PocetHovorov> zoradeneKlapky(const std::map<std::string, std::int64_t>& m,
                                         const std::map<std::string, std::string>& mena);

struct Detekcia {
  std::int64_t Hovorov = 0;
  // The source holds more calls in the period than one read takes: the
  // counts describe the newest of them (or, where a source reads only
  // oldest first, the oldest), not the whole period.
  bool Vzorka = false;
  std::vector<PocetHovorov> Linky;
  std::vector<PocetHovorov> Klapky;
};
// {"hovorov", "vzorka", "linky", "klapky"}.
nlohmann::ordered_json DetekciaJSON(const Detekcia& d);

// Detection for the configuration under test: cfg.ImportMonths months back
// from `teraz` (3 when 0 or less). The push kinds (SMDR, the 3CX CDR socket)
// have no history to read and answer empty lists without making a collector.
[[nodiscard]] Vysledok<Detekcia> Detekuj(const Config& cfg, const Prekladac& p, const Cas& teraz);

// The whole work of "/api/setup/detekcia": the body read over `aktualny` as
// the connection test reads it, then the detection from now; an error is
// the text to answer with status 400.
[[nodiscard]] Vysledok<Detekcia> DetekujZPoziadavky(std::string_view telo, const Config& aktualny, const Prekladac& p);

}  // namespace brevlin
