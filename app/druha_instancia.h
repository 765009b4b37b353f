#pragma once
// A start that finds its installation already running. The same build ends
// quietly, as a second start always did; another build (an upgrade started
// while the old one still runs) ends with an error that names the running
// version and the command that puts the new build in its place, so that it
// never looks like success.

#include <functional>
#include <string>
#include <string_view>

#include "core/spustanie.h"
#include "windows/instancia.h"

namespace brevlin {

using SondaInstancie = std::function<platforma::OdpovedSondy(const std::string& url, std::string_view znamka)>;

// Empty when the running copy is this build or does not say which it is (the
// usual line is then logged); otherwise the error that ends this start.
std::string IneZostavenieBezi(const std::string& cfgPath, const SondaInstancie& sonda, const SluzbySpustania& s);

// The real probe, with a bound that a copy busy starting still meets.
platforma::OdpovedSondy SondaBeziacej(const std::string& url, std::string_view znamka);

// The command line as a user types it: in a POSIX shell each argument that
// needs it in single quotes; on Windows the command prompt's form.
std::string PrikazNaNapisanie(const std::vector<std::string>& argumenty, StylCesty styl = kStylSystemu);

}  // namespace brevlin
