#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "windows/platforma.h"

namespace brevlin::platforma {

namespace {

std::string Env(const char* meno) {
  const char* v = std::getenv(meno);
  return v ? std::string(v) : std::string();
}

// The home folder: $HOME, else the user's entry in the system's user list.
std::string DomovskyPriecinok() {
  std::string h = Env("HOME");
  if (!h.empty()) return h;
  long n = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(n > 0 ? static_cast<std::size_t>(n) : 16384, '\0');
  passwd pw{};
  passwd* vysledok = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &vysledok) != 0 || vysledok == nullptr) return {};
  return pw.pw_dir != nullptr ? std::string(pw.pw_dir) : std::string();
}

constexpr std::size_t kDlzkaKluca = 32;
constexpr std::size_t kDlzkaNonce = 12;
constexpr std::size_t kDlzkaTagu = 16;
constexpr unsigned char kVerzia = 1;
constexpr const char* kSuborKluca = "/Brevlin/ochrana-hesiel.kluc";

// The key lies in one place per user, whatever XDG_CONFIG_HOME says: a copy
// started by cron has none set, a desktop session may point it elsewhere,
// and both must read the passwords the other protected.
std::string CestaKluca() {
  std::string h = DomovskyPriecinok();
  if (h.empty()) return {};
  return h + "/.config" + kSuborKluca;
}

// Where older versions made the key: the configuration folder of the
// environment that protected the first password.
std::string CestaKlucaPodlaProstredia() {
  std::string p = PouzivatelskyKonfiguracnyPriecinok();
  if (p.empty()) return {};
  return p + kSuborKluca;
}

[[nodiscard]] Vysledok<std::string> CitajKluc(const std::string& cesta) {
  int fd = ::open(cesta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "open", cesta));
  std::string k(kDlzkaKluca + 1, '\0');
  ssize_t n = ::read(fd, k.data(), k.size());
  int e = errno;
  ::close(fd);
  if (n < 0) return Zlyhanie(ChybaSystemu(e, "read", cesta));
  if (static_cast<std::size_t>(n) != kDlzkaKluca) {
    return Zlyhanie("kluc {} ma chybnu dlzku", cesta);
  }
  k.resize(kDlzkaKluca);
  return k;
}

// Puts the key's bytes in place unless a key is there already: written to a
// private temporary file and linked into place, so two processes that start
// at once agree on one key.
[[nodiscard]] Hotovo ZapisKluc(const std::string& cesta, std::string_view kluc) {
  std::string priecinok = cesta.substr(0, cesta.rfind('/'));
  std::string rodic = priecinok.substr(0, priecinok.rfind('/'));
  ::mkdir(rodic.c_str(), 0700);
  if (::mkdir(priecinok.c_str(), 0700) != 0 && errno != EEXIST) {
    return Zlyhanie(ChybaSystemu(errno, "mkdir", priecinok));
  }
  std::string docasny = priecinok + "/.kluc-XXXXXX";
  int fd = ::mkostemp(docasny.data(), O_CLOEXEC);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "create", priecinok));
  ::fchmod(fd, 0600);
  bool ok = ::write(fd, kluc.data(), kluc.size()) == static_cast<ssize_t>(kluc.size()) && ::fsync(fd) == 0;
  int e = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(docasny.c_str());
    return Zlyhanie(ChybaSystemu(e, "write", docasny));
  }
  int r = ::link(docasny.c_str(), cesta.c_str());
  e = errno;
  ::unlink(docasny.c_str());
  if (r != 0 && e != EEXIST) return Zlyhanie(ChybaSystemu(e, "link", cesta));
  return {};
}

