#pragma once
// The program's entry: flags, the one-shot modes and the normal run.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/udalost.h"
#include "core/zber.h"

namespace brevlin {

inline constexpr const char* kVerzia = "0.1.22";

// The flags the program knows, with their usage texts.
class Flagy;
void DefinujFlagy(Flagy& f);

// True when an argument names one of the console commands ("list-trunks",
// "encrypt-password", "encrypt-smtp-password", "doplnit-zoskupenie", "h",
// "help"), dashes removed, cut at "=", compared without regard to case.
bool RezimSKonzolou(const std::vector<std::string>& argumenty);

// The local address of the web interface, e.g. "http://localhost:8088".
std::string webAdresa(const Config& cfg);

// A fatal start-up error: one log line, a message box when the console was
// hidden, exit code 1.
[[noreturn]] void zomri(const std::string& text);

// The build date (YYYY-MM-DD) fixed at build time; empty in a development build.
const char* BuildDate();

class Store;

// The objects start-up hands to the web server; they live until the process ends.
struct ObjektyWebu {
  std::string cfgPath;
  Config cfg;
  Store* store = nullptr;
  std::shared_ptr<ExtNameStore> klapky;
};

// What the report scheduler gets from start-up.
struct ObjektyZostav {
  Config cfg;  // its own copy of the start-up configuration
  Store* store = nullptr;
  std::shared_ptr<ExtNameStore> klapky;
  // Given once the collection loop's import has caught up with the PBX.
  std::shared_ptr<Udalost> prvyCyklus;
};

// What the other subsystems hand to start-up. The program's main() fills in
// the members of the subsystems it links; an empty member is a step that does
// not run.
struct Zapojenie {
  // The collector for "pbx_type".
  TvorbaKolektora NewCollector;
  // Loads the default price list (logging how that went) and gives the
  // maker of per-trunk ratings over it, for the start and for every reload.
  std::function<TvorbaTarifikacie(const Config&)> PredvolenyCennik;
  // The fraud guard for a configuration.
  TvorbaStrazcu NovyStrazcaPodvodov;
  // The privacy settings whose help-line test the import runs.
  std::function<std::shared_ptr<const TestLinkyPomoci>(const Config&, std::shared_ptr<const ExtNameStore>)>
      NoveSukromie;
  // Logs how the reports are set up and, when they are on with a mail
  // server, starts the report scheduler on the task it returns.
  std::function<std::jthread(const ObjektyZostav&)> PlanovacZostav;
  // The web server of the running program; returns only when serving fails.
  std::function<Hotovo(const ObjektyWebu&)> web;
  // The stored form of the web password: whether a value is already the
  // hash, and the hash of a readable password.
  std::function<bool(std::string_view)> jeHashHesla;
  std::function<Vysledok<std::string>(std::string_view)> zahashujHeslo;
};

// Runs the program with its command line (without the program name); returns
// the process's exit code.
int Spusti(const std::string& program, const std::vector<std::string>& argumenty, const Zapojenie& z);

}  // namespace brevlin
