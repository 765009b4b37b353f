// Plays the user at the tray of a running brevlin.exe: finds its hidden
// window, tells whether its icon is in the notification area, and chooses an
// item of its menu as a click on it does: the command id given (9 = Quit,
// 4 = the autostart switch; Quit when none is given). Prints "ikona je" or
// "ikona nie je" and exits 0 once the command was posted; exits 1 when no
// tray window exists. With "relacia" it plays Windows at a logoff instead:
// asks the window whether the session may end, prints the answer
// ("smie skoncit" or "brani"), then tells it that the session ends and
// returns once the window has answered that too.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool relacia = argc > 1 && std::wcscmp(argv[1], L"relacia") == 0;
  const long prikaz = argc > 1 && !relacia ? std::wcstol(argv[1], nullptr, 10) : 9;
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
  if (relacia) {
    LRESULT smie = SendMessageW(okno, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    std::puts(smie != 0 ? "smie skoncit" : "brani");
    std::fflush(stdout);
    // Sent, not posted: Windows ends the process once the window has answered.
    SendMessageW(okno, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return 0;
  }
  return PostMessageW(okno, WM_COMMAND, static_cast<WPARAM>(prikaz), 0) ? 0 : 1;
}
