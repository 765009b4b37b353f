// Plays the user at the tray of a running brevlin.exe: finds its hidden
// window, tells whether its icon is in the notification area, and chooses an
// item of its menu as a click on it does: the command id given (9 = Quit,
// 4 = the autostart switch; Quit when none is given). Prints "ikona je" or
// "ikona nie je" and exits 0 once the command was posted; exits 1 when no
// tray window exists.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const long prikaz = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 9;
  HWND okno = FindWindowW(L"BrevlinLista", L"BrevlinLista");
  if (okno == nullptr) {
    std::puts("ziadne okno listy");
    return 1;
  }
  // Changing an icon succeeds only while the notification area holds it.
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = okno;
  d.uID = 1;
  std::puts(Shell_NotifyIconW(NIM_MODIFY, &d) ? "ikona je" : "ikona nie je");
  return PostMessageW(okno, WM_COMMAND, static_cast<WPARAM>(prikaz), 0) ? 0 : 1;
}
