#pragma once
// Reading the output of the Windows programs that name a port's holder
// (netstat -ano -p tcp) and a process (tasklist /fo csv /nh /fi "PID eq n").
// Pure text work, built and tested on every platform.

#include <string>
#include <string_view>

namespace brevlin::platforma {

// The process id of the first line in state LISTENING whose local address
// (the second field) ends with ":" and the port; empty when there is none.
std::string PidZNetstat(std::string_view vystup, std::string_view port);

// The image name of tasklist's CSV answer: the first field of the first line
// without its quotes; empty when no task matched (an answer that begins with
// "INFO:").
std::string MenoZTasklist(std::string_view vystup);

// Whether a line of tasklist's CSV answer has the process id in its PID field.
bool TasklistMaPid(std::string_view vystup, std::string_view pid);

}  // namespace brevlin::platforma
