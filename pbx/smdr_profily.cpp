#include "pbx/smdr_profily.h"

namespace brevlin {

namespace {

// Avaya IP Office: start, talk time, ring time, caller, direction, called
// number, the internal flag, and the two parties as device and name.
constexpr smdrCSV kAvaya{.Cas = 0,
                         .Trvanie = 1,
                         .Zvonenie = 2,
                         .Volajuci = 3,
                         .Smer = 4,
                         .Volane = 5,
                         .Interny = 8,
                         .Zariadenie = 11,
                         .Zariadenie2 = 13,
                         .Linka = -1,
                         .NazovZariadenia = 12,
                         .NazovZariadenia2 = 14};

std::vector<std::pair<std::string, smdrProfil>> Zostav() {
  std::vector<std::pair<std::string, smdrProfil>> p;
  p.push_back(
      {"panasonic-ns",
       {"Panasonic KX-NS / KX-NSX (SMDR cez LAN, port 2300)",
        R"(^(?P<datum>\d{2}/\d{2}/\d{2})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<linka>\S+)\s+(?P<cislo>[\d\+\*#]{2,25})\s+(?P<trvanie>\d{2}:\d{2}:\d{2}))",
        "02/01/06 15:04:05", 2300, "connect", std::nullopt, false}});
  p.push_back(
      {"alcatel-oxo",
       {"Alcatel-Lucent OXO Connect (účtovacie tickety na IP)",
        R"(^(?P<datum>\d{2}/\d{2}/\d{4})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<cislo>[\d\+\*#]{2,25})\s+(?P<trvanie>\d{2}:\d{2}:\d{2})(?:\s+(?P<linka>\S+))?)",
        "02/01/2006 15:04:05", 2533, "listen", std::nullopt, false}});
  p.push_back({"openscape",
               {"Unify OpenScape Business (účtovacie záznamy po LAN)", "", "02.01.06 15:04:05", 9000, "listen",
                std::nullopt, true}});
  p.push_back(
      {"avaya-ipoffice", {"Avaya IP Office (SMDR cez TCP)", "", "2006/01/02 15:04:05", 8888, "listen", kAvaya, false}});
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
