#pragma once
// The web password: its stored form "pbkdf2-sha256:<iterations>:<salt>:<key>"
// (salt and key in standard base64 without padding), the check of a password
// sent by a browser, and the check of the whole login (name and password).
// Every comparison takes the same time whatever the first differing byte.

#include <string>
#include <string_view>

#include "base/chyba.h"

namespace brevlin {

inline constexpr std::string_view kPredponaHashu = "pbkdf2-sha256:";
inline constexpr int pbkdfIteracie = 210000;

// Hashes a readable password with 16 random bytes of salt into a 32-byte
// key. `iteracie` is there for tests, which cannot afford the full count.
[[nodiscard]] Vysledok<std::string> ZahashujHeslo(std::string_view heslo, int iteracie = pbkdfIteracie);

// True when the stored value is in the hashed form (exact, case-sensitive prefix).
bool JeHash(std::string_view v);

// Checks a password sent by a browser against the stored value: a hash by
// deriving the key again, any other non-empty text byte for byte. An empty
// stored value, and a hash that cannot be read, match nothing.
bool OverHeslo(std::string_view ulozene, std::string_view zadane);

// The web login: the configured name ("admin" when empty) and password
// against what the browser sent. The password is checked also when the name
// is wrong, so that the time taken does not tell which of the two was.
bool OverPrihlasenie(std::string_view nastaveneMeno, std::string_view nastaveneHeslo, std::string_view meno,
                     std::string_view heslo);

// Equal length and equal bytes, every byte looked at.
bool RovnakeVKonstantnomCase(std::string_view a, std::string_view b);

}  // namespace brevlin
