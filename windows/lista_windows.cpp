// The tray icon on Windows: a hidden window of the class "BrevlinLista" whose
// messages the procedure answers, the icon added with Shell_NotifyIconW, its
// popup menu and the thread's message loop.
#include "windows/lista.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <atomic>
#include <mutex>

#include "windows/lista_windows.h"
#include "windows/pomocky_windows.h"
#include "windows/prikazovy_riadok.h"
#include "windows/procesy_windows.h"

namespace brevlin::platforma {

namespace {

constexpr UINT kSpravaListy = WM_USER + 1;  // the icon's callback message
constexpr const wchar_t* kTrieda = L"BrevlinLista";

std::mutex spustacMu;
SpustacListy spustac;

// Starts `program` with the rest of its command line `zvysok` (after the
// program's own quoted path), without waiting.
[[nodiscard]] Hotovo Spusti(const std::string& program, const std::string& zvysok) {
  auto riadok = RiadokWindows({program});
  if (!riadok) return Zlyhanie(riadok.error());
  *riadok += " " + zvysok;
  {
    std::lock_guard<std::mutex> g(spustacMu);
    if (spustac) return spustac(program, *riadok);
  }
  auto pid = SpustiRiadokOddelene(program, *riadok);
  if (!pid) return Zlyhanie(pid.error());
  return {};
}

std::string Windows(std::wstring_view program, bool systemovy) {
  wchar_t buf[MAX_PATH];
  UINT n = systemovy ? GetSystemDirectoryW(buf, MAX_PATH) : GetWindowsDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return Uzky(program);
  return Uzky(std::wstring(buf, n) + L"\\" + std::wstring(program));
}

class SystemWindows : public SystemListy {
public:
  HWND okno = nullptr;
  NOTIFYICONDATAW udaje{};
  ProceduraListy* procedura = nullptr;

  void ZmazIkonu() override { Shell_NotifyIconW(NIM_DELETE, &udaje); }
  void UkonciSlucku() override { PostQuitMessage(0); }
  void PosliZatvorenie() override { PostMessageW(okno, WM_CLOSE, 0, 0); }

  void ZobrazPonuku(const std::vector<PolozkaPonuky>& polozky) override {
    HMENU m = CreatePopupMenu();
    if (m == nullptr) return;
    for (const auto& p : polozky) {
      if (p.oddelovac) {
        AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::wstring t = Siroky(p.text);
      if (t.empty() && !p.text.empty()) continue;  // not convertible
      AppendMenuW(m, MF_STRING | (p.zaskrtnuta ? MF_CHECKED : 0), static_cast<UINT_PTR>(p.id), t.c_str());
    }
    SetForegroundWindow(okno);
    POINT bod{};
    GetCursorPos(&bod);
    TrackPopupMenu(m, TPM_RIGHTBUTTON, bod.x, bod.y, 0, okno, nullptr);
    DestroyMenu(m);
  }

  Hotovo OtvorAdresu(const std::string& adresa) override {
    std::string p = Windows(L"rundll32.exe", true);
    // rundll32 reads the entry point bare, as "dll,function".
    return Spusti(p, "url.dll,FileProtocolHandler " + ArgumentWindows(adresa));
  }

  Hotovo OtvorPriecinok(const std::string& cesta) override {
    std::wstring w = Siroky(cesta);
    wchar_t buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(w.c_str(), MAX_PATH * 4, buf, nullptr);
    std::string cista = (n > 0 && n < MAX_PATH * 4) ? Uzky(std::wstring(buf, n)) : cesta;
    std::string p = Windows(L"explorer.exe", false);
    return Spusti(p, ArgumentWindows(cista));
  }

  std::intptr_t Predvolena(unsigned sprava, std::uintptr_t w, std::intptr_t l) override {
    return DefWindowProcW(okno, sprava, w, l);
  }
};

// The window of this thread's tray, for its window procedure.
thread_local SystemWindows* aktivny = nullptr;
// The running tray's window, for a close from another thread.
std::atomic<HWND> oknoListy{nullptr};

LRESULT CALLBACK ProceduraOkna(HWND okno, UINT sprava, WPARAM w, LPARAM l) {
  if (aktivny == nullptr || aktivny->okno != okno || aktivny->procedura == nullptr) {
    return DefWindowProcW(okno, sprava, w, l);
  }
  return aktivny->procedura->Sprava(*aktivny, sprava, w, l);
}

}  // namespace

const bool kMaListu = true;

bool ZatvorListu() {
  HWND okno = oknoListy.load();
  return okno != nullptr && PostMessageW(okno, WM_CLOSE, 0, 0) != 0;
}

bool PosliPrikazListe(int id) {
  HWND okno = oknoListy.load();
  return okno != nullptr && PostMessageW(okno, WM_COMMAND, static_cast<WPARAM>(id), 0) != 0;
}

void NastavSpustacListy(SpustacListy s) {
  std::lock_guard<std::mutex> g(spustacMu);
  spustac = std::move(s);
}

[[nodiscard]] Hotovo SpustiListu(ProceduraListy& procedura, const std::u16string& tip,
                                 const std::function<std::string_view(int sirka)>& obrazok) {
  HINSTANCE modul = GetModuleHandleW(nullptr);
  WNDCLASSEXW trieda{};
  trieda.cbSize = sizeof trieda;
  trieda.lpfnWndProc = ProceduraOkna;
  trieda.hInstance = modul;
  trieda.lpszClassName = kTrieda;
  if (RegisterClassExW(&trieda) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Zlyhanie(PoslednaChyba("RegisterClassEx"));
  }
  SystemWindows s;
  s.procedura = &procedura;
  s.okno = CreateWindowExW(0, kTrieda, kTrieda, 0, 0, 0, 0, 0, nullptr, nullptr, modul, nullptr);
  if (s.okno == nullptr) return Zlyhanie(PoslednaChyba("CreateWindowEx"));
  aktivny = &s;

  HICON ikona = nullptr;
  int sirka = GetSystemMetrics(SM_CXSMICON);
  if (obrazok) {
    std::string_view bajty = obrazok(sirka);
    int velkost = (sirka < 8 || sirka > 256) ? 16 : sirka;
    if (!bajty.empty()) {
      ikona =
          CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(bajty.data())),
                                   static_cast<DWORD>(bajty.size()), TRUE, 0x30000, velkost, velkost, LR_DEFAULTCOLOR);
    }
  }
  s.udaje.cbSize = sizeof s.udaje;
  s.udaje.hWnd = s.okno;
  s.udaje.uID = 1;
  s.udaje.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  s.udaje.uCallbackMessage = kSpravaListy;
  s.udaje.hIcon = ikona;
  std::size_t n = std::min<std::size_t>(tip.size(), 127);
  for (std::size_t i = 0; i < n; ++i) s.udaje.szTip[i] = static_cast<wchar_t>(tip[i]);
  s.udaje.szTip[n] = L'\0';
  if (!Shell_NotifyIconW(NIM_ADD, &s.udaje)) {
    Chyba c = PoslednaChyba("Shell_NotifyIcon");
    aktivny = nullptr;
    DestroyWindow(s.okno);
    if (ikona != nullptr) DestroyIcon(ikona);
    return Zlyhanie(c);
  }

  oknoListy.store(s.okno);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  oknoListy.store(nullptr);
  Shell_NotifyIconW(NIM_DELETE, &s.udaje);
  aktivny = nullptr;
  DestroyWindow(s.okno);
  if (ikona != nullptr) DestroyIcon(ikona);
  return {};
}

}  // namespace brevlin::platforma
