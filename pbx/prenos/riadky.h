#pragma once
// Cuts a byte stream into lines: a line feed ends a line, a carriage return
// before it is dropped, and a last line without a line feed counts at the end
// of the stream. A line longer than the bound stops the stream, so a sender
// that never ends its line cannot make the reader hold more than the bound.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace brevlin {

class DelicRiadkov {
public:
  explicit DelicRiadkov(std::size_t maxDlzka) : max_(maxDlzka) {}

  // Passes every line that `data` completes to f. False when a line passed
  // the bound; nothing further is read then.
  template <class F> bool Pridaj(std::string_view data, F&& f) {
    if (prilisDlhy_) return false;
    while (!data.empty()) {
      const void* lf = std::memchr(data.data(), '\n', data.size());
      if (lf == nullptr) {
        if (zvysok_.size() + data.size() > max_) return Prilis();
        zvysok_.append(data);
        return true;
      }
      std::size_t n = static_cast<const char*>(lf) - data.data();
      if (zvysok_.size() + n > max_) return Prilis();
      if (zvysok_.empty()) {
        Posli(data.substr(0, n), f);
      } else {
        zvysok_.append(data.substr(0, n));
        Posli(zvysok_, f);
        zvysok_.clear();
      }
      data.remove_prefix(n + 1);
    }
    return true;
  }

  // The end of the stream: the last line when it had no line feed.
  template <class F> void Koniec(F&& f) {
    if (!prilisDlhy_ && !zvysok_.empty()) Posli(zvysok_, f);
    zvysok_.clear();
  }

  bool PrilisDlhy() const { return prilisDlhy_; }
  std::size_t MaxDlzka() const { return max_; }

private:
  template <class F> static void Posli(std::string_view riadok, F& f) {
    if (!riadok.empty() && riadok.back() == '\r') riadok.remove_suffix(1);
    f(riadok);
  }
  bool Prilis() {
    prilisDlhy_ = true;
    zvysok_.clear();
    zvysok_.shrink_to_fit();
    return false;
  }

  std::size_t max_;
  std::string zvysok_;
  bool prilisDlhy_ = false;
};

}  // namespace brevlin
