#pragma once
// Files and folders as the system keeps them, by UTF-8 paths (on Windows
// opened through the wide API, so that any letter of a folder's name
// works). Errors carry the errno that the condition has on POSIX (ENOENT,
// EEXIST, EACCES …) on both systems, so callers test one set of codes, and
// the system's own wording.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/chyba.h"

namespace brevlin {

enum class DruhPolozky { Subor, Priecinok, Odkaz, Ina };
struct StavPolozky {
  DruhPolozky druh = DruhPolozky::Ina;
  std::uint64_t velkost = 0;
  // The permission bits (POSIX); on Windows, which keeps access lists
  // instead, 0644 for a file and 0755 for a folder (0444 read-only).
  unsigned mod = 0;
};
// What is at `cesta`; with `nasledovatOdkazy` false a symbolic link is
// itself described. A missing path gives an error with ENOENT.
[[nodiscard]] Vysledok<StavPolozky> StavCesty(const std::string& cesta, bool nasledovatOdkazy = true);
bool Existuje(const std::string& cesta);

// Which file a path or an open file is. Two identities are one file when
// TenIstySubor says so, whatever names it has; `mien` is how many names the
// file has, 0 once it was deleted while open. The size and the modification
// time tell a file still being written from one that has settled.
struct TotoznostSuboru {
  std::uint64_t zvazok = 0;  // st_dev; on Windows the volume's serial number
  std::uint64_t cislo = 0;   // st_ino; on Windows the file index
  std::uint64_t mien = 0;    // st_nlink; 0 on Windows for a delete pending
  std::uint64_t velkost = 0;
  std::int64_t zmenenyNs = 0;  // the last modification, nanoseconds of the system's own epoch
  bool TenIstySubor(const TotoznostSuboru& o) const { return zvazok == o.zvazok && cislo == o.cislo; }
};
// What the path names now (links followed). A missing path gives ENOENT.
[[nodiscard]] Vysledok<TotoznostSuboru> TotoznostCesty(const std::string& cesta);

// The names in a folder, without "." and "..", in no order.
[[nodiscard]] Vysledok<std::vector<std::string>> MenaVPriecinku(const std::string& cesta);

// One open file, closed when it goes out of scope. A writer closes it with
// Zatvor() to learn whether the data reached the file.
class OtvorenySubor {
public:
  enum class Rezim {
    Citanie,      // an existing file, for reading
    NovyVylucne,  // a new file, for writing; an error (EEXIST) when one is there
    Pripojenie,   // for appending, created when missing
  };
  // Mode bits for a created file. Owner-only modes (no bit for the group or
  // others) give on Windows an access list for the user alone.
  [[nodiscard]] static Vysledok<OtvorenySubor> Otvor(const std::string& cesta, Rezim r, unsigned mod = 0644);

  OtvorenySubor() = default;
  OtvorenySubor(OtvorenySubor&& o) noexcept;
  OtvorenySubor& operator=(OtvorenySubor&& o) noexcept;
  OtvorenySubor(const OtvorenySubor&) = delete;
  OtvorenySubor& operator=(const OtvorenySubor&) = delete;
  ~OtvorenySubor();

  bool Platny() const { return h_ != kZiadny; }
  // Up to n bytes; 0 at the end of the file.
  [[nodiscard]] Vysledok<std::size_t> Citaj(char* buf, std::size_t n);
  [[nodiscard]] Hotovo ZapisVsetko(std::string_view data);
  // The written bytes reach the disk.
  [[nodiscard]] Hotovo Synchronizuj();
  // The mode of the open file, whatever the process's umask let it start with.
  [[nodiscard]] Hotovo NastavMod(unsigned mod);
  // Which file this is (fstat; GetFileInformationByHandle), for telling
  // whether its path still names it.
  [[nodiscard]] Vysledok<TotoznostSuboru> Totoznost() const;
  // The path it was opened by.
  const std::string& Cesta() const { return cesta_; }
  [[nodiscard]] Hotovo Zatvor();

private:
  static constexpr std::intptr_t kZiadny = -1;
  std::intptr_t h_ = kZiadny;  // a descriptor, or a Windows HANDLE
  std::string cesta_;
};

// The mode of a file or folder by its path: on Windows an owner-only mode
// is the access list for the user alone, any other mode changes nothing.
[[nodiscard]] Hotovo NastavModCesty(const std::string& cesta, unsigned mod);

// The whole file; the error keeps ENOENT for a missing file.
[[nodiscard]] Vysledok<std::string> CitajCelySubor(const std::string& cesta);

// Moves `z` over `na`, replacing a file there in one step (rename(2);
// MoveFileExW with REPLACE_EXISTING and WRITE_THROUGH).
[[nodiscard]] Hotovo NahradSubor(const std::string& z, const std::string& na);
// Moves `z` to `na` only when nothing is at `na` (EEXIST otherwise, `z`
// left where it was), in one step: of two processes that publish a file at
// the same name, one wins and the other learns of it.
[[nodiscard]] Hotovo PresunBezNahradenia(const std::string& z, const std::string& na);
// Deleting a missing file fails with ENOENT.
[[nodiscard]] Hotovo ZmazSubor(const std::string& cesta);
// One folder; its parent must exist. EEXIST when something is there.
[[nodiscard]] Hotovo VytvorJedenPriecinok(const std::string& cesta, unsigned mod = 0755);
// The folder's entries (a rename in it) reach the disk; Windows keeps a
// write-through move by itself.
void SynchronizujPriecinok(const std::string& cesta);
// The absolute path with every symbolic link resolved; the error of a
// missing path keeps ENOENT.
[[nodiscard]] Vysledok<std::string> SkutocnaCesta(const std::string& cesta);

// The working folder; empty when it cannot be read.
std::string PracovnyPriecinok();
[[nodiscard]] Hotovo ZmenPracovnyPriecinok(const std::string& cesta);

}  // namespace brevlin
