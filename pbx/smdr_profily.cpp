#include "pbx/smdr_profily.h"

namespace brevlin {

namespace {

smdrCSV AvayaStlpce() {
  smdrCSV s;
  s.Cas = 0;
  s.Trvanie = 1;
  s.Zvonenie = 2;
  s.Volajuci = 3;
  s.Smer = 4;
  s.Volane = 5;
  s.Interny = 8;
  s.Zariadenie = 11;
  s.Zariadenie2 = 13;
  s.Linka = -1;
  s.NazovZariadenia = 12;
  s.NazovZariadenia2 = 14;
  return s;
}

std::vector<std::pair<std::string, smdrProfil>> Zostav() {
  std::vector<std::pair<std::string, smdrProfil>> p;
  p.push_back({"panasonic-ns",
               {"Panasonic KX-NS / KX-NSX (SMDR cez LAN, port 2300)",
                R"(^(?P<datum>\d{2}/\d{2}/\d{2})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<linka>\S+)\s+(?P<cislo>[\d\+\*#]{2,25})\s+(?P<trvanie>\d{2}:\d{2}:\d{2}))",
                "02/01/06 15:04:05", 2300, "connect", std::nullopt, false}});
  p.push_back({"alcatel-oxo",
               {"Alcatel-Lucent OXO Connect (účtovacie tickety na IP)",
                R"(^(?P<datum>\d{2}/\d{2}/\d{4})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<cislo>[\d\+\*#]{2,25})\s+(?P<trvanie>\d{2}:\d{2}:\d{2})(?:\s+(?P<linka>\S+))?)",
                "02/01/2006 15:04:05", 2533, "listen", std::nullopt, false}});
  p.push_back({"openscape",
               {"Unify OpenScape Business (účtovacie záznamy po LAN)", "", "02.01.06 15:04:05", 9000, "listen",
                std::nullopt, true}});
  p.push_back({"avaya-ipoffice",
               {"Avaya IP Office (SMDR cez TCP)", "", "2006/01/02 15:04:05", 8888, "listen", AvayaStlpce(), false}});
  return p;
}

}  // namespace

const std::vector<std::pair<std::string, smdrProfil>>& smdrProfily() {
  static const auto profily = Zostav();
  return profily;
}

const smdrProfil* NajdiSMDRProfil(std::string_view kluc) {
  for (const auto& [k, p] : smdrProfily()) {
    if (k == kluc) return &p;
  }
  return nullptr;
}

}  // namespace brevlin
