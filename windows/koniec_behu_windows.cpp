// The console's control events on Windows: the handler records the event and
// lets the main thread end the service; for closing, logoff and shutdown it
// waits until the run has ended, since Windows ends the process once the
// handler returns.
#include "windows/koniec_behu_windows.h"

#include <windows.h>

namespace brevlin::platforma {

UdalostKonzoly PopisUdalostiKonzoly(unsigned long udalost) {
  auto z = [](const char* meno, bool relacia, bool koniec) {
    return UdalostKonzoly{{std::string("udalostou konzoly ") + meno, relacia}, koniec};
  };
  switch (udalost) {
    case CTRL_C_EVENT: return z("Ctrl+C", false, false);
    case CTRL_BREAK_EVENT: return z("Ctrl+Break", false, false);
    case CTRL_CLOSE_EVENT: return z("zatvorenie okna", false, true);
    case CTRL_LOGOFF_EVENT: return z("odhlasenie", true, true);
    case CTRL_SHUTDOWN_EVENT: return z("vypnutie", true, true);
    default: return z("neznama", false, false);
  }
}

bool ZiadostiOKoniec::Obsluz(unsigned long udalost, std::chrono::milliseconds limit) {
  UdalostKonzoly u = PopisUdalostiKonzoly(udalost);
  std::unique_lock<std::mutex> g(mu_);
  if (!prisla_) prisla_ = u.ziadost;
  cv_.notify_all();
  if (u.koniecPoOdpovedi) cv_.wait_for(g, limit, [this] { return skoncil_; });
  return true;
}

std::optional<ZiadostOKoniec> ZiadostiOKoniec::Cakaj(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock<std::mutex> g(mu_);
  auto prisla = [this] { return prisla_.has_value(); };
  if (!limit) {
    cv_.wait(g, prisla);
  } else if (!cv_.wait_for(g, *limit, prisla)) {
    return std::nullopt;
  }
  return prisla_;
}

void ZiadostiOKoniec::Skoncil() {
  {
    std::lock_guard<std::mutex> g(mu_);
    skoncil_ = true;
  }
  cv_.notify_all();
}

namespace {

ZiadostiOKoniec& Z() {
  static ZiadostiOKoniec* z = new ZiadostiOKoniec();  // lives until exit: the handler may run at any time
  return *z;
}

// Runs on a thread the system starts for the event.
BOOL WINAPI Obsluha(DWORD udalost) { return Z().Obsluz(udalost) ? TRUE : FALSE; }

}  // namespace

void PripravZiadostiOKoniec() { SetConsoleCtrlHandler(Obsluha, TRUE); }

std::optional<ZiadostOKoniec> CakajNaZiadostOKoniec(std::optional<std::chrono::milliseconds> limit) {
  return Z().Cakaj(limit);
}

void BehSkoncil() { Z().Skoncil(); }

void IgnorujZlomenePotrubie() {}

}  // namespace brevlin::platforma
