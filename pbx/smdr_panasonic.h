#pragma once
// Panasonic's own SMDR record in the forms its Feature Guides print
// ("Station Message Detail Recording" of the KX-TDA, KX-TDE, KX-NCP and
// KX-NS families; e.g. KX-TDA200 Feature Guide, "1.24 Administrative
// Information Output Features", and KX-NS1000 Feature Guide, "2.22.1 Record
// Log Features", patterns A, B and C):
//
//   date, time of the END of the call (hh:mmAM/PM, no seconds; a "*"
//   before it marks a transferred call), Ext, CO, Dial Number, Ring (m'ss),
//   Duration (hh:mm'ss), Cost (pattern B and C), ACC code, CD (condition code)
//
// - Ext: the extension, or "Dxxx" (an outgoing trunk call from a
//   doorphone), "Txxx" (by TIE line service), "*xxx" (a verified call); up
//   to 5 characters; blank on an unanswered incoming call.
// - CO: the trunk, 2 digits (patterns A and B) or 4 (pattern C).
// - Dial Number, up to 50 characters (pattern C): the dialled digits with
//   "P" (pause), "F" (EFA), "=" (host PBX access), "." (secret dialling),
//   "X" (privacy) and "-" before the digits a transferred-to extension
//   entered; "<I>" and the caller's name or number, maybe "<D>" and the DDI
//   before it ("<INCOMING>" on older printouts); "EXT" and the extension
//   called on an intercom call (no CO then); or a status ("LOG IN",
//   "LOG OUT", "In the office", "Check in", "Timed Reminder/Start" ...),
//   which is no call.
//
// The columns are read by their meaning, never by shifting one into the
// next: a line that fits none of these forms is no call.

#include <string>
#include <string_view>

namespace brevlin {

struct PoliaPanasonic {
  enum class Druh {
    ziadny,  // not a record: a page header, a rule, a modem line, a comment
    stav,    // a status line (log-in, presence, hotel, timed reminder)
    nesedi,  // begins as a record, but the rest fits no form
    hovor,
  };
  Druh druh = Druh::ziadny;
  std::string datum, cas;  // as printed; the time is the call's end
  std::string smer;        // "in", "out" or "internal"
  std::string klapka, linka;
  // The other party: the number dialled (up to a transfer's dash), the
  // caller's number, or the extension an intercom call went to.
  std::string cislo;
  std::string zvonenie, trvanie;  // as printed; empty when absent
};

PoliaPanasonic RozlozPanasonic(std::string_view riadok);

// The caller's number inside the text that follows "<I>": the longest run
// of digits (a "+" before it kept), the first of equally long ones; empty
// when the PBX gave only a name.
std::string CisloVolajuceho(std::string_view text);

}  // namespace brevlin