// The user's key, made on first use.
[[nodiscard]] Vysledok<std::string> KlucPouzivatela(bool vytvorit) {
  std::string cesta = CestaKluca();
  if (cesta.empty()) return Zlyhanie("pouzivatel nema domovsky priecinok (HOME nie je nastavene)");
  auto k = CitajKluc(cesta);
  if (k || !k.error().Je(ENOENT)) return k;
  // A key an older version made under XDG_CONFIG_HOME moves to the one place;
  // until it can, it is used where it is.
  if (std::string stara = CestaKlucaPodlaProstredia(); !stara.empty() && stara != cesta) {
    if (auto s = CitajKluc(stara)) {
      (void)ZapisKluc(cesta, *s);
      return CitajKluc(cesta).value_or(*s);
    }
  }
  if (!vytvorit) return k;
  unsigned char novy[kDlzkaKluca];
  if (RAND_bytes(novy, sizeof novy) != 1) return Zlyhanie("generator nahodnych cisel zlyhal");
  if (auto r = ZapisKluc(cesta, std::string_view(reinterpret_cast<const char*>(novy), sizeof novy)); !r) {
    return Zlyhanie(r.error());
  }
  return CitajKluc(cesta);
}

}  // namespace

std::string CestaProgramu() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string SpolocnyPriecinokDat() {
  std::string x = Env("XDG_DATA_HOME");
  if (!x.empty() && x[0] == '/') return x;
  std::string h = DomovskyPriecinok();
  if (h.empty()) return {};
  return h + "/.local/share";
}

std::string PouzivatelskyKonfiguracnyPriecinok() {
  std::string x = Env("XDG_CONFIG_HOME");
  if (!x.empty() && x[0] == '/') return x;
  std::string h = DomovskyPriecinok();
  if (h.empty()) return {};
  return h + "/.config";
}

bool RovnakeCesty(std::string_view a, std::string_view b) { return a == b; }

[[nodiscard]] Vysledok<std::string> ChranData(std::string_view data, std::string_view entropia) {
  auto kluc = KlucPouzivatela(true);
  if (!kluc) return Zlyhanie(kluc.error());
  unsigned char nonce[kDlzkaNonce];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return Zlyhanie("generator nahodnych cisel zlyhal");

  std::string out;
  out.push_back(static_cast<char>(kVerzia));
  out.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
  std::string sifra(data.size(), '\0');
  unsigned char tag[kDlzkaTagu];

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return Zlyhanie("sifrovanie AES-GCM sa nepodarilo pripravit");
  int n = 0;
  unsigned char koniec[32];
  bool ok =
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kDlzkaNonce, nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(kluc->data()), nonce) == 1 &&
      EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(entropia.data()),
                        static_cast<int>(entropia.size())) == 1 &&
      EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(sifra.data()), &n,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, koniec, &n) == 1 && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kDlzkaTagu, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return Zlyhanie("sifrovanie AES-GCM zlyhalo");
  out += sifra;
  out.append(reinterpret_cast<const char*>(tag), sizeof tag);
  return out;
}

[[nodiscard]] Vysledok<std::string> OdkryData(std::string_view blob, std::string_view entropia) {
  if (blob.size() < 1 + kDlzkaNonce + kDlzkaTagu || static_cast<unsigned char>(blob[0]) != kVerzia) {
    return Zlyhanie("data nie su v tvare, ktory tento program chrani");
  }
  auto kluc = KlucPouzivatela(false);
  if (!kluc)
    return Zlyhanie(Chyba::Obal("kluc tohto pouzivatela nie je k dispozicii: " + kluc.error().text(), kluc.error()));
  const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + 1);
  std::string_view sifra = blob.substr(1 + kDlzkaNonce, blob.size() - 1 - kDlzkaNonce - kDlzkaTagu);
  std::string tag(blob.substr(blob.size() - kDlzkaTagu));
  std::string out(sifra.size(), '\0');

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return Zlyhanie("desifrovanie AES-GCM sa nepodarilo pripravit");
  int n = 0;
  unsigned char koniec[32];
  bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kDlzkaNonce, nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(kluc->data()), nonce) == 1 &&
      EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(entropia.data()),
                        static_cast<int>(entropia.size())) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                        reinterpret_cast<const unsigned char*>(sifra.data()), static_cast<int>(sifra.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kDlzkaTagu, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx, koniec, &n) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return Zlyhanie("overenie zasifrovanych dat klucom tohto pouzivatela zlyhalo");
  return out;
}

void UstalCasovePasmo() {
  // The same zone file the library reads without TZ, named once.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

// The C library reads every form of TZ, IANA names too.
std::optional<std::string> IgnorovaneTZ() { return std::nullopt; }

std::vector<std::string> ArgumentyProgramu(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace brevlin::platforma
