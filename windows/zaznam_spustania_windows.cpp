// The logon start on Windows: the "Brevlin" value under the current user's
// Run key, a REG_SZ command line.
#include "windows/zaznam_spustania.h"

#include <windows.h>

#include "windows/pomocky_windows.h"
#include "windows/prikazovy_riadok.h"

namespace brevlin::platforma {

namespace {

constexpr const wchar_t* kKlucRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kNazov = L"Brevlin";

class Kluc {
public:
  ~Kluc() {
    if (h != nullptr) RegCloseKey(h);
  }
  HKEY h = nullptr;
};

[[nodiscard]] Hotovo OtvorRun(REGSAM pristup, Kluc& k) {
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, kKlucRun, 0, nullptr, 0, pristup, nullptr, &k.h, nullptr);
  if (r != ERROR_SUCCESS) return Zlyhanie(ChybaWindows(static_cast<DWORD>(r), "otvorenie kluca Run"));
  return {};
}

class HodnotaRun : public ZaznamSpustania {
public:
  Vysledok<std::string> Prikaz(const std::vector<std::string>& argumenty) const override {
    return RiadokWindows(argumenty);
  }

  Vysledok<std::string> Citaj() override {
    Kluc k;
    if (auto r = OtvorRun(KEY_READ, k); !r) return Zlyhanie(r.error());
    DWORD velkost = 0;
    LONG r = RegQueryValueExW(k.h, kNazov, nullptr, nullptr, nullptr, &velkost);
    if (r == ERROR_FILE_NOT_FOUND || (r == ERROR_SUCCESS && velkost == 0)) return std::string();
    if (r != ERROR_SUCCESS) return Zlyhanie(ChybaWindows(static_cast<DWORD>(r), "citanie hodnoty Brevlin"));
    std::wstring buf((velkost + 1) / 2, L'\0');
    DWORD n = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    r = RegQueryValueExW(k.h, kNazov, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &n);
    if (r != ERROR_SUCCESS) return Zlyhanie(ChybaWindows(static_cast<DWORD>(r), "citanie hodnoty Brevlin"));
    buf.resize(std::min<std::size_t>(buf.size(), n / sizeof(wchar_t)));
    auto nula = buf.find(L'\0');
    if (nula != std::wstring::npos) buf.resize(nula);
    return Uzky(buf);
  }

  Hotovo Zapis(const std::vector<std::string>& argumenty) override {
    auto prikaz = Prikaz(argumenty);
    if (!prikaz) return Zlyhanie(prikaz.error());
    Kluc k;
    if (auto r = OtvorRun(KEY_READ | KEY_WRITE, k); !r) return r;
    std::wstring w = Siroky(*prikaz);
    LONG r = RegSetValueExW(k.h, kNazov, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                            static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    if (r != ERROR_SUCCESS) return Zlyhanie(ChybaWindows(static_cast<DWORD>(r), "zapis hodnoty Brevlin"));
    return {};
  }

  Hotovo Zmaz() override {
    Kluc k;
    if (auto r = OtvorRun(KEY_READ | KEY_WRITE, k); !r) return r;
    LONG r = RegDeleteValueW(k.h, kNazov);
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) {
      return Zlyhanie(ChybaWindows(static_cast<DWORD>(r), "zmazanie hodnoty Brevlin"));
    }
    return {};
  }
};

}  // namespace

ZaznamSpustania& ZaznamSpustaniaSystemu() {
  static HodnotaRun h;
  return h;
}

}  // namespace brevlin::platforma
