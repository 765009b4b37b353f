#pragma once
// The console's control events on Windows: their table and the holder of
// the request, apart from the handler registered with the system, so that
// tests give them the events a console under test cannot send (a logoff, a
// shutdown).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "windows/koniec_behu.h"

namespace brevlin::platforma {

// What a console event asks for, and whether the system ends the process as
// soon as the handler has answered it.
struct UdalostKonzoly {
  ZiadostOKoniec ziadost;
  bool koniecPoOdpovedi = false;
};
// Ctrl+C and Ctrl+Break are the user's stop and wait for no answer; closing
// the window is the user's stop too, but the process is ended once it is
// answered; a logoff and a shutdown end the session, and the process is
// ended once they are answered. `udalost` is the CTRL_*_EVENT value.
UdalostKonzoly PopisUdalostiKonzoly(unsigned long udalost);

// How long at most the handler holds an event after which the process is
// ended. Windows itself gives an answer 5 s (the hung-application and
// wait-to-kill times; a service's shutdown 20 s) before it ends the process
// anyway; the bound keeps a run that never ends from holding the handler's
// thread for ever.
inline constexpr std::chrono::milliseconds kCakanieNaKoniecBehu{20000};

class ZiadostiOKoniec {
public:
  // The handler's work: the first request is the one kept. For an event
  // after which the process is ended, it returns only once Skoncil was
  // called or `limit` has passed. The event is always handled (true), so
  // the default handler never ends the process before the store is closed.
  bool Obsluz(unsigned long udalost, std::chrono::milliseconds limit = kCakanieNaKoniecBehu);
  // The request, once one came; none when `limit` passed first.
  std::optional<ZiadostOKoniec> Cakaj(std::optional<std::chrono::milliseconds> limit);
  // The run has ended: a held event may be answered.
  void Skoncil();

private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<ZiadostOKoniec> prisla_;
  bool skoncil_ = false;
};

}  // namespace brevlin::platforma
