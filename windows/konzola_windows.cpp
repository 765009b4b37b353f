// The console on Windows: a console that belongs to this process alone (a
// double click on the program) is hidden and released; one shared with a
// command prompt stays. Fatal errors without a console go to a message box.
#include "windows/konzola.h"

#include <windows.h>

#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

namespace {

// A console window with this process as the only one attached to it.
bool SamostatnaKonzola() {
  if (GetConsoleWindow() == nullptr) return false;
  DWORD zoznam[4];
  return GetConsoleProcessList(zoznam, 4) == 1;
}

}  // namespace

bool SkryKonzolu() {
  if (!SamostatnaKonzola()) return false;
  ShowWindow(GetConsoleWindow(), SW_HIDE);
  return FreeConsole() != 0;
}

bool MaKonzolu() { return GetConsoleWindow() != nullptr; }

const bool kChybaVOkne = true;

void ZobrazChybu(const std::string& titulok, const std::string& text) {
  if (titulok.find('\0') != std::string::npos || text.find('\0') != std::string::npos) return;
  MessageBoxW(nullptr, Siroky(text).c_str(), Siroky(titulok).c_str(),
              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL | MB_TOPMOST);
}

}  // namespace brevlin::platforma
