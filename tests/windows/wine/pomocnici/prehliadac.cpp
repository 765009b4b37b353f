// Stand-in for rundll32 in the test prefix while a test asks the program to
// open a page (the browser is started through "rundll32.exe
// url.dll,FileProtocolHandler <address>"): adds its arguments as one line to
// C:\brevlin-prehliadac.txt and ends.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  std::wstring riadok;
  for (int i = 1; i < argc; ++i) riadok += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
  riadok += L"\r\n";
  int n = WideCharToMultiByte(CP_UTF8, 0, riadok.data(), static_cast<int>(riadok.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, riadok.data(), static_cast<int>(riadok.size()), s.data(), n, nullptr, nullptr);
  HANDLE f =
      CreateFileW(L"C:\\brevlin-prehliadac.txt", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD zapisane = 0;
  WriteFile(f, s.data(), static_cast<DWORD>(s.size()), &zapisane, nullptr);
  CloseHandle(f);
  return 0;
}
