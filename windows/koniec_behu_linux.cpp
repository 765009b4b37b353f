// The stop signals on Linux: blocked for every task, taken by sigwait on the
// thread that waits for them.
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

std::optional<std::string> CakajNaZiadostOKoniec(std::optional<std::chrono::milliseconds> limit) {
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
  if (sig == SIGTERM) return "signalom SIGTERM";
  if (sig == SIGINT) return "signalom SIGINT";
  return std::nullopt;
}

void IgnorujZlomenePotrubie() { signal(SIGPIPE, SIG_IGN); }

}  // namespace brevlin::platforma
