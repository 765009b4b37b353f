#pragma once
// Helpers shared by the tests.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/cas.h"

namespace brevlin::test {

// How long a test waits for something that another thread, process or the
// network will do: only a hang reaches it, even on a loaded two-core machine.
inline constexpr std::chrono::seconds kDlho{60};

// Waits until `podmienka` holds, looking again every few milliseconds. At the
// limit the test fails, naming what it waited for (`coho`, else the caller's
// line), and false comes back so that the caller can stop instead of hanging.
template <class F>
bool CakajNa(F&& podmienka, std::string_view coho = {}, std::chrono::milliseconds limit = kDlho,
             std::source_location kde = std::source_location::current()) {
  const auto koniec = std::chrono::steady_clock::now() + limit;
  while (!podmienka()) {
    if (std::chrono::steady_clock::now() >= koniec) {
      ADD_FAILURE_AT(kde.file_name(), static_cast<int>(kde.line()))
          << "waited " << limit.count() << " ms in vain for " << (coho.empty() ? "the condition" : coho);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// "2026-03-01T08:15:00+01:00" -> that moment in local time, as the store
// reads it back; the test fails on a text that does not read. Not for a
// global's initialiser: the C library reads the zone once, and before main
// has set TZ it would read the machine's.
inline Cas Kedy(std::string_view rfc) {
  auto c = ParsujRFC3339(rfc);
  EXPECT_TRUE(c.has_value()) << rfc;
  return c ? c->Lokalne() : Cas();
}

// A fresh folder under /tmp, removed with everything in it at the end.
class DocasnyPriecinok {
public:
  DocasnyPriecinok() {
    char sablona[] = "/tmp/brevlin-XXXXXX";
    const char* p = mkdtemp(sablona);
    cesta_ = p ? p : "";
  }
  ~DocasnyPriecinok() {
    if (!cesta_.empty()) {
      std::string prikaz = "chmod -R u+rwx '" + cesta_ + "' 2>/dev/null; rm -rf '" + cesta_ + "'";
      int r = std::system(prikaz.c_str());
      (void)r;
    }
  }
  DocasnyPriecinok(const DocasnyPriecinok&) = delete;
  DocasnyPriecinok& operator=(const DocasnyPriecinok&) = delete;

  const std::string& cesta() const { return cesta_; }
  std::string operator/(const std::string& meno) const { return cesta_ + "/" + meno; }

private:
  std::string cesta_;
};

inline std::string Precitaj(const std::string& cesta) {
  std::ifstream f(cesta, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void Zapis(const std::string& cesta, const std::string& obsah) {
  std::ofstream f(cesta, std::ios::binary | std::ios::trunc);
  f << obsah;
}

// The names in a folder (without "." and ".."), sorted.
inline std::vector<std::string> Zoznam(const std::string& priecinok) {
  std::vector<std::string> v;
  DIR* d = opendir(priecinok.c_str());
  if (d == nullptr) return v;
  while (dirent* e = readdir(d)) {
    std::string m = e->d_name;
    if (m != "." && m != "..") v.push_back(m);
  }
  closedir(d);
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace brevlin::test
