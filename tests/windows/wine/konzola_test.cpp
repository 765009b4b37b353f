// The console of its own (a double click, "start /wait") is hidden; one shared
// with a command prompt stays; without a console nothing is done.
#include "windows/konzola.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "windows/pomocky_windows.h"
#include "windows/prikazovy_riadok.h"
#include "windows/wine/pomocnik.h"

namespace brevlin::platforma {
namespace {

std::string System32(const std::string& program) {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  return Uzky(std::wstring(buf, n)) + "\\" + program;
}

// Runs the command line with the creation flags and waits for it to end.
DWORD Spusti(const std::string& riadok, DWORD flagy) {
  std::wstring r = Siroky(riadok);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, r.data(), nullptr, nullptr, FALSE, flagy, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "CreateProcessW " << riadok << ": " << GetLastError();
    return 9999;
  }
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << riadok;
  DWORD kod = 9999;
  GetExitCodeProcess(pi.hProcess, &kod);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return kod;
}

TEST(OwnConsole, IsHiddenOnlyWhenTheProcessIsAloneOnIt) {
  const std::string subor = "C:\\brevlin-konzola.txt";
  const std::string pomocnik = testy::Pomocnik("konzola");
  struct Pripad {
    const char* ako;
    std::string riadok;
    DWORD flagy;
    const char* cakane;
  };
  auto riadok = [](const std::vector<std::string>& argumenty) {
    auto r = RiadokWindows(argumenty);
    EXPECT_TRUE(r.has_value()) << r.error().text();
    return r.value_or("");
  };
  // cmd keeps the quotes inside the outer pair it removes from after /c.
  const std::string cmd = "\"" + System32("cmd.exe") + "\" /c \"\"" + pomocnik + "\" \"" + subor + "\"\"";
  const Pripad pripady[] = {
      // start gives a console program a new console of its own, as a double
      // click in the file manager does.
      {"start /wait", riadok({System32("start.exe"), "/wait", pomocnik, subor}), DETACHED_PROCESS,
       "mala=ano skryta=ano po=nie"},
      // Started from a command prompt: the console is the prompt's too.
      {"cmd /c", cmd, CREATE_NEW_CONSOLE, "mala=ano skryta=nie po=ano"},
      {"no console", riadok({pomocnik, subor}), DETACHED_PROCESS, "mala=nie skryta=nie po=nie"},
  };
  for (const auto& p : pripady) {
    DeleteFileA(subor.c_str());
    EXPECT_EQ(Spusti(p.riadok, p.flagy), 0u) << p.ako;
    std::ifstream f(subor);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str(), p.cakane) << p.ako;
  }
}

}  // namespace
}  // namespace brevlin::platforma
