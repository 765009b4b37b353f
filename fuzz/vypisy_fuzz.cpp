// The readers of netstat's and tasklist's answers on arbitrary bytes, and the
// Windows command-line writer: a holder found is a field of a LISTENING line,
// a name holds no quote, and any arguments written as a command line split
// back (by the system's rules, re-implemented here) into the same arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "windows/prikazovy_riadok.h"
#include "windows/vypisy_systemu.h"

using namespace brevlin::platforma;

namespace {

// The arguments after the program, as CommandLineToArgvW splits them.
std::vector<std::string> Rozdel(std::string_view s) {
  std::vector<std::string> o;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string a;
    bool vUvodzovkach = false;
    while (i < s.size() && (vUvodzovkach || (s[i] != ' ' && s[i] != '\t'))) {
      std::size_t lomky = 0;
      while (i < s.size() && s[i] == '\\') ++lomky, ++i;
      if (i < s.size() && s[i] == '"') {
        a.append(lomky / 2, '\\');
        if (lomky % 2 == 1) {
          a += '"';
        } else if (vUvodzovkach && i + 1 < s.size() && s[i + 1] == '"') {
          a += '"';
          ++i;
        } else {
          vUvodzovkach = !vUvodzovkach;
        }
        ++i;
      } else {
        a.append(lomky, '\\');
        if (i < s.size() && (vUvodzovkach || (s[i] != ' ' && s[i] != '\t'))) a += s[i++];
      }
    }
    o.push_back(a);
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view t(reinterpret_cast<const char*>(data), size);
  std::string pid = PidZNetstat(t, "8088");
  if (!pid.empty() && (t.find("LISTENING") == std::string_view::npos || t.find(pid) == std::string_view::npos)) {
    std::abort();
  }
  if (MenoZTasklist(t).find('"') != std::string::npos) std::abort();
  (void)TasklistMaPid(t, "1");

  // The bytes as arguments split at zero bytes, after a fixed program.
  std::vector<std::string> argv{"C:\\B\\brevlin.exe"};
  std::string a;
  for (char c : t) {
    if (c == '\0') {
      argv.push_back(a);
      a.clear();
    } else {
      a += c;
    }
  }
  argv.push_back(a);
  auto riadok = RiadokWindows(argv);
  if (!riadok) return 0;
  std::string_view r = *riadok;
  std::string_view program = "\"C:\\B\\brevlin.exe\"";
  if (r.substr(0, program.size()) != program) std::abort();
  auto spat = Rozdel(r.substr(program.size()));
  if (spat != std::vector<std::string>(argv.begin() + 1, argv.end())) std::abort();
  return 0;
}
