#pragma once
// The budget of log lines that parties outside may cause (failed logins,
// refused or pushed-out connections): over all of them together, the first
// lines of a minute are written one by one and the rest only counted, with
// how many addresses sent them, so that no number of addresses can fill the
// disk. What a minute left out is told in one line once the minute is over.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace brevlin {

class RozpocetLogu {
public:
  using Okamih = std::chrono::steady_clock::time_point;

  // What a minute left out: the lines and the addresses they came from;
  // past `maxHostov` addresses no more are told apart (`viacHostov`).
  struct Vynechane {
    int riadkov = 0;
    std::size_t hostov = 0;
    bool viacHostov = false;
  };

  explicit RozpocetLogu(int riadkovZaMinutu, std::size_t maxHostov = 4096)
      : naMinutu_(riadkovZaMinutu), maxHostov_(maxHostov) {}

  // Whether a line that `host` caused at `teraz` is written by itself. When
  // the minute before is over and left lines out, `vynechane` gets them,
  // once; otherwise it is empty.
  bool Zapisat(Okamih teraz, std::string_view host, Vynechane& vynechane);
  // What a minute that is over left out, once, without a new line: for a
  // caller that looks now and then, so the sum does not wait for the next
  // line, which may never come.
  Vynechane Uplynule(Okamih teraz);

private:
  Vynechane Vezmi();

  const int naMinutu_;
  const std::size_t maxHostov_;
  std::mutex mu_;
  Okamih zaciatok_{};
  int zapisanych_ = 0, vynechanych_ = 0;
  std::unordered_set<std::string> hostia_;
  bool viacHostov_ = false;
};

}  // namespace brevlin
