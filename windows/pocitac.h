#pragma once
// What the web server asks about the computer and the process: the
// computer's own host names, and the limit on open files and sockets.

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

}  // namespace brevlin::platforma
