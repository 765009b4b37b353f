#pragma once
// What the SMDR collector's tests share: the settings of one collector, fast
// timing, and waiting for a log line.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pbx/smdr.h"
#include "pomocky.h"
#include "pomocky_logu.h"

namespace brevlin::test {

using namespace std::chrono_literals;

inline Config Nastavenie(const std::string& profil, const std::string& mode, const std::string& host, int port) {
  Config c;
  c.PBXType = "smdr";
  c.ExtMaxLen = 4;
  c.SMDR.Profile = profil;
  c.SMDR.Mode = mode;
  c.SMDR.Host = host;
  c.SMDR.Port = port;
  return c;
}

inline CasovanieSMDR Rychlo(std::chrono::milliseconds pauza = 20ms) {
  CasovanieSMDR t;
  t.pauza = pauza;
  t.limitVytacania = 10s;
  return t;
}

inline std::unique_ptr<SMDRCollector> Kolektor(const Config& c, CasovanieSMDR t = Rychlo()) {
  auto k = NewSMDRCollector(c, std::move(t));
  EXPECT_TRUE(k.has_value()) << (k ? "" : k.error().text());
  return k ? std::move(*k) : nullptr;
}

inline bool CakajNaLog(ZachytenyLog& log, const std::string& text, int krat = 1,
                       std::chrono::milliseconds limit = kDlho) {
  return CakajNa([&] { return log.Pocet(text) >= krat; },
                 "the log line \"" + text + "\" " + std::to_string(krat) + " times", limit);
}

}  // namespace brevlin::test
