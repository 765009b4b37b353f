// Plays the user at the tray of a running brevlin.exe: finds its hidden
// window, tells whether its icon is in the notification area, and chooses
// Quit in its menu. Prints "ikona je" or "ikona nie je" and exits 0 once Quit
// was posted; exits 1 when no tray window exists.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>

int wmain() {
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
  // The menu's Quit item (command 9) as a click on it sends it.
  return PostMessageW(okno, WM_COMMAND, 9, 0) ? 0 : 1;
}
