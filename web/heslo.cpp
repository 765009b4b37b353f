/*
 * Builds and checks PBKDF2-HMAC-SHA256 password hashes with OpenSSL: ZahashujHeslo draws a random
 * salt, derives the key and joins the fields, while OverHeslo passes hashed values to OverHash,
 * which splits and decodes them and derives again with the stored count and salt. Byte comparisons
 * go through CRYPTO_memcmp.
 */
#include "web/heslo.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <limits>

#include "base/base64.h"
#include "base/retazce.h"

namespace brevlin {

namespace {

constexpr std::size_t kDlzkaSoli = 16;
constexpr std::size_t kDlzkaKluca = 32;

std::string Base64BezVyplne(std::string_view d) {
  std::string s = Base64(d);
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

// Standard alphabet, no padding: a "=" anywhere is an error, as is a length
// that no byte string has.
std::optional<std::string> ZBase64BezVyplne(std::string_view t) {
  // Unpadded base64 leaves 2 or 3 characters in a last group, never 1; the padding is put back so
  // ZBase64 gets whole groups, e.g. 22 characters become 24.
  if (t.find('=') != std::string_view::npos || t.size() % 4 == 1) return std::nullopt;
  std::string s(t);
  while (s.size() % 4 != 0) s += '=';
  return ZBase64(s);
}

// The derived length is kluc's size, so the caller sizes the buffer: 32 bytes when hashing, the
// stored key's length when checking.
bool Odvod(std::string_view heslo, std::string_view sol, int iteracie, std::string& kluc) {
  return PKCS5_PBKDF2_HMAC(heslo.data(), static_cast<int>(heslo.size()),
                           reinterpret_cast<const unsigned char*>(sol.data()), static_cast<int>(sol.size()), iteracie,
                           EVP_sha256(), static_cast<int>(kluc.size()),
                           reinterpret_cast<unsigned char*>(kluc.data())) == 1;
}

bool OverHash(std::string_view ulozene, std::string_view zadane) {
  // The prefix is cut without a check, so this is reached only through OverHeslo after JeHash; the
  // rest must split into exactly iterations, salt and key.
  auto polia = Rozdel(ulozene.substr(kPredponaHashu.size()), ':');
  if (polia.size() != 3) return false;
  const std::string& it = polia[0];
  // Digits only, so a sign or a blank is refused before from_chars, which would accept a minus.
  if (!SamCislice(it)) return false;
  int iteracie = 0;
  auto [p, ec] = std::from_chars(it.data(), it.data() + it.size(), iteracie);
  if (ec != std::errc() || p != it.data() + it.size() || iteracie < 1) return false;
  auto sol = ZBase64BezVyplne(polia[1]);
  auto kluc = ZBase64BezVyplne(polia[2]);
  // An empty key would compare zero bytes and so match any password.
  if (!sol || !kluc || kluc->empty()) return false;
  // Odvod casts the key length to int.
  if (kluc->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  std::string odvodeny(kluc->size(), '\0');
  if (!Odvod(zadane, *sol, iteracie, odvodeny)) return false;
  return CRYPTO_memcmp(odvodeny.data(), kluc->data(), kluc->size()) == 0;
}

}  // namespace

bool RovnakeVKonstantnomCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

[[nodiscard]] Vysledok<std::string> ZahashujHeslo(std::string_view heslo, int iteracie) {
  if (iteracie < 1) return Zlyhanie("pocet iteracii hesla musi byt aspon 1");
  std::string sol(kDlzkaSoli, '\0');
  // A failing random source ends hashing with an error instead of using an unfilled salt.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(sol.data()), static_cast<int>(sol.size())) != 1) {
    return Zlyhanie("generator nahodnych cisel zlyhal");
  }
  std::string kluc(kDlzkaKluca, '\0');
  if (!Odvod(heslo, sol, iteracie, kluc)) return Zlyhanie("odvodenie kluca z hesla (PBKDF2) zlyhalo");
  return std::string(kPredponaHashu) + std::to_string(iteracie) + ":" + Base64BezVyplne(sol) + ":" +
         Base64BezVyplne(kluc);
}

bool JeHash(std::string_view v) { return ZacinaNa(v, kPredponaHashu); }

bool OverHeslo(std::string_view ulozene, std::string_view zadane) {
  if (ulozene.empty()) return false;
  // A stored value with the prefix is never compared as plain text, even
  // when its fields cannot be read.
  if (JeHash(ulozene)) return OverHash(ulozene, zadane);
  return RovnakeVKonstantnomCase(ulozene, zadane);
}

bool OverPrihlasenie(std::string_view nastaveneMeno, std::string_view nastaveneHeslo, std::string_view meno,
                     std::string_view heslo) {
  std::string_view ocakavane = nastaveneMeno.empty() ? std::string_view("admin") : nastaveneMeno;
  bool menoSedi = RovnakeVKonstantnomCase(ocakavane, meno);
  // Both checks run before they are combined, so && cannot skip the password check when the name
  // is wrong.
  bool hesloSedi = OverHeslo(nastaveneHeslo, heslo);
  return menoSedi && hesloSedi;
}

}  // namespace brevlin
