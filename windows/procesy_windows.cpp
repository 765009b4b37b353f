// Processes on Windows: CreateProcessW with only the handles a child is meant
// to have, a detached start, the stop of an old copy through a handle that
// names that process and no other, and system programs run without a window.
#include "windows/procesy_windows.h"
#include "windows/procesy.h"

#include <map>
#include <mutex>
#include <thread>

#include "base/cesty.h"
#include "windows/platforma.h"
#include "windows/pomocky_windows.h"
#include "windows/porty.h"
#include "windows/prikazovy_riadok.h"

namespace brevlin::platforma {

const char* const kSuborProgramu = "brevlin.exe";

namespace {

class Handle {
public:
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Zavri(); }
  HANDLE get() const { return h_; }
  HANDLE* adresa() { return &h_; }
  HANDLE Pusti() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void Zavri() {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

private:
  HANDLE h_;
};

// Starts a program whose standard handles are the three given (inheritable)
// handles and which inherits nothing else.
[[nodiscard]] Vysledok<PROCESS_INFORMATION> Spusti(const std::wstring& program, const std::wstring& riadok,
                                                   const wchar_t* priecinok, DWORD priznaky, HANDLE dnu, HANDLE von,
                                                   HANDLE chyby) {
  HANDLE zoznam[3] = {dnu, von, chyby};
  DWORD pocet = (von == dnu) ? 1 : (chyby == von ? 2 : 3);
  SIZE_T velkost = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &velkost);
  std::string pamat(velkost, '\0');
  auto* atr = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(pamat.data());
  if (!InitializeProcThreadAttributeList(atr, 1, 0, &velkost)) return Zlyhanie(PoslednaChyba("spustenie"));
  if (!UpdateProcThreadAttribute(atr, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, zoznam, pocet * sizeof(HANDLE), nullptr,
                                 nullptr)) {
    DeleteProcThreadAttributeList(atr);
    return Zlyhanie(PoslednaChyba("spustenie"));
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = dnu;
  si.StartupInfo.hStdOutput = von;
  si.StartupInfo.hStdError = chyby;
  si.lpAttributeList = atr;
  PROCESS_INFORMATION pi{};
  std::wstring r = riadok;  // CreateProcessW may write into the command line
  BOOL ok = CreateProcessW(program.c_str(), r.data(), nullptr, nullptr, TRUE,
                           priznaky | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, priecinok,
                           &si.StartupInfo, &pi);
  DWORD kod = GetLastError();
  DeleteProcThreadAttributeList(atr);
  if (!ok) return Zlyhanie(ChybaWindows(kod, "spustenie " + Uzky(program)));
  return pi;
}

Handle Nul(DWORD pristup) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(CreateFileW(L"NUL", pristup, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
}

// The processes this one started, by id, for PotomokSkoncil.
std::mutex potomkoviaMu;
std::map<int, HANDLE> potomkovia;

std::wstring ObrazProcesu(HANDLE h) {
  wchar_t buf[32768];
  DWORD n = 32768;
  if (!QueryFullProcessImageNameW(h, 0, buf, &n)) return {};
  return std::wstring(buf, n);
}

int Pid(std::string_view s) {
  if (s.empty() || s.size() > 9) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A bare name ("schtasks") is the system folder's program of that name.
std::wstring CestaPrikazu(const std::string& meno) {
  std::wstring w = Siroky(meno);
  if (w.find_first_of(L"\\/:") != std::wstring::npos) return w;
  if (w.find(L'.') == std::wstring::npos) w += L".exe";
  return SystemovyProgram(w);
}

}  // namespace

[[nodiscard]] Vysledok<int> SpustiRiadokOddelene(const std::string& program, const std::string& riadok,
                                                 const std::string& priecinok) {
  Handle dnu = Nul(GENERIC_READ);
  Handle von = Nul(GENERIC_WRITE);
  if (dnu.get() == nullptr || von.get() == nullptr) return Zlyhanie(PoslednaChyba("NUL"));
  std::wstring p = Siroky(priecinok);
  auto pi = Spusti(Siroky(program), Siroky(riadok), p.empty() ? nullptr : p.c_str(),
                   DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, dnu.get(), von.get(), von.get());
  if (!pi) return Zlyhanie(pi.error());
  CloseHandle(pi->hThread);
  std::lock_guard<std::mutex> g(potomkoviaMu);
  potomkovia[static_cast<int>(pi->dwProcessId)] = pi->hProcess;
  return static_cast<int>(pi->dwProcessId);
}

[[nodiscard]] Vysledok<int> SpustiOddelene(const std::string& program, const std::vector<std::string>& argumenty,
                                           const std::string& priecinok) {
  std::vector<std::string> vsetky{program};
  vsetky.insert(vsetky.end(), argumenty.begin(), argumenty.end());
  auto riadok = RiadokWindows(vsetky);
  if (!riadok) return Zlyhanie(riadok.error());
  return SpustiRiadokOddelene(program, *riadok, priecinok);
}

bool PotomokSkoncil(int pid) {
  std::lock_guard<std::mutex> g(potomkoviaMu);
  auto it = potomkovia.find(pid);
  if (it == potomkovia.end()) return true;
  if (WaitForSingleObject(it->second, 0) != WAIT_OBJECT_0) return false;
  CloseHandle(it->second);
  potomkovia.erase(it);
  return true;
}

[[nodiscard]] Hotovo UkonciStaruKopiu(std::string_view pidText, std::string_view port) {
  int pid = Pid(pidText);
  if (pid <= 0) return Zlyhanie("proces {} neexistuje", pidText);
  // From here on the handle names this process and no other: its id is not
  // given to a new process while the handle is open.
  Handle h(
      OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (h.get() == nullptr) {
    if (GetLastError() == ERROR_INVALID_PARAMETER) return {};  // already gone
    return Zlyhanie(PoslednaChyba("OpenProcess " + std::string(pidText)));
  }
  std::string obraz(MenoZaLomkou(Uzky(ObrazProcesu(h.get()))));
  if (!RovnakeCesty(obraz, kSuborProgramu)) {
    return Zlyhanie("proces {} je {}, nie {} - neukoncuje sa", pidText, obraz.empty() ? "neznamy program" : obraz,
                    kSuborProgramu);
  }
  if (pidDrzitelaPortu(port).pid != pidText) return Zlyhanie("proces {} uz nedrzi port {}", pidText, port);
  if (!TerminateProcess(h.get(), 1)) {
    if (WaitForSingleObject(h.get(), 0) == WAIT_OBJECT_0) return {};
    return Zlyhanie(PoslednaChyba("TerminateProcess " + std::string(pidText)));
  }
  if (WaitForSingleObject(h.get(), 10000) == WAIT_OBJECT_0) return {};
  return Zlyhanie("proces {} sa do 10 s neukoncil", pidText);
}

[[nodiscard]] Vysledok<VystupPrikazu> SpustiPrikaz(const std::vector<std::string>& argumenty, std::string_view vstup,
                                                   std::chrono::milliseconds limit) {
  if (argumenty.empty()) return Zlyhanie("prazdny prikaz");
  constexpr std::size_t kNajviac = 1 << 20;
  std::wstring program = CestaPrikazu(argumenty[0]);
  std::vector<std::string> vsetky = argumenty;
  vsetky[0] = Uzky(program);
  auto riadok = RiadokWindows(vsetky);
  if (!riadok) return Zlyhanie(riadok.error());

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle dnuCitaj, dnuPis, vonCitaj, vonPis;
  if (!CreatePipe(dnuCitaj.adresa(), dnuPis.adresa(), &sa, 0) ||
      !CreatePipe(vonCitaj.adresa(), vonPis.adresa(), &sa, 0)) {
    return Zlyhanie(PoslednaChyba("CreatePipe"));
  }
  // Our ends stay here.
  SetHandleInformation(dnuPis.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(vonCitaj.get(), HANDLE_FLAG_INHERIT, 0);
  auto pi = Spusti(program, Siroky(*riadok), nullptr, CREATE_NO_WINDOW, dnuCitaj.get(), vonPis.get(), vonPis.get());
  if (!pi) return Zlyhanie(pi.error());
  Handle proces(pi->hProcess);
  CloseHandle(pi->hThread);
  dnuCitaj.Zavri();
  vonPis.Zavri();

  VystupPrikazu v;
  // The reader and the writer each say when they are done, so that a program
  // that leaves its output to a program it started cannot hold us: what is
  // left of the time limit, then their transfers are cancelled.
  Handle citacHotovy(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle pisarHotovy(CreateEventW(nullptr, TRUE, vstup.empty(), nullptr));
  if (citacHotovy.get() == nullptr || pisarHotovy.get() == nullptr) {
    TerminateProcess(proces.get(), 1);
    return Zlyhanie(PoslednaChyba("CreateEvent"));
  }
  if (vstup.empty()) dnuPis.Zavri();
  std::thread citac([&] {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(vonCitaj.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
      if (v.vystup.size() < kNajviac) v.vystup.append(buf, std::min<std::size_t>(n, kNajviac - v.vystup.size()));
    }
    SetEvent(citacHotovy.get());
  });
  std::thread pisar([&] {
    std::size_t z = 0;
    DWORD n = 0;
    while (dnuPis.get() != nullptr && z < vstup.size() &&
           WriteFile(dnuPis.get(), vstup.data() + z, static_cast<DWORD>(vstup.size() - z), &n, nullptr)) {
      z += n;
    }
    SetEvent(pisarHotovy.get());
  });
  auto koniec = std::chrono::steady_clock::now() + limit;
  auto zostava = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now()).count();
    return static_cast<DWORD>(std::max<long long>(ms, 0));
  };
  bool vcas = WaitForSingleObject(proces.get(), zostava()) == WAIT_OBJECT_0;
  if (!vcas) TerminateProcess(proces.get(), 1);
  if (WaitForSingleObject(pisarHotovy.get(), zostava()) != WAIT_OBJECT_0) CancelIoEx(dnuPis.get(), nullptr);
  if (WaitForSingleObject(citacHotovy.get(), zostava()) != WAIT_OBJECT_0) CancelIoEx(vonCitaj.get(), nullptr);
  pisar.join();
  citac.join();
  DWORD kod = 0;
  GetExitCodeProcess(proces.get(), &kod);
  if (!vcas) return Zlyhanie("{} neskoncil do {} s", argumenty[0], limit.count() / 1000);
  v.kod = static_cast<int>(kod);
  return v;
}

}  // namespace brevlin::platforma
