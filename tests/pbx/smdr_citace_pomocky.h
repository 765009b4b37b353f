#pragma once
// What the tests of the SMDR line readers share: a reader of a profile, a
// moment of the local clock, the unique ID a reader makes, the lines of a
// file of real records.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/cas.h"
#include "cesty_testov.h"
#include "core/config.h"
#include "pbx/smdr.h"

namespace brevlin::test {

// A moment of the local clock (the tests run in Europe/Bratislava).
inline Cas Lok(int r, int m, int d, int h, int min, int s) { return Cas::ZLokalnehoDatumu({r, m, d, h, min, s}); }

inline CitacSMDR Citac(const std::string& profil, const std::string& vzor = "", const std::string& layout = "") {
  Config cfg;
  cfg.ExtMaxLen = 4;
  cfg.SMDR.Profile = profil;
  cfg.SMDR.Pattern = vzor;
  cfg.SMDR.TimeLayout = layout;
  cfg.SMDR.Host = "ustredna";
  cfg.SMDR.Port = 1;
  auto p = PripravSMDR(cfg);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().text());
  return std::move(p->citac);
}

inline std::string Uid(const char* predpona, const Cas& start, const std::string& ext, const std::string& cislo,
                       int s) {
  return std::string(predpona) + ":" + std::to_string(start.Unix()) + ":" + ext + ":" + cislo + ":" + std::to_string(s);
}

// The lines of a file of ../shared/testdata.
inline std::vector<std::string> Riadky(const std::string& subor) {
  std::ifstream f(PriecinokZdrojov() + "/../shared/testdata/" + subor);
  if (!f) f.open("/work/shared/testdata/" + subor);
  EXPECT_TRUE(f.good()) << subor;
  std::vector<std::string> v;
  for (std::string r; std::getline(f, r);) v.push_back(r);
  return v;
}

}  // namespace brevlin::test
