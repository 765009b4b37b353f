#pragma once
// Who holds a TCP port: the listening socket in the kernel's tables and the
// process that has it open, to explain a port that the web server cannot take.

#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin::platforma {

struct DrzitelPortu {
  std::string pid;   // empty when no listener was found
  std::string meno;  // the program's file name; empty when it cannot be read
};
DrzitelPortu pidDrzitelaPortu(std::string_view port);

// "brevlin (proces 1234)", "proces 1234" without a name, empty without a listener.
std::string drzitelPortu(std::string_view port);

bool portDrziTentoProces(int port);
bool beziProces(std::string_view pid);

// For an error that is (or wraps) "address in use": which program holds the
// port of `listen`, and what to do about it; for any other error empty.
std::string vysvetleniePortu(const Chyba& chyba, std::string_view listen);

}  // namespace brevlin::platforma
