// The console's control events on Windows: the handler records the event and
// lets the main thread end the service; for closing, logoff and shutdown it
// waits, since Windows ends the process once the handler returns.
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "windows/koniec_behu.h"

namespace brevlin::platforma {

namespace {

struct Ziadosti {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::string> prisla;
};

Ziadosti& Z() {
  static Ziadosti* z = new Ziadosti();  // lives until exit: the handler may run at any time
  return *z;
}

const char* MenoUdalosti(DWORD udalost) {
  switch (udalost) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "zatvorenie okna";
    case CTRL_LOGOFF_EVENT: return "odhlasenie";
    case CTRL_SHUTDOWN_EVENT: return "vypnutie";
    default: return "neznama";
  }
}

BOOL WINAPI Obsluha(DWORD udalost) {
  {
    std::lock_guard<std::mutex> g(Z().mu);
    if (!Z().prisla) Z().prisla = std::string("udalostou konzoly ") + MenoUdalosti(udalost);
  }
  Z().cv.notify_all();
  // The process ends when this returns: the main thread gets the time it
  // needs to store the queue and close the store (it ends the process
  // itself when done).
  if (udalost == CTRL_CLOSE_EVENT || udalost == CTRL_LOGOFF_EVENT || udalost == CTRL_SHUTDOWN_EVENT) Sleep(20000);
  return TRUE;
}

}  // namespace

void PripravZiadostiOKoniec() { SetConsoleCtrlHandler(Obsluha, TRUE); }

std::optional<std::string> CakajNaZiadostOKoniec(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock<std::mutex> g(Z().mu);
  auto prisla = [] { return Z().prisla.has_value(); };
  if (!limit) {
    Z().cv.wait(g, prisla);
  } else if (!Z().cv.wait_for(g, *limit, prisla)) {
    return std::nullopt;
  }
  return Z().prisla;
}

void IgnorujZlomenePotrubie() {}

}  // namespace brevlin::platforma
