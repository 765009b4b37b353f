#pragma once
// The built-in SMDR profiles: for each PBX model the line layout, the time
// layout, the port and who dials whom. The setup wizard's connection test
// reads the port and the mode from here too.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlin {

// Column positions of a comma-separated record, counted from 0; -1 or a
// position past the record's end means the column is absent.
struct smdrCSV {
  int Cas = -1;         // start date and time
  int Trvanie = -1;     // talk time
  int Zvonenie = -1;    // ring time
  int Volajuci = -1;    // calling party
  int Smer = -1;        // direction
  int Volane = -1;      // called party
  int Interny = -1;     // "1" for an internal call
  int Zariadenie = -1;  // the two party devices
  int Zariadenie2 = -1;
  int Linka = -1;  // trunk
  // Where a model names its lines in other columns than the devices (Avaya
  // writes "T9001" as the device and "Line 1.2" as the party's name).
  int NazovZariadenia = -1;
  int NazovZariadenia2 = -1;
  // The PBX's call ID, shared by the records of one call, and the flag that
  // says more records of the call follow ("1").
  int HovorID = -1;
  int Pokracovanie = -1;
  // Seconds the call spent on hold and parked; a model that counts them
  // apart from the talk time bills them all the same.
  int Drzanie = -1;
  int Parkovanie = -1;
};

struct smdrProfil {
  std::string Popis;       // display name
  std::string Vzor;        // line pattern; empty when the profile has its own reader
  std::string TimeLayout;  // reference-moment notation
  int Port = 0;
  std::string Mode;  // "connect" or "listen"
  std::optional<smdrCSV> CSV;
  bool OpenScape = false;
  // A model prints more than one layout (the settings of the PBX choose
  // them): the patterns tried when `Vzor` does not match, and the time
  // layouts tried when `TimeLayout` does not fit, in this order. An own
  // pattern or time layout replaces the profile's whole list.
  std::vector<std::string> DalsieVzory;
  std::vector<std::string> DalsieLayouty;
  // The user name a client logs in with when the model's SMDR port asks for
  // a login (the password is the installation's own); empty: no login.
  std::string Pouzivatel;
  // Panasonic: the time a line prints is the END of the call, so the start
  // is that time less the duration and the ring; the records its manuals
  // print (see pbx/smdr_panasonic.h) are read after the patterns, unless an
  // own pattern replaces them.
  bool Panasonic = false;
};

// The profiles by key, in the order the wizard offers them.
const std::vector<std::pair<std::string, smdrProfil>>& smdrProfily();
// The profile of a key; null when there is none.
const smdrProfil* NajdiSMDRProfil(std::string_view kluc);

}  // namespace brevlin
