#pragma once
// The process-wide logger and the daily log file.
//
// Every task logs through Loguj(); each line gets the local date and time in
// front and reaches the current writer in one piece. Until start-up points the
// logger at the day's file, lines go to standard error.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/cas.h"
#include "base/chyba.h"
#include "base/subory.h"

namespace brevlin {

class ZapisovacLogu {
public:
  virtual ~ZapisovacLogu() = default;
  [[nodiscard]] virtual Hotovo Zapis(std::string_view riadok) = 0;
  // Makes sure the lines still reach a file its path names; nothing for a
  // writer without a file.
  virtual void OverCiel() {}
};

// Standard error, the console.
class ZapisovacStderr : public ZapisovacLogu {
public:
  [[nodiscard]] Hotovo Zapis(std::string_view riadok) override;
};

// One file per local calendar day, "brevlin-YYYY-MM-DD.log", switched at the
// first line after midnight; files older than `dni` days are deleted. A day's
// file whose path no longer names it (its folder deleted or replaced) is let
// go at OverCiel and opened again at the next line; the folder is made again
// when its parent is there (never the data folder itself, which a restore
// from a backup is to bring back whole). A line no writer took goes to
// standard error.
class RotujuciLog : public ZapisovacLogu {
public:
  using Hodiny = std::function<Cas()>;
  [[nodiscard]] static Vysledok<std::shared_ptr<RotujuciLog>> Novy(const std::string& priecinok, int dni,
                                                                   Hodiny hodiny = {});
  ~RotujuciLog() override;

  [[nodiscard]] Hotovo Zapis(std::string_view riadok) override;
  void OverCiel() override;
  [[nodiscard]] Hotovo Close();

private:
  RotujuciLog() = default;
  [[nodiscard]] Hotovo OtvorDen(const std::string& den);
  // OtvorDen, making the log folder again when only it is missing.
  [[nodiscard]] Hotovo OtvorDenZnova(const std::string& den);
  void ZmazStare();

  std::mutex mu_;
  std::string priecinok_;
  int dni_ = 30;
  std::string den_;
  OtvorenySubor subor_;
  Hodiny hodiny_;
};

// Where the lines go, and how that is closed at the end.
struct CielLogu {
  std::shared_ptr<ZapisovacLogu> zapisovac;
  std::function<void()> zatvor;
};
// What start-up points the logger at: the day's file, first passing every
// line to the console when `naKonzolu`. On failure: standard error, which
// needs no closing, and the error "log sa nedá zapisovať do <folder>: <cause>".
Ciastocne<CielLogu> VystupLogu(const std::string& priecinok, int dni, bool naKonzolu);

namespace logovanie {
void NastavZapisovac(std::shared_ptr<ZapisovacLogu> z);  // null: back to standard error
std::shared_ptr<ZapisovacLogu> Zapisovac();              // the current one
void NastavHodiny(std::function<Cas()> h);               // tests fix the clock; null: real time
void Riadok(std::string_view text);
// The current writer's OverCiel.
void OverCiel();
}  // namespace logovanie

template <class... A> void Loguj(fmt::format_string<A...> f, A&&... a) {
  logovanie::Riadok(fmt::format(f, std::forward<A>(a)...));
}

}  // namespace brevlin
