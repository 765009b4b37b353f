#pragma once
// The process-wide log captured for a test: while the object lives, every
// line goes to it instead of standard error.

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"

namespace brevlin::test {

class ZachytenyLog : public ZapisovacLogu {
public:
  ZachytenyLog() {
    logovanie::NastavZapisovac(std::shared_ptr<ZapisovacLogu>(this, [](ZapisovacLogu*) {}));
  }
  ~ZachytenyLog() override { logovanie::NastavZapisovac(nullptr); }
  ZachytenyLog(const ZachytenyLog&) = delete;
  ZachytenyLog& operator=(const ZachytenyLog&) = delete;

  Hotovo Zapis(std::string_view r) override {
    std::lock_guard z(mu_);
    text_ += r;
    std::string s(r);
    if (s.size() > 20) s = s.substr(20);  // "2026/03/05 07:08:09 "
    if (!s.empty() && s.back() == '\n') s.pop_back();
    riadky_.push_back(s);
    return {};
  }
  // Every line as written, date and time included.
  std::string Text() {
    std::lock_guard z(mu_);
    return text_;
  }
  // The lines without their date and time.
  std::vector<std::string> Riadky() {
    std::lock_guard z(mu_);
    return riadky_;
  }
  // The lines so far, which are then forgotten.
  std::vector<std::string> Vezmi() {
    std::lock_guard z(mu_);
    auto v = std::move(riadky_);
    riadky_.clear();
    text_.clear();
    return v;
  }
  bool Obsahuje(const std::string& s) { return Text().find(s) != std::string::npos; }
  int Pocet(const std::string& s) {
    std::string t = Text();
    int n = 0;
    for (auto k = t.find(s); k != std::string::npos; k = t.find(s, k + 1)) ++n;
    return n;
  }

private:
  std::mutex mu_;
  std::string text_;
  std::vector<std::string> riadky_;
};

}  // namespace brevlin::test
