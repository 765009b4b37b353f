// The tray on Windows: the hidden window and icon, posted commands and tray
// clicks reaching the window procedure, and what the procedure asks of the
// system (browser and explorer starts recorded by the start hook, the Run
// value, the menu, the quit). The procedure here is a small table of the
// program's own choices; the program's table itself is tested on Linux.
#include "windows/lista.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "windows/lista_windows.h"
#include "windows/zaznam_spustania.h"

namespace brevlin::platforma {
namespace {

constexpr UINT kOverIkonu = WM_APP + 1;
constexpr UINT kZavriPonuku = WM_APP + 2;

struct Zaznam {
  std::mutex mu;
  std::vector<std::string> udalosti;
  void Pridaj(std::string s) {
    std::lock_guard<std::mutex> g(mu);
    udalosti.push_back(std::move(s));
  }
};

class TestovaProcedura : public ProceduraListy {
public:
  explicit TestovaProcedura(Zaznam& z) : z_(z) {}
  std::intptr_t Sprava(SystemListy& s, unsigned sprava, std::uintptr_t w, std::intptr_t l) override {
    switch (sprava) {
      case kOverIkonu: {
        NOTIFYICONDATAW d{};
        d.cbSize = sizeof d;
        d.hWnd = FindWindowW(L"BrevlinLista", L"BrevlinLista");
        d.uID = 1;
        z_.Pridaj(Shell_NotifyIconW(NIM_MODIFY, &d) ? "ikona je" : "ikona nie je");
        return 0;
      }
      case kZavriPonuku:
        z_.Pridaj("zavri ponuku");
        EndMenu();
        return 0;
      case WM_COMMAND:
        switch (w & 0xFFFF) {
          case 1: (void)s.OtvorAdresu("http://127.0.0.1:8088/"); break;
          case 2: (void)s.OtvorAdresu("http://127.0.0.1:8088//setup"); break;
          case 3: (void)s.OtvorPriecinok("C:\\data\\.\\logy"); break;
          case 4: {
            auto& r = ZaznamSpustaniaSystemu();
            if (r.Citaj()->empty()) {
              (void)r.Zapis({"C:\\B\\brevlin.exe", "-workdir", "C:\\B"});
            } else {
              (void)r.Zmaz();
            }
            break;
          }
          case 9: s.PosliZatvorenie(); break;
        }
        return 0;
      case WM_USER + 1:
        if (l == WM_LBUTTONUP || l == WM_LBUTTONDBLCLK) (void)s.OtvorAdresu("http://127.0.0.1:8088/");
        if (l == WM_RBUTTONUP) {
          z_.Pridaj("ponuka");
          s.ZobrazPonuku({{1, "Otvoriť", false, false}, {0, "", false, true}, {4, "Autoštart", true, false}});
          z_.Pridaj("ponuka skoncila");
        }
        return 0;
      case WM_CLOSE:
        s.ZmazIkonu();
        std::ofstream("C:\\brevlin-lista-zastavene") << "zastavene\r\n";
        z_.Pridaj("koniec");
        s.UkonciSlucku();
        return 0;
    }
    return s.Predvolena(sprava, w, l);
  }

private:
  Zaznam& z_;
};

TEST(TrayWindow, AnswersPostedCommandsAndClicksUntilQuit) {
  Zaznam z;
  NastavSpustacListy([&](const std::string& program, const std::string& riadok) -> Hotovo {
    z.Pridaj(program.substr(program.find_last_of('\\') + 1) + " " + riadok.substr(riadok.find("\" ") + 2));
    return {};
  });
  (void)ZaznamSpustaniaSystemu().Zmaz();
  DeleteFileW(L"C:\\brevlin-lista-zastavene");
  TestovaProcedura p(z);
  Hotovo vysledok = Zlyhanie("nespustena");
  // The picture is asked for once the window exists: from then on messages
  // posted to it wait in its queue for the loop.
  HANDLE vytvorene = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int sirka = 0;
  auto obrazok = [&](int s) {
    sirka = s;
    SetEvent(vytvorene);
    return std::string_view();
  };
  std::thread t([&] { vysledok = SpustiListu(p, u"Brevlin - http://127.0.0.1:8088/", obrazok); });
  ASSERT_EQ(WaitForSingleObject(vytvorene, 60000), WAIT_OBJECT_0);
  CloseHandle(vytvorene);
  EXPECT_GT(sirka, 0) << "the system's small-icon width";
  HWND okno = FindWindowW(L"BrevlinLista", L"BrevlinLista");
  ASSERT_NE(okno, nullptr);
  PostMessageW(okno, kOverIkonu, 0, 0);
  for (WPARAM id : {1, 2, 3, 4}) PostMessageW(okno, WM_COMMAND, id, 0);
  for (LPARAM klik : {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MBUTTONUP}) PostMessageW(okno, WM_USER + 1, 1, klik);
  PostMessageW(okno, WM_USER + 1, 1, WM_RBUTTONUP);
  PostMessageW(okno, kZavriPonuku, 0, 0);
  PostMessageW(okno, WM_COMMAND, 9, 0);
  t.join();
  NastavSpustacListy(nullptr);

  ASSERT_TRUE(vysledok.has_value()) << vysledok.error().text();
  const std::vector<std::string> ocakavane = {
      "ikona je",
      "rundll32.exe url.dll,FileProtocolHandler \"http://127.0.0.1:8088/\"",
      "rundll32.exe url.dll,FileProtocolHandler \"http://127.0.0.1:8088//setup\"",
      "explorer.exe \"C:\\data\\logy\"",
      "rundll32.exe url.dll,FileProtocolHandler \"http://127.0.0.1:8088/\"",
      "rundll32.exe url.dll,FileProtocolHandler \"http://127.0.0.1:8088/\"",
      "ponuka",
      "zavri ponuku",
      "ponuka skoncila",
      "koniec",
  };
  EXPECT_EQ(z.udalosti, ocakavane);
  EXPECT_EQ(*ZaznamSpustaniaSystemu().Citaj(), "\"C:\\B\\brevlin.exe\" -workdir \"C:\\B\"");
  EXPECT_NE(GetFileAttributesW(L"C:\\brevlin-lista-zastavene"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(FindWindowW(L"BrevlinLista", L"BrevlinLista"), nullptr) << "the window goes with the loop";
  (void)ZaznamSpustaniaSystemu().Zmaz();
}

}  // namespace
}  // namespace brevlin::platforma
