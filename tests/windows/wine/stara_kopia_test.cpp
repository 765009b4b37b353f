// The holder of the web port from netstat's and tasklist's answers (given by
// the stand-ins), and the stop of an old copy that holds it.
#include <windows.h>

#include <fstream>

#include <gtest/gtest.h>

#include "windows/porty.h"
#include "windows/procesy.h"
#include "windows/wine/pomocnik.h"

namespace brevlin::platforma {
namespace {

void ZapisOdpoved(const std::string& program, const std::string& text) {
  CreateDirectoryW(L"C:\\brevlin-vypisy", nullptr);
  std::ofstream(("C:\\brevlin-vypisy\\" + program + ".txt").c_str(), std::ios::binary) << text;
}

struct Proces {
  int pid = 0;
  HANDLE h = nullptr;
  explicit Proces(const std::string& program) {
    auto p = SpustiOddelene(program, {}, "C:\\");
    EXPECT_TRUE(p.has_value()) << p.error().text();
    pid = p.value_or(0);
    h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                    static_cast<DWORD>(pid));
    EXPECT_NE(h, nullptr);
  }
  ~Proces() {
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 60000);
    CloseHandle(h);
    EXPECT_TRUE(PotomokSkoncil(pid));
  }
  bool Bezi() const { return WaitForSingleObject(h, 0) == WAIT_TIMEOUT; }
};

TEST(OldCopy, IsEndedOnlyWhenItIsTheProgramAndStillHoldsThePort) {
  CreateDirectoryW(L"C:\\brevlin-stara", nullptr);
  ASSERT_TRUE(CopyFileA(testy::Pomocnik("cakaj").c_str(), "C:\\brevlin-stara\\brevlin.exe", FALSE));
  Proces stara("C:\\brevlin-stara\\brevlin.exe");
  Proces ina(testy::Pomocnik("cakaj"));
  const std::string s = std::to_string(stara.pid), i = std::to_string(ina.pid);
  ZapisOdpoved("netstat",
               "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        State"
               "           PID\r\n  TCP    0.0.0.0:18088          0.0.0.0:0              LISTENING       " +
                   s + "\r\n  TCP    0.0.0.0:18089          0.0.0.0:0              LISTENING       " + i + "\r\n");
  ZapisOdpoved("tasklist", "\"brevlin.exe\",\"" + s + "\",\"Console\",\"1\",\"10,024 K\"\r\n");

  auto d = pidDrzitelaPortu("18088");
  EXPECT_EQ(d.pid, s);
  EXPECT_EQ(d.meno, "brevlin.exe");
  EXPECT_EQ(drzitelPortu("18088"), "brevlin.exe (proces " + s + ")");
  EXPECT_TRUE(beziProces(s));

  struct Pripad {
    std::string pid, port;
    std::string chyba;  // empty: ended
  };
  const Pripad pripady[] = {
      {i, "18089", "je cakaj.exe, nie brevlin.exe"},  // another program is never ended
      {s, "18089", "uz nedrzi port 18089"},           // no longer the holder
      {"abc", "18088", "proces abc neexistuje"},
      {s, "18088", ""},
  };
  for (const auto& p : pripady) {
    auto r = UkonciStaruKopiu(p.pid, p.port);
    if (p.chyba.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value()) << p.pid;
      EXPECT_NE(r.error().text().find(p.chyba), std::string::npos) << r.error().text();
    }
  }
  EXPECT_FALSE(stara.Bezi());
  EXPECT_TRUE(ina.Bezi());
  DWORD kod = 0;
  GetExitCodeProcess(stara.h, &kod);
  EXPECT_EQ(kod, 1u);
}

}  // namespace
}  // namespace brevlin::platforma
