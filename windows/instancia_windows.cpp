// The instance identity on Windows: a named mutex per configuration file,
// the mark per data folder, and the probe through WinHTTP.
#include "windows/instancia.h"

#include <windows.h>
// After windows.h: these need its types.
#include <bcrypt.h>
#include <winhttp.h>

#include <mutex>

#include "windows/platforma.h"
#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

namespace {

// Absolute and cleaned: "." and ".." resolved, '/' made '\', doubled
// separators merged and a trailing one dropped (except after a drive's root);
// the path unchanged when it cannot be made absolute.
std::wstring AbsolutnaCista(std::string_view cesta) {
  std::wstring w = Siroky(cesta);
  if (w.empty()) return w;
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring a(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, a.data(), nullptr);
  if (n == 0 || n >= a.size()) return w;
  a.resize(n);
  std::wstring o;
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t c = a[i] == L'/' ? L'\\' : a[i];
    // A UNC path keeps its two leading separators.
    if (c == L'\\' && !o.empty() && o.back() == L'\\' && i > 1) continue;
    o += c;
  }
  if (o.size() > 3 && o.back() == L'\\') o.pop_back();
  return o;
}

// The first 8 bytes of the SHA-1 digest of the UTF-8 text in lower-case hex.
std::string Odtlacok16(const std::string& s) {
  unsigned char d[20] = {};
  std::string o;
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE h = nullptr;
  bool ok =
      BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0) == 0 &&
      BCryptCreateHash(alg, &h, nullptr, 0, nullptr, 0, 0) == 0 &&
      BCryptHashData(h, reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())), static_cast<ULONG>(s.size()), 0) == 0 &&
      BCryptFinishHash(h, d, sizeof d, 0) == 0;
  if (h != nullptr) BCryptDestroyHash(h);
  if (alg != nullptr) BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) return std::string(16, '0');
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    o += hex[d[i] >> 4];
    o += hex[d[i] & 15];
  }
  return o;
}

// The claimed mutex, kept open until the process ends.
HANDLE drzitelInstancie = nullptr;
std::mutex drzitelMu;

}  // namespace

std::string MenoInstancie(std::string_view cestaKonfiguracie) {
  return "Brevlin-" + Odtlacok16(Uzky(MaleAkoWindows(AbsolutnaCista(cestaKonfiguracie))));
}

// On Windows the lock is the mutex itself: its name in the namespace shared
// by all sessions of the computer.
[[nodiscard]] Vysledok<std::string> CestaZamkuInstancie(std::string_view cestaKonfiguracie) {
  return "Global\\" + MenoInstancie(cestaKonfiguracie);
}

[[nodiscard]] Vysledok<bool> ZaberInstanciu(std::string_view cestaKonfiguracie) {
  std::wstring meno = Siroky(*CestaZamkuInstancie(cestaKonfiguracie));
  HANDLE h = CreateMutexW(nullptr, FALSE, meno.c_str());
  if (h == nullptr) return Zlyhanie(PoslednaChyba("CreateMutexW"));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return false;
  }
  // The handle is not inheritable (no security attributes), so a program
  // this one starts does not keep the mutex alive.
  std::lock_guard<std::mutex> g(drzitelMu);
  if (drzitelInstancie == nullptr) drzitelInstancie = h;
  return true;
}

std::string ZnamkaInstancie(std::string_view datovyPriecinok) {
  return "brevlin-" + Odtlacok16(SolZnamkyAleboNahradna(datovyPriecinok) + "\n" +
                                 Uzky(MaleAkoWindows(AbsolutnaCista(datovyPriecinok))));
}

namespace {

std::string Hlavicka(HINTERNET poziadavka, const wchar_t* meno) {
  DWORD velkost = 0;
  WinHttpQueryHeaders(poziadavka, WINHTTP_QUERY_CUSTOM, meno, nullptr, &velkost, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || velkost == 0) return {};
  std::wstring buf(velkost / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(poziadavka, WINHTTP_QUERY_CUSTOM, meno, buf.data(), &velkost, WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  buf.resize(velkost / sizeof(wchar_t));
  return Uzky(buf);
}

}  // namespace

OdpovedSondy OdpovedaBrevlinVerzia(const std::string& url, std::string_view znamka, std::chrono::milliseconds limit) {
  OdpovedSondy o;
  std::wstring w = Siroky(url);
  URL_COMPONENTS u{};
  u.dwStructSize = sizeof u;
  wchar_t host[256] = {};
  wchar_t cesta[2048] = {};
  u.lpszHostName = host;
  u.dwHostNameLength = 256;
  u.lpszUrlPath = cesta;
  u.dwUrlPathLength = 2048;
  if (!WinHttpCrackUrl(w.c_str(), 0, 0, &u)) return o;
  HINTERNET s =
      WinHttpOpen(L"Brevlin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (s == nullptr) return o;
  int ms = static_cast<int>(limit.count());
  WinHttpSetTimeouts(s, ms, ms, ms, ms);
  HINTERNET spoj = WinHttpConnect(s, host, u.nPort, 0);
  bool https = u.nScheme == INTERNET_SCHEME_HTTPS;
  HINTERNET p = spoj ? WinHttpOpenRequest(spoj, L"GET", cesta, nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0)
                     : nullptr;
  if (p != nullptr) {
    DWORD bezPresmerovania = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(p, WINHTTP_OPTION_DISABLE_FEATURE, &bezPresmerovania, sizeof bezPresmerovania);
    if (https) {
      // The local server's certificate is its own, usually self-signed.
      DWORD bez = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
      WinHttpSetOption(p, WINHTTP_OPTION_SECURITY_FLAGS, &bez, sizeof bez);
    }
    if (WinHttpSendRequest(p, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        WinHttpReceiveResponse(p, nullptr)) {
      o.bezi = true;
      std::string z = Hlavicka(p, L"X-Brevlin");
      o.nasa = !znamka.empty() && z == znamka;
      o.verzia = Hlavicka(p, L"X-Brevlin-Verzia");
      o.zostavenie = Hlavicka(p, L"X-Brevlin-Zostavenie");
    }
    WinHttpCloseHandle(p);
  }
  if (spoj != nullptr) WinHttpCloseHandle(spoj);
  WinHttpCloseHandle(s);
  return o;
}

[[nodiscard]] Hotovo PrejdiDoPriecinkaProgramu() {
  std::wstring p = Siroky(CestaProgramu());
  if (p.empty()) return Zlyhanie(Chyba("cestu k programu sa nepodarilo zistit"));
  auto k = p.find_last_of(L"\\/");
  std::wstring priecinok = k == std::wstring::npos ? p : p.substr(0, k + (k == 2 ? 1 : 0));
  if (!SetCurrentDirectoryW(priecinok.c_str()))
    return Zlyhanie(PoslednaChyba("SetCurrentDirectory " + Uzky(priecinok)));
  return {};
}

}  // namespace brevlin::platforma
