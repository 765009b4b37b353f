#include "windows/instancia.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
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

// The first 8 bytes of the SHA-1 digest in lower-case hex.
std::string Odtlacok16(std::string_view s) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(s.data(), s.size(), d, &n, EVP_sha1(), nullptr) != 1 || n < 8) return std::string(16, '0');
  std::string o;
  for (int i = 0; i < 8; ++i) o += fmt::format("{:02x}", d[i]);
  return o;
}

// The claimed lock, kept open until the process ends.
int drzitelInstancie = -1;
std::mutex drzitelMu;

// An abstract Unix socket name: "@" stands for the leading zero byte that
// keeps it out of the file system.
sockaddr_un AdresaZamku(const std::string& meno, socklen_t& dlzka) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::size_t n = std::min(meno.size() - 1, sizeof a.sun_path - 1);
  a.sun_path[0] = '\0';
  std::memcpy(a.sun_path + 1, meno.data() + 1, n);
  dlzka = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

}  // namespace

std::string MenoInstancie(std::string_view cestaKonfiguracie) {
  // Linux file names are case-sensitive: /srv/A and /srv/a are two
  // installations, so the path is hashed as written.
  return "Brevlin-" + Odtlacok16(AbsolutnaCesta(cestaKonfiguracie));
}

// The lock is a name, not a file: an abstract socket of this user and this
// configuration. Every copy of the user finds the same name whatever its
// environment says (a cron job has no runtime folder, a session may point
// its cache elsewhere), and the kernel frees it when the holder ends.
[[nodiscard]] Vysledok<std::string> CestaZamkuInstancie(std::string_view cestaKonfiguracie) {
  return fmt::format("@Brevlin-{}-{}", static_cast<unsigned long>(::geteuid()),
                     MenoInstancie(cestaKonfiguracie).substr(8));
}

Vysledok<bool> ZaberInstanciu(std::string_view cestaKonfiguracie) {
  auto meno = CestaZamkuInstancie(cestaKonfiguracie);
  if (!meno) return tl::unexpected(meno.error());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Zlyhanie(ChybaSystemu(errno, "socket", *meno));
  socklen_t dlzka = 0;
  sockaddr_un a = AdresaZamku(*meno, dlzka);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), dlzka) != 0) {
    int e = errno;
    ::close(fd);
    if (e == EADDRINUSE) return false;
    return Zlyhanie(ChybaSystemu(e, "bind", *meno));
  }
  std::lock_guard<std::mutex> g(drzitelMu);
  if (drzitelInstancie < 0) drzitelInstancie = fd;
  // A second claim of another configuration in the same process keeps its
  // lock open too: it stays claimed until the process ends.
  return true;
}

std::string ZnamkaInstancie(std::string_view datovyPriecinok) {
  return "brevlin-" + Odtlacok16(SolZnamkyAleboNahradna(datovyPriecinok) + "\n" + AbsolutnaCesta(datovyPriecinok));
}

namespace {

struct Zber {
  std::string znacka;
  std::string verzia;
  std::string zostavenie;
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
  } else if (MenoJe(r, "X-Brevlin-Zostavenie")) {
    z->zostavenie = std::string(Orez(r.substr(21)));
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
  o.zostavenie = z.zostavenie;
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
