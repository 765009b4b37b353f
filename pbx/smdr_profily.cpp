#include "pbx/smdr_profily.h"

namespace brevlin {

namespace {

// Avaya IP Office: start, talk time, ring time, caller, direction, called
// number, the internal flag, the call ID and the continuation flag, the two
// parties as device ("E" and an extension, "T" a line, "V" voicemail) and
// name, then the hold and the park time. Avaya's field list ("SMDR Fields",
// IP Office Manager): "Connected Time ... does not include ringing, held and
// parked time. The total duration of a record is Connected Time + Ring Time
// + Hold Time + Park Time."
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
                         .NazovZariadenia2 = 14,
                         .HovorID = 9,
                         .Pokracovanie = 10,
                         .Drzanie = 15,
                         .Parkovanie = 16};

// Alcatel-Lucent OXO's statement with its default fields: the charged user,
// the direction ("-->" out, "<--" in), the line, date, time, duration, then
// the metering units, services and facilities, and the number dialled last
// (its last digits maybe masked). The number takes any count of digits, so
// that an overlong one meets the bound of its field and is refused rather
// than passed over as one of the fields before it.
constexpr const char* kAlcatelStatement =
    R"(^A?(?P<klapka>\d{1,8})\s+(?P<smer><--|-->)\s+(?P<linka>[A-Z][\d\*]{1,3})\s+)"
    R"((?P<datum>\d{2}/\d{2}/(?:\d{2}){1,2})\s+(?P<cas>\d{2}:\d{2}(?::\d{2})?)\s+(?P<trvanie>\d{2}:\d{2}:\d{2}))"
    R"((?:\s+\S+)*?(?:\s+(?P<cislo>[\d\+\*#]{2,}[\dX\*\.\?]{0,4}))?$)";

std::vector<std::pair<std::string, smdrProfil>> Zostav() {
  std::vector<std::pair<std::string, smdrProfil>> p;
  p.push_back(
      {"panasonic-ns",
       {"Panasonic KX-NS / KX-NSX (SMDR cez LAN, port 2300)",
        R"(^(?P<datum>\d{2}/\d{2}/\d{2})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<linka>\S+)\s+(?P<cislo>[\d\+\*#]{2,25})\s+(?P<trvanie>\d{2}:\d{2}:\d{2}))",
        "02/01/06 15:04:05",
        2300,
        "connect",
        std::nullopt,
        false,
        {},
        {"02/01/06 03:04PM"},
        "SMDR",
        true}});
  p.push_back(
      {"alcatel-oxo",
       {"Alcatel-Lucent OXO Connect (účtovacie tickety na IP)",
        R"(^(?P<datum>\d{2}/\d{2}/\d{4})\s+(?P<cas>\d{2}:\d{2}:\d{2})\s+(?P<klapka>\d{2,6})\s+(?P<cislo>[\d\+\*#]{2,25})\s+(?P<trvanie>\d{2}:\d{2}:\d{2})(?:\s+(?P<linka>\S+))?)",
        "02/01/2006 15:04:05",
        2533,
        "listen",
        std::nullopt,
        false,
        {kAlcatelStatement},
        {"02/01/06 15:04:05", "02/01/2006 15:04", "02/01/06 15:04"},
        "",
        false}});
  p.push_back({"openscape",
               {"Unify OpenScape Business (účtovacie záznamy po LAN)",
                "",
                "02.01.06 15:04:05",
                9000,
                "listen",
                std::nullopt,
                true,
                {},
                {},
                "",
                false}});
  // Avaya's own conference and pickup records ("SMDR Examples", IP Office
  // Manager) print the start without seconds: "2008/07/09 17:55".
  p.push_back({"avaya-ipoffice",
               {"Avaya IP Office (SMDR cez TCP)",
                "",
                "2006/01/02 15:04:05",
                8888,
                "listen",
                kAvaya,
                false,
                {},
                {"2006/01/02 15:04"},
                "",
                false}});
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
