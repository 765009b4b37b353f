// Stand-in for the system's schtasks in the test prefix (Wine's own does not
// schedule). Keeps each task as a file C:\brevlin-schtasks\<name>.txt holding
// its command and interval; answers /create, /query (with /v /fo list), and
// /delete as the Task Scheduler's program does: exit code 0 or 1 and a line.
// While a file C:\brevlin-schtasks\odmietni exists it refuses every change.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Subor(const std::wstring& meno) { return L"C:\\brevlin-schtasks\\" + meno + L".txt"; }

std::wstring Hodnota(int argc, wchar_t** argv, const wchar_t* prepinac) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (_wcsicmp(argv[i], prepinac) == 0) return argv[i + 1];
  }
  return {};
}

bool Ma(int argc, wchar_t** argv, const wchar_t* prepinac) {
  for (int i = 1; i < argc; ++i) {
    if (_wcsicmp(argv[i], prepinac) == 0) return true;
  }
  return false;
}

void Vypis(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  std::fwrite(s.data(), 1, s.size(), stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::wstring meno = Hodnota(argc, argv, L"/tn");
  if (meno.empty()) {
    Vypis(L"ERROR: Invalid syntax.\r\n");
    return 1;
  }
  CreateDirectoryW(L"C:\\brevlin-schtasks", nullptr);
  // A task name of the form "odmietni*" is refused, as a denied access is;
  // while the file C:\brevlin-schtasks\odmietni lies there, every change is.
  const bool odmietaVsetko = GetFileAttributesW(L"C:\\brevlin-schtasks\\odmietni") != INVALID_FILE_ATTRIBUTES;
  const bool zmena = Ma(argc, argv, L"/create") || Ma(argc, argv, L"/delete");
  if ((meno.rfind(L"odmietni", 0) == 0 && Ma(argc, argv, L"/create")) || (odmietaVsetko && zmena)) {
    Vypis(L"ERROR: Access is denied.\r\n");
    return 1;
  }
  if (Ma(argc, argv, L"/create")) {
    std::wstring tr = Hodnota(argc, argv, L"/tr");
    std::wstring sc = Hodnota(argc, argv, L"/sc");
    std::wstring mo = Hodnota(argc, argv, L"/mo");
    HANDLE f = CreateFileW(Subor(meno).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    std::wstring obsah = L"Task To Run: " + tr + L"\r\nSchedule Type: " + sc + L"\r\nRepeat: Every: " + mo +
                         L"\r\nForce: " + (Ma(argc, argv, L"/f") ? L"yes" : L"no") + L"\r\n";
    DWORD n = 0;
    WriteFile(f, obsah.data(), static_cast<DWORD>(obsah.size() * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(f);
    Vypis(L"SUCCESS: The scheduled task \"" + meno + L"\" has successfully been created.\r\n");
    return 0;
  }
  HANDLE f = CreateFileW(Subor(meno).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    Vypis(L"ERROR: The system cannot find the file specified.\r\n");
    return 1;
  }
  wchar_t buf[8192];
  DWORD n = 0;
  ReadFile(f, buf, sizeof buf - sizeof(wchar_t), &n, nullptr);
  CloseHandle(f);
  std::wstring obsah(buf, n / sizeof(wchar_t));
  if (Ma(argc, argv, L"/delete")) {
    DeleteFileW(Subor(meno).c_str());
    Vypis(L"SUCCESS: The scheduled task \"" + meno + L"\" was successfully deleted.\r\n");
    return 0;
  }
  Vypis(L"\r\nTaskName: \\" + meno + L"\r\n");
  if (Ma(argc, argv, L"/v")) Vypis(obsah);
  return 0;
}
