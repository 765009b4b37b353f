#pragma once
// What the program asks about the computer and the process: the computer's
// own host names, the limit on open files and sockets, and which boot this is.

#include <cstddef>
#include <string>
#include <vector>

namespace brevlin::platforma {

// The computer's own host names: the short name and, when the resolver
// knows it, the fully qualified one; in lower case, without duplicates.
std::vector<std::string> MenaPocitaca();

// Raises the process's soft limit of open descriptors to its hard limit (on
// Linux often 1024 against 4096 or more); nothing where there is no such limit.
void ZvysLimitDeskriptorov();

// The process's present limit of open descriptors; 0 where there is none.
std::size_t LimitDeskriptorov();

// What tells this boot of the computer from every other one (on Linux the
// kernel's boot id); empty where the system gives none or it cannot be read.
std::string IdStartuSystemu();

}  // namespace brevlin::platforma
