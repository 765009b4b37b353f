// The stop signals on Linux: blocked for every task, taken by sigwait on the
// thread that waits for them. Both are a stop (a service manager's, or
// Ctrl+C in a terminal): Linux tells no session's end apart.
#include <signal.h>

#include <ctime>

#include "windows/koniec_behu.h"

namespace brevlin::platforma {

namespace {

sigset_t SignalyKonca() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGINT);
  return s;
}

}  // namespace

void PripravZiadostiOKoniec() {
  sigset_t s = SignalyKonca();
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

std::optional<ZiadostOKoniec> CakajNaZiadostOKoniec(std::optional<std::chrono::milliseconds> limit) {
  sigset_t s = SignalyKonca();
  int sig = 0;
  if (!limit) {
    if (sigwait(&s, &sig) != 0) return std::nullopt;
  } else {
    auto ms = limit->count() < 0 ? 0 : limit->count();
    timespec kolo{};
    kolo.tv_sec = ms / 1000;
    kolo.tv_nsec = (ms % 1000) * 1000 * 1000;
    sig = sigtimedwait(&s, nullptr, &kolo);
  }
  if (sig == SIGTERM) return ZiadostOKoniec{"signalom SIGTERM", false};
  if (sig == SIGINT) return ZiadostOKoniec{"signalom SIGINT", false};
  return std::nullopt;
}

// A signal is answered by nobody: the process ends when the run ends it.
void BehSkoncil() {}

void IgnorujZlomenePotrubie() { signal(SIGPIPE, SIG_IGN); }

}  // namespace brevlin::platforma
