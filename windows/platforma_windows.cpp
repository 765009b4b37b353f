#include <windows.h>
// After windows.h: these need its types.
#include <dpapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <ctime>

#include "base/tvar_tz.h"
#include "windows/platforma.h"
#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

namespace {

std::string ZnamyPriecinok(REFKNOWNFOLDERID id) {
  wchar_t* p = nullptr;
  std::string o;
  if (SHGetKnownFolderPath(id, 0, nullptr, &p) == S_OK && p != nullptr) o = Uzky(p);
  if (p != nullptr) CoTaskMemFree(p);
  return o;
}

// The data-blob the protection calls exchange, over bytes of ours (no copy).
DATA_BLOB NovyBlob(std::string_view b) {
  DATA_BLOB d{};
  if (!b.empty()) {
    d.cbData = static_cast<DWORD>(b.size());
    d.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(b.data()));
  }
  return d;
}

// The bytes of a blob the system allocated; the blob is released.
std::string VezmiBlob(DATA_BLOB& d) {
  std::string o;
  if (d.pbData != nullptr && d.cbData > 0) o.assign(reinterpret_cast<const char*>(d.pbData), d.cbData);
  if (d.pbData != nullptr) {
    LocalFree(d.pbData);
    d.pbData = nullptr;
  }
  return o;
}

}  // namespace

std::string CestaProgramu() {
  std::wstring buf(MAX_PATH, L'\0');
  for (int i = 0; i < 8; ++i) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return Uzky(buf);
    }
    buf.resize(buf.size() * 2);
  }
  return {};
}

std::string SpolocnyPriecinokDat() { return ZnamyPriecinok(FOLDERID_ProgramData); }

std::string PouzivatelskyKonfiguracnyPriecinok() { return ZnamyPriecinok(FOLDERID_RoamingAppData); }

// Windows file names are case-insensitive.
bool RovnakeCesty(std::string_view a, std::string_view b) {
  std::wstring x = Siroky(a);
  std::wstring y = Siroky(b);
  if (x.empty() || y.empty()) return x.empty() && y.empty();
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

[[nodiscard]] Vysledok<std::string> ChranData(std::string_view data, std::string_view entropia) {
  DATA_BLOB vstup = NovyBlob(data);
  DATA_BLOB ent = NovyBlob(entropia);
  DATA_BLOB vystup{};
  if (!CryptProtectData(&vstup, nullptr, &ent, nullptr, nullptr, 0, &vystup)) {
    return Zlyhanie(PoslednaChyba(""));
  }
  return VezmiBlob(vystup);
}

[[nodiscard]] Vysledok<std::string> OdkryData(std::string_view blob, std::string_view entropia) {
  DATA_BLOB vstup = NovyBlob(blob);
  DATA_BLOB ent = NovyBlob(entropia);
  DATA_BLOB vystup{};
  if (!CryptUnprotectData(&vstup, nullptr, &ent, nullptr, nullptr, 0, &vystup)) {
    return Zlyhanie(PoslednaChyba(""));
  }
  return VezmiBlob(vystup);
}

namespace {
std::optional<std::string> ignorovaneTZ;
}  // namespace

// The C runtime of Windows reads the zone once and keeps it; a TZ it would
// misread is taken away before it reads it.
void UstalCasovePasmo() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr || *tz == '\0' || TZVTvareRuntimu(tz)) return;
  ignorovaneTZ = tz;
  _putenv("TZ=");
  SetEnvironmentVariableW(L"TZ", nullptr);
  _tzset();
}

std::optional<std::string> IgnorovaneTZ() { return ignorovaneTZ; }

std::vector<std::string> ArgumentyProgramu(int argc, char** argv) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  if (w == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> o;
  o.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) o.push_back(Uzky(w[i]));
  LocalFree(w);
  return o;
}

}  // namespace brevlin::platforma
