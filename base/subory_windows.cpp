// Files and folders on Windows, through the wide API: UTF-8 paths become
// UTF-16, a replacement is one write-through move, and an owner-only mode
// is an access list that lets in the user alone.
#include <windows.h>
// After windows.h: these need its types.
#include <aclapi.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "base/siroke_texty_windows.h"
#include "base/subory.h"

namespace brevlin {

namespace {

HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

Chyba Posledna(const std::string& operacia, const std::string& cesta) {
  return ChybaSuboruWindows(GetLastError(), operacia, cesta);
}

bool LenVlastnik(unsigned mod) { return (mod & 077u) == 0; }

// An access list with one entry: everything for the user this process runs
// as. It is protected, so the folder's inherited entries do not join it.
class AclVlastnika {
public:
  [[nodiscard]] Hotovo Priprav() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return Zlyhanie(Posledna("OpenProcessToken", ""));
    DWORD n = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    pouzivatel_.reset(new char[n > 0 ? n : 1]);
    BOOL ok = GetTokenInformation(token, TokenUser, pouzivatel_.get(), n, &n);
    CloseHandle(token);
    if (!ok) return Zlyhanie(Posledna("GetTokenInformation", ""));
    PSID sid = reinterpret_cast<TOKEN_USER*>(pouzivatel_.get())->User.Sid;
    DWORD dlzka = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.reset(new char[dlzka]);
    if (!InitializeAcl(acl(), dlzka, ACL_REVISION) || !AddAccessAllowedAce(acl(), ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd_, TRUE, acl(), FALSE) ||
        !SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return Zlyhanie(Posledna("access list", ""));
    }
    sa_.nLength = sizeof sa_;
    sa_.lpSecurityDescriptor = &sd_;
    sa_.bInheritHandle = FALSE;
    return {};
  }
  PACL acl() { return reinterpret_cast<PACL>(acl_.get()); }
  SECURITY_ATTRIBUTES* Atributy() { return &sa_; }

private:
  std::unique_ptr<char[]> pouzivatel_, acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES sa_{};
};

}  // namespace

