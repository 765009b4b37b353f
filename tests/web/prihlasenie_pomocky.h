#pragma once
// For tests of the web login over real connections: a gate that holds the
// password checks, and raw requests from chosen 127.0.0.x addresses.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "base/base64.h"
#include "klient.h"

namespace brevlin::test {

// Holds every password check that starts until it is opened.
class Zavora {
public:
  std::function<void()> Hak() {
    return [this] {
      std::unique_lock<std::mutex> g(mu_);
      ++drzanych_;
      cv_.notify_all();
      cv_.wait(g, [this] { return otvorena_; });
      --drzanych_;
    };
  }
  void Zavri() {
    std::lock_guard<std::mutex> g(mu_);
    otvorena_ = false;
  }
  void Otvor() {
    std::lock_guard<std::mutex> g(mu_);
    otvorena_ = true;
    cv_.notify_all();
  }
  bool CakajNaDrzane(int n) {
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, kDlho, [&] { return drzanych_ >= n; });
  }

private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool otvorena_ = true;
  int drzanych_ = 0;
};

inline std::string SurovaPoziadavka(const std::string& cesta, const std::string& udaje) {
  std::string r = "GET " + cesta + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!udaje.empty()) r += "Authorization: Basic " + Base64(udaje) + "\r\n";
  return r + "Connection: close\r\n\r\n";
}

// The whole answer of a raw request from the address `zdroj`.
inline std::string SuroveZiadaj(int port, const char* zdroj, const std::string& cesta, const std::string& udaje) {
  Surovy k(port, zdroj);
  EXPECT_TRUE(k.Pripojeny()) << zdroj;
  EXPECT_TRUE(k.Posli(SurovaPoziadavka(cesta, udaje)));
  std::string o;
  EXPECT_TRUE(k.CakajNaZatvorenie(kDlho, &o)) << zdroj << " " << cesta;
  return o;
}

}  // namespace brevlin::test
