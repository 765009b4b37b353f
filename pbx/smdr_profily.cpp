#include "pbx/smdr_profily.h"

namespace brevlin {

namespace {

// Avaya IP Office: start, talk time, ring time, caller, direction, called
// number, the internal flag, the call ID and the continuation flag, and the
// two parties as device ("E" and an extension, "T" a line, "V" voicemail)
// and name.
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
                         .Pokracovanie = 10};

// Panasonic's own 80-column record: date, time on the twelve-hour clock
// ("01:05PM", a "*" before it on a transferred call), the extension (blank
// on an unanswered incoming call), the CO line, the dial number ("<I>" and
// the caller, maybe a "<D>" DDI before it and a name after it; "EXT" and an
// extension on an intercom call), the ring time m'ss, the duration
// hh:mm'ss, the account code and the condition code. A record without a
// duration is an unanswered one and ends with its condition code ("NA"),
// so that a record cut short is not taken for a call.
constexpr const char* kPanasonic80 =
    R"(^(?P<datum>\d{2}/\d{2}/\d{2})\s+\*?(?P<cas>\d{2}:\d{2}[AP]M)\s+(?:(?P<klapka>\d{1,6})\s+)?)"
    R"((?:(?P<linka>\d{1,4})\s+(?:<D>[^<]*)?(?:<(?P<smer>I)>)?|EXT)(?P<cislo>[\d\+\*#]{0,25}))"
    R"((?:\s.*?)?(?:\s+(?P<zvonenie>\d{1,2}'\d{2}))?(?:\s+(?P<trvanie>\d{2}:\d{2}'\d{2})(?:\s.*)?|\s+[A-Z]{2}\s*)$)";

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
        {kPanasonic80},
        {"02/01/06 03:04PM"},
        "SMDR"}});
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
        ""}});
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
                ""}});
  p.push_back(
      {"avaya-ipoffice",
       {"Avaya IP Office (SMDR cez TCP)", "", "2006/01/02 15:04:05", 8888, "listen", kAvaya, false, {}, {}, ""}});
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