Vysledok<StavPolozky> StavCesty(const std::string& cesta, bool nasledovatOdkazy) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!GetFileAttributesExW(Siroky(cesta).c_str(), GetFileExInfoStandard, &a)) return Zlyhanie(Posledna("stat", cesta));
  StavPolozky s;
  bool priecinok = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!nasledovatOdkazy && (a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    s.druh = DruhPolozky::Odkaz;
  } else {
    s.druh = priecinok ? DruhPolozky::Priecinok : DruhPolozky::Subor;
  }
  s.velkost = (static_cast<std::uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  s.mod = priecinok ? 0755u : 0644u;
  if ((a.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) s.mod &= 0555u;
  return s;
}

namespace {

// The identity of an open handle; a file whose deletion waits for its last
// handle to close has no names left, as on POSIX.
Vysledok<TotoznostSuboru> TotoznostHandle(HANDLE h, const std::string& cesta) {
  BY_HANDLE_FILE_INFORMATION i{};
  if (!GetFileInformationByHandle(h, &i)) return Zlyhanie(Posledna("GetFileInformationByHandle", cesta));
  TotoznostSuboru t;
  t.zvazok = i.dwVolumeSerialNumber;
  t.cislo = (static_cast<std::uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
  t.mien = i.nNumberOfLinks;
  t.velkost = (static_cast<std::uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
  // 100-nanosecond ticks since 1601.
  t.zmenenyNs = static_cast<std::int64_t>((static_cast<std::uint64_t>(i.ftLastWriteTime.dwHighDateTime) << 32) |
                                          i.ftLastWriteTime.dwLowDateTime) *
                100;
  FILE_STANDARD_INFO s{};
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &s, sizeof s) && s.DeletePending) t.mien = 0;
  return t;
}

}  // namespace

Vysledok<TotoznostSuboru> TotoznostCesty(const std::string& cesta) {
  // Only the attributes are asked for, and every kind of sharing is
  // granted: a file another handle holds (the database SQLite keeps open)
  // is described all the same.
  HANDLE h =
      CreateFileW(Siroky(cesta).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Zlyhanie(Posledna("stat", cesta));
  auto t = TotoznostHandle(h, cesta);
  CloseHandle(h);
  return t;
}

Vysledok<TotoznostSuboru> OtvorenySubor::Totoznost() const { return TotoznostHandle(H(h_), cesta_); }

bool Existuje(const std::string& cesta) { return GetFileAttributesW(Siroky(cesta).c_str()) != INVALID_FILE_ATTRIBUTES; }

Vysledok<std::vector<std::string>> MenaVPriecinku(const std::string& cesta) {
  WIN32_FIND_DATAW d{};
  std::wstring vzor = Siroky(cesta);
  if (!vzor.empty() && vzor.back() != L'\\' && vzor.back() != L'/') vzor += L'\\';
  vzor += L'*';
  HANDLE h = FindFirstFileW(vzor.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return Zlyhanie(Posledna("opendir", cesta));
  std::vector<std::string> v;
  do {
    std::wstring_view m = d.cFileName;
    if (m != L"." && m != L"..") v.push_back(Uzky(m));
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return v;
}

Vysledok<OtvorenySubor> OtvorenySubor::Otvor(const std::string& cesta, Rezim r, unsigned mod) {
  DWORD pristup = 0, zdielanie = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, vytvorenie = 0;
  switch (r) {
    case Rezim::Citanie: pristup = GENERIC_READ, vytvorenie = OPEN_EXISTING; break;
    case Rezim::NovyVylucne: pristup = GENERIC_WRITE | WRITE_DAC, vytvorenie = CREATE_NEW; break;
    case Rezim::Pripojenie: pristup = FILE_APPEND_DATA | SYNCHRONIZE, vytvorenie = OPEN_ALWAYS; break;
  }
  AclVlastnika acl;
  SECURITY_ATTRIBUTES* atributy = nullptr;
  if (r != Rezim::Citanie && LenVlastnik(mod)) {
    if (auto p = acl.Priprav(); !p) return Zlyhanie(p.error());
    atributy = acl.Atributy();
  }
  HANDLE h =
      CreateFileW(Siroky(cesta).c_str(), pristup, zdielanie, atributy, vytvorenie, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Zlyhanie(Posledna("open", cesta));
  OtvorenySubor s;
  s.h_ = reinterpret_cast<std::intptr_t>(h);
  s.cesta_ = cesta;
  return s;
}

Vysledok<std::size_t> OtvorenySubor::Citaj(char* buf, std::size_t n) {
  DWORD precitane = 0;
  DWORD chcem = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!ReadFile(H(h_), buf, chcem, &precitane, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return Zlyhanie(Posledna("read", cesta_));
  }
  return static_cast<std::size_t>(precitane);
}

Hotovo OtvorenySubor::ZapisVsetko(std::string_view data) {
  while (!data.empty()) {
    DWORD zapisane = 0;
    DWORD kus = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
    if (!WriteFile(H(h_), data.data(), kus, &zapisane, nullptr)) return Zlyhanie(Posledna("write", cesta_));
    data.remove_prefix(zapisane);
  }
  return {};
}

Hotovo OtvorenySubor::Synchronizuj() {
  if (!FlushFileBuffers(H(h_))) return Zlyhanie(Posledna("fsync", cesta_));
  return {};
}

Hotovo OtvorenySubor::NastavMod(unsigned mod) {
  // Windows has no mode to narrow; only the owner-only one means something.
  if (!LenVlastnik(mod)) return {};
  AclVlastnika acl;
  if (auto p = acl.Priprav(); !p) return p;
  DWORD r = SetSecurityInfo(H(h_), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl.acl(), nullptr);
  if (r != ERROR_SUCCESS) return Zlyhanie(ChybaSuboruWindows(r, "chmod", cesta_));
  return {};
}

Hotovo NastavModCesty(const std::string& cesta, unsigned mod) {
  if (!LenVlastnik(mod)) return {};
  AclVlastnika acl;
  if (auto p = acl.Priprav(); !p) return p;
  std::wstring w = Siroky(cesta);
  DWORD r =
      SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl.acl(), nullptr);
  if (r != ERROR_SUCCESS) return Zlyhanie(ChybaSuboruWindows(r, "chmod", cesta));
  return {};
}

Hotovo OtvorenySubor::Zatvor() {
  if (h_ == kZiadny) return {};
  if (!CloseHandle(H(std::exchange(h_, kZiadny)))) return Zlyhanie(Posledna("close", cesta_));
  return {};
}

Hotovo NahradSubor(const std::string& z, const std::string& na) {
  if (!MoveFileExW(Siroky(z).c_str(), Siroky(na).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Zlyhanie(Posledna("rename", na));
  }
  return {};
}

Hotovo PresunBezNahradenia(const std::string& z, const std::string& na) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move.
  if (!MoveFileExW(Siroky(z).c_str(), Siroky(na).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return Zlyhanie(Posledna("rename", na));
  }
  return {};
}

Hotovo ZmazSubor(const std::string& cesta) {
  if (!DeleteFileW(Siroky(cesta).c_str())) return Zlyhanie(Posledna("unlink", cesta));
  return {};
}

Hotovo VytvorJedenPriecinok(const std::string& cesta, unsigned) {
  if (!CreateDirectoryW(Siroky(cesta).c_str(), nullptr)) return Zlyhanie(Posledna("mkdir", cesta));
  return {};
}

void SynchronizujPriecinok(const std::string&) {}

Vysledok<std::string> SkutocnaCesta(const std::string& cesta) {
  HANDLE h = CreateFileW(Siroky(cesta).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Zlyhanie(Posledna("realpath", cesta));
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  DWORD kod = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return Zlyhanie(ChybaSuboruWindows(kod, "realpath", cesta));
  buf.resize(n);
  // "\\?\C:\x" and "\\?\UNC\server\share" are the same places as "C:\x"
  // and "\\server\share" as every other path of the program writes them.
  std::wstring_view w = buf;
  if (w.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + Uzky(w.substr(8));
  if (w.substr(0, 4) == L"\\\\?\\") return Uzky(w.substr(4));
  return Uzky(w);
}

std::string PracovnyPriecinok() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(n, buf.data());
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  return Uzky(buf);
}

Hotovo ZmenPracovnyPriecinok(const std::string& cesta) {
  if (!SetCurrentDirectoryW(Siroky(cesta).c_str())) return Zlyhanie(Posledna("chdir", cesta));
  return {};
}

}  // namespace brevlin
