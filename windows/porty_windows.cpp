// The holder of a port on Windows, from netstat's and tasklist's answers.
#include <windows.h>

#include "windows/porty.h"
#include "windows/procesy.h"
#include "windows/vypisy_systemu.h"

namespace brevlin::platforma {

namespace {

// Neither program waits for anything; the limit only guards against a hang.
constexpr std::chrono::seconds kLimitVypisu{30};

std::string Vystup(const std::vector<std::string>& prikaz) {
  auto v = SpustiPrikaz(prikaz, {}, kLimitVypisu);
  if (!v || v->kod != 0) return {};
  return v->vystup;
}

std::string Tasklist(std::string_view pid) {
  return Vystup({"tasklist", "/fo", "csv", "/nh", "/fi", "PID eq " + std::string(pid)});
}

}  // namespace

DrzitelPortu pidDrzitelaPortu(std::string_view port) {
  DrzitelPortu d;
  d.pid = PidZNetstat(Vystup({"netstat", "-ano", "-p", "tcp"}), port);
  if (!d.pid.empty()) d.meno = MenoZTasklist(Tasklist(d.pid));
  return d;
}

bool portDrziTentoProces(int port) {
  return pidDrzitelaPortu(std::to_string(port)).pid == std::to_string(GetCurrentProcessId());
}

bool beziProces(std::string_view pid) { return TasklistMaPid(Tasklist(pid), pid); }

}  // namespace brevlin::platforma
