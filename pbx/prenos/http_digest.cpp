#include "pbx/prenos/http_digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <map>

#include <fmt/format.h>

#include "base/retazce.h"
#include "pbx/zaznamy.h"

namespace brevlin {

namespace {

std::string Hex(const unsigned char* d, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string v;
  v.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    v += kHex[d[i] >> 4];
    v += kHex[d[i] & 15];
  }
  return v;
}

// The challenge's parameters, names in lower case, quotes around values
// dropped; a later parameter of one name replaces an earlier one.
std::map<std::string, std::string> Parametre(std::string_view vyzva) {
  std::string_view s = Orez(vyzva);
  // The scheme's name is matched without regard to case, as HTTP defines it.
  if (s.size() >= 6 && RovnakeBezVelkosti(s.substr(0, 6), "digest")) s.remove_prefix(6);
  std::map<std::string, std::string> p;
  for (const std::string& kus : rozdelMimoUvodzoviek(Orez(s))) {
    std::string_view k = Orez(kus);
    auto rovna = k.find('=');
    if (rovna == std::string_view::npos) continue;
    std::string_view hodnota = Orez(k.substr(rovna + 1));
    while (!hodnota.empty() && hodnota.front() == '"') hodnota.remove_prefix(1);
    while (!hodnota.empty() && hodnota.back() == '"') hodnota.remove_suffix(1);
    p[MaleAscii(Orez(k.substr(0, rovna)))] = std::string(hodnota);
  }
  return p;
}

}  // namespace

std::string Md5Hex(std::string_view s) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> d{};
  unsigned int n = 0;
  if (EVP_Digest(s.data(), s.size(), d.data(), &n, EVP_md5(), nullptr) != 1) return std::string(32, '0');
  return Hex(d.data(), n);
}

Vysledok<std::string> digestHlavickaS(std::string_view vyzva, std::string_view meno, std::string_view heslo,
                                      std::string_view metoda, std::string_view cesta, std::string_view cnonce) {
  auto p = Parametre(vyzva);
  const std::string& realm = p["realm"];
  const std::string& nonce = p["nonce"];
  if (nonce.empty()) return Zlyhanie("ústredňa poslala neúplnú výzvu na prihlásenie");
  std::string ha1 = Md5Hex(fmt::format("{}:{}:{}", meno, realm, heslo));
  std::string ha2 = Md5Hex(fmt::format("{}:{}", metoda, cesta));
  std::string spolocne =
      fmt::format(R"(Digest username="{}", realm="{}", nonce="{}", uri="{}")", meno, realm, nonce, cesta);
  // A server that sends an opaque value may insist on having it back unchanged.
  auto o = p.find("opaque");
  const std::string opaque = o == p.end() ? "" : fmt::format(R"(, opaque="{}")", o->second);
  auto qop = p.find("qop");
  if (qop == p.end() || qop->second.find("auth") == std::string::npos) {
    std::string odpoved = Md5Hex(fmt::format("{}:{}:{}", ha1, nonce, ha2));
    return fmt::format(R"({}, response="{}"{}, algorithm=MD5)", spolocne, odpoved, opaque);
  }
  std::string odpoved = Md5Hex(fmt::format("{}:{}:00000001:{}:auth:{}", ha1, nonce, cnonce, ha2));
  return fmt::format(R"({}, qop=auth, nc=00000001, cnonce="{}", response="{}"{}, algorithm=MD5)", spolocne, cnonce,
                     odpoved, opaque);
}

Vysledok<std::string> digestHlavicka(std::string_view vyzva, std::string_view meno, std::string_view heslo,
                                     std::string_view metoda, std::string_view cesta) {
  std::array<unsigned char, 8> nahodne{};
  if (RAND_bytes(nahodne.data(), static_cast<int>(nahodne.size())) != 1) {
    return Zlyhanie("náhodné číslo pre prihlásenie sa nepodarilo získať");
  }
  return digestHlavickaS(vyzva, meno, heslo, metoda, cesta, Hex(nahodne.data(), nahodne.size()));
}

std::string CielPoziadavky(std::string_view adresa) {
  if (auto k = adresa.find('#'); k != std::string_view::npos) adresa = adresa.substr(0, k);
  auto schema = adresa.find("://");
  if (schema == std::string_view::npos) return std::string(adresa);  // not an absolute address
  auto lomka = adresa.find_first_of("/?", schema + 3);
  if (lomka == std::string_view::npos) return "";
  return std::string(adresa.substr(lomka));
}

}  // namespace brevlin
