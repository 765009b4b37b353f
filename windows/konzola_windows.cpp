// The console on Windows: a console that belongs to this process alone (a
// double click on the program) is hidden and released; one shared with a
// command prompt stays. Fatal errors without a console go to a message box.
#include "windows/konzola.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "windows/pomocky_windows.h"

namespace brevlin::platforma {

namespace {

// A console window with this process as the only one attached to it.
bool SamostatnaKonzola() {
  if (GetConsoleWindow() == nullptr) return false;
  DWORD zoznam[4];
  return GetConsoleProcessList(zoznam, 4) == 1;
}

// How many bytes at the end of `s` begin a UTF-8 character that is not
// complete yet (they wait for the rest).
std::size_t NedokoncenyZnak(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    unsigned char c = static_cast<unsigned char>(s[s.size() - n]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t dlzka = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return dlzka > n ? n : 0;
  }
  return 0;
}

// A stream buffer that hands its text to ZapisVystup at every flush, holding
// back a character cut in two by the buffer's end.
class VystupKonzoly : public std::streambuf {
public:
  explicit VystupKonzoly(bool chybovy) : chybovy_(chybovy) {}

protected:
  int_type overflow(int_type c) override {
    std::lock_guard<std::mutex> g(mu_);
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    text_ += static_cast<char>(c);
    if (text_.size() >= 4096) Posli();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> g(mu_);
    text_.append(s, static_cast<std::size_t>(n));
    if (text_.size() >= 4096) Posli();
    return n;
  }
  int sync() override {
    std::lock_guard<std::mutex> g(mu_);
    return Posli() ? 0 : -1;
  }

private:
  bool Posli() {
    std::size_t zvysok = NedokoncenyZnak(text_);
    bool ok = ZapisVystup(chybovy_, std::string_view(text_).substr(0, text_.size() - zvysok));
    text_.erase(0, text_.size() - zvysok);
    return ok;
  }

  bool chybovy_;
  std::mutex mu_;
  std::string text_;
};

}  // namespace

bool ZapisVystup(bool chybovy, std::string_view text) {
  std::FILE* f = chybovy ? stderr : stdout;
  HANDLE h = GetStdHandle(chybovy ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD rezim = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &rezim)) {
    // A file or a pipe gets the bytes; the C runtime's buffer goes out at once.
    return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
  }
  std::fflush(f);  // what the C runtime still holds comes first
  if (text.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  for (std::size_t i = 0; i < w.size();) {
    DWORD napisane = 0;
    DWORD kus = static_cast<DWORD>(std::min<std::size_t>(w.size() - i, 8192));
    if (!WriteConsoleW(h, w.data() + i, kus, &napisane, nullptr) || napisane == 0) return false;
    i += napisane;
  }
  return true;
}

void PresmerujPrudy() {
  // Live until the process ends: the streams are flushed at its very end.
  static auto* vystup = new VystupKonzoly(false);
  static auto* chyby = new VystupKonzoly(true);
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(vystup);
  std::cerr.rdbuf(chyby);
}

bool SkryKonzolu() {
  if (!SamostatnaKonzola()) return false;
  ShowWindow(GetConsoleWindow(), SW_HIDE);
  return FreeConsole() != 0;
}

bool MaKonzolu() { return GetConsoleWindow() != nullptr; }

const bool kChybaVOkne = true;

void ZobrazChybu(const std::string& titulok, const std::string& text) {
  if (titulok.find('\0') != std::string::npos || text.find('\0') != std::string::npos) return;
  MessageBoxW(nullptr, Siroky(text).c_str(), Siroky(titulok).c_str(),
              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL | MB_TOPMOST);
}

}  // namespace brevlin::platforma
