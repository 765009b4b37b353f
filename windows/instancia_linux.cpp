#include "windows/instancia.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/cesty.h"
#include "base/retazce.h"
#include "windows/platforma.h"

namespace brevlin::platforma {

namespace {

std::string Env(const char* meno) {
  const char* v = std::getenv(meno);
  return v ? std::string(v) : std::string();
}

// The first 8 bytes of the SHA-1 digest in lower-case hex.
std::string Odtlacok16(std::string_view s) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(s.data(), s.size(), d, &n, EVP_sha1(), nullptr) != 1 || n < 8) return std::string(16, '0');
  std::string o;
  for (int i = 0; i < 8; ++i) o += fmt::format("{:02x}", d[i]);
  return o;
}

// A folder that only this user can change: a real folder (not a link), ours,
// writable by nobody else.
[[nodiscard]] Hotovo OverSukromny(const std::string& cesta) {
  struct stat st {};
  if (::lstat(cesta.c_str(), &st) != 0) return tl::unexpected(ChybaSystemu(errno, "lstat", cesta));
  if (!S_ISDIR(st.st_mode)) return tl::unexpected(Chyba("priecinok " + cesta + " nie je priecinok"));
  if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    return tl::unexpected(Chyba("priecinok " + cesta + " nie je sukromny priecinok tohto pouzivatela"));
  }
  return {};
}

[[nodiscard]] Hotovo VytvorSukromny(const std::string& cesta) {
  if (::mkdir(cesta.c_str(), 0700) != 0 && errno != EEXIST) {
    return tl::unexpected(ChybaSystemu(errno, "mkdir", cesta));
  }
  return OverSukromny(cesta);
}

[[nodiscard]] Vysledok<std::string> PriecinokZamkov() {
  std::string beh = Env("XDG_RUNTIME_DIR");
  if (!beh.empty() && beh[0] == '/') {
    struct stat st {};
    // The runtime folder counts only when it is what the login manager makes:
    // ours and closed to everyone else.
    if (::lstat(beh.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
      std::string p = beh + "/Brevlin";
      if (auto r = VytvorSukromny(p); !r) return tl::unexpected(r.error());
      return p;
    }
  }
  std::string cache = Env("XDG_CACHE_HOME");
  if (cache.empty() || cache[0] != '/') {
    std::string h = Env("HOME");
    if (h.empty() || h[0] != '/')
      return tl::unexpected(Chyba("pouzivatel nema domovsky priecinok (HOME nie je nastavene)"));
    cache = h + "/.cache";
  }
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return tl::unexpected(ChybaSystemu(errno, "mkdir", cache));
  std::string p = cache + "/Brevlin";
  if (auto r = VytvorSukromny(p); !r) return tl::unexpected(r.error());
  return p;
}

// The claimed lock, kept open until the process ends.
int drzitelInstancie = -1;
std::mutex drzitelMu;

}  // namespace

std::string MenoInstancie(std::string_view cestaKonfiguracie) {
  // Linux file names are case-sensitive: /srv/A and /srv/a are two
  // installations, so the path is hashed as written.
  return "Brevlin-" + Odtlacok16(AbsolutnaCesta(cestaKonfiguracie));
}

[[nodiscard]] Vysledok<std::string> CestaZamkuInstancie(std::string_view cestaKonfiguracie) {
  auto p = PriecinokZamkov();
  if (!p) return tl::unexpected(p.error());
  return *p + "/" + MenoInstancie(cestaKonfiguracie) + ".lock";
}

Vysledok<bool> ZaberInstanciu(std::string_view cestaKonfiguracie) {
  auto cesta = CestaZamkuInstancie(cestaKonfiguracie);
  if (!cesta) return tl::unexpected(cesta.error());
  int fd = ::open(cesta->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "open", *cesta));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return false;
    return Zlyhanie(ChybaSystemu(e, "flock", *cesta));
  }
  // The holder's process id, for whoever looks at the file.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    ssize_t w = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)w;
  }
  std::lock_guard<std::mutex> g(drzitelMu);
  if (drzitelInstancie < 0) drzitelInstancie = fd;
  // A second claim of another configuration in the same process keeps its
  // lock open too: it stays claimed until the process ends.
  return true;
}

std::string ZnamkaInstancie(std::string_view datovyPriecinok) {
  return "brevlin-" + Odtlacok16(AbsolutnaCesta(datovyPriecinok));
}

namespace {

struct Zber {
  std::string znacka;
  std::string verzia;
};

bool MenoJe(std::string_view riadok, std::string_view meno) {
  if (riadok.size() <= meno.size() || riadok[meno.size()] != ':') return false;
  return RovnakeBezVelkosti(riadok.substr(0, meno.size()), meno);
}

std::size_t NaHlavicku(char* data, std::size_t velkost, std::size_t pocet, void* u) {
  auto* z = static_cast<Zber*>(u);
  std::string_view r(data, velkost * pocet);
  // A new status line (after "100 Continue") starts the headers anew.
  if (r.size() >= 5 && r.substr(0, 5) == "HTTP/") {
    *z = Zber{};
  } else if (MenoJe(r, "X-Brevlin")) {
    z->znacka = std::string(Orez(r.substr(10)));
  } else if (MenoJe(r, "X-Brevlin-Verzia")) {
    z->verzia = std::string(Orez(r.substr(17)));
  }
  return velkost * pocet;
}

// The body is not wanted: the transfer stops at its first byte.
std::size_t NaTelo(char*, std::size_t, std::size_t, void*) { return 0; }

}  // namespace

OdpovedSondy OdpovedaBrevlinVerzia(const std::string& url, std::string_view znamka, std::chrono::milliseconds limit) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  OdpovedSondy o;
  CURL* c = curl_easy_init();
  if (c == nullptr) return o;
  Zber z;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  const long ms = limit.count();  // curl reads a long
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, NaHlavicku);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &z);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, NaTelo);
  curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  if (status <= 0) return o;
  o.bezi = true;
  o.nasa = !znamka.empty() && z.znacka == znamka;
  o.verzia = z.verzia;
  return o;
}

[[nodiscard]] Hotovo PrejdiDoPriecinkaProgramu() {
  std::string p = CestaProgramu();
  if (p.empty()) return tl::unexpected(Chyba("cestu k programu sa nepodarilo zistit"));
  std::string priecinok = p.substr(0, p.rfind('/'));
  if (priecinok.empty()) priecinok = "/";
  if (::chdir(priecinok.c_str()) != 0) return tl::unexpected(ChybaSystemu(errno, "chdir", priecinok));
  return {};
}

}  // namespace brevlin::platforma
