#pragma once
// How the running program ends, whoever asks first: the tray (its Quit, the
// end of the Windows session) or the system (a signal, a kept console's
// event). A stop of the user's leaves the manual-stop marker; the end of the
// session leaves none, so the next logon and the watchdog start the program
// again.

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "app/lista.h"
#include "windows/koniec_behu.h"

namespace brevlin {

class KoniecBehu {
public:
  // `ukonci` ends the run, once: with the marker (`rucne`) or without.
  explicit KoniecBehu(std::function<void(bool rucne)> ukonci) : ukonci_(std::move(ukonci)) {}
  // A request of the system, from any thread.
  void Ziadost(const platforma::ZiadostOKoniec& z);
  // The tray's end, on the tray's thread.
  void Lista(DovodKonca d);
  // What ended the run, as the closing log line names it; empty before.
  std::string Popis();

private:
  void Ukonci(std::string popis, bool koniecRelacie);

  std::function<void(bool)> ukonci_;
  std::once_flag raz_;
  std::mutex mu_;
  std::string popis_;
};

}  // namespace brevlin
