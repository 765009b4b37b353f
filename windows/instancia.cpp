// The parts of the instance identity that are the same on every platform.
#include "windows/instancia.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include <fmt/format.h>

#include "base/adresa.h"
#include "base/cesty.h"
#include "base/retazce.h"
#include "base/subory.h"
#include "windows/platforma.h"

namespace brevlin::platforma {

namespace {

constexpr std::size_t kBajtovSoli = 16;

bool JeSol(std::string_view s) {
  if (s.size() != 2 * kBajtovSoli) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Vysledok<std::string> NahodneHex(std::size_t bajtov) {
  std::string b(bajtov, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(b.size())) != 1) {
    return Zlyhanie("generator nahodnych cisel zlyhal");
  }
  static const char hex[] = "0123456789abcdef";
  std::string o;
  for (unsigned char c : b) {
    o += hex[c >> 4];
    o += hex[c & 15];
  }
  return o;
}

// The salt in a file of its own, owner-only, beside its final name.
Vysledok<std::string> ZapisNovuSol(const std::string& priecinok, const std::string& sol) {
  auto cast = NahodneHex(8);
  if (!cast) return tl::unexpected(cast.error());
  std::string docasny = SpojCesty(priecinok, std::string(kSuborSoliZnamky) + "." + *cast + ".tmp");
  auto f = OtvorenySubor::Otvor(docasny, OtvorenySubor::Rezim::NovyVylucne, 0600);
  if (!f) return tl::unexpected(f.error());
  auto r = f->NastavMod(0600);
  if (r) r = f->ZapisVsetko(sol);
  if (r) r = f->Synchronizuj();
  if (auto z = f->Zatvor(); r && !z) r = z;
  if (!r) {
    (void)ZmazSubor(docasny);
    return tl::unexpected(r.error());
  }
  return docasny;
}

}  // namespace

Vysledok<std::string> SolZnamky(std::string_view datovyPriecinok) {
  const std::string priecinok(datovyPriecinok);
  const std::string cesta = SpojCesty(priecinok, kSuborSoliZnamky);
  auto citane = CitajCelySubor(cesta);
  if (citane && JeSol(Orez(*citane))) return std::string(Orez(*citane));
  if (!citane && !citane.error().Je(ENOENT)) return tl::unexpected(citane.error());
  if (!Existuje(priecinok)) {
    if (auto r = VytvorJedenPriecinok(priecinok, 0700); !r && !r.error().Je(EEXIST)) return tl::unexpected(r.error());
    (void)NastavModCesty(priecinok, 0700);
  }
  auto sol = NahodneHex(kBajtovSoli);
  if (!sol) return sol;
  auto docasny = ZapisNovuSol(priecinok, *sol);
  if (!docasny) return tl::unexpected(docasny.error());
  // A file that holds no salt (cut short) is replaced; a missing one is
  // published only if no other process has published its own meanwhile.
  auto r = citane ? NahradSubor(*docasny, cesta) : PresunBezNahradenia(*docasny, cesta);
  if (r) {
    SynchronizujPriecinok(priecinok);
    return sol;
  }
  (void)ZmazSubor(*docasny);
  if (!r.error().Je(EEXIST)) return tl::unexpected(r.error());
  auto ina = CitajCelySubor(cesta);
  if (!ina) return tl::unexpected(ina.error());
  if (!JeSol(Orez(*ina))) return Zlyhanie("subor {} nema platnu sol znamky", cesta);
  return std::string(Orez(*ina));
}

std::string SolZnamkyAleboNahradna(std::string_view datovyPriecinok) {
  if (auto s = SolZnamky(datovyPriecinok)) return *s;
  static const std::string nahradna = [] {
    if (auto h = NahodneHex(kBajtovSoli)) return *h;
    std::random_device r;
    return fmt::format("{:08x}{:08x}{:08x}{:08x}", r(), r(), r(), r());
  }();
  return nahradna;
}

std::string AdresaKontroly(std::string_view listen, bool https) {
  std::string_view l = Orez(listen);
  std::string host = "127.0.0.1";
  std::string port;
  if (auto hp = RozdelHostPort(l)) {
    if (!hp->host.empty() && hp->host != "0.0.0.0" && hp->host != "::") host = hp->host;
    port = hp->port;
  } else {
    port = PortZAdresy(l);
  }
  if (port.empty()) port = "8088";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(https ? "https" : "http") + "://" + host + ":" + port + "/";
}

std::pair<bool, bool> OdpovedaBrevlin(const std::string& url, std::string_view znamka,
                                      std::chrono::milliseconds limit) {
  auto o = OdpovedaBrevlinVerzia(url, znamka, limit);
  return {o.bezi, o.nasa};
}

const std::string& ZostavenieProgramu() {
  static const std::string z = [] {
    auto t = TotoznostCesty(CestaProgramu());
    if (!t) return std::string();
    return fmt::format("{:x}-{:x}-{:x}-{:x}", t->zvazok, t->cislo, t->velkost,
                       static_cast<std::uint64_t>(t->zmenenyNs));
  }();
  return z;
}

}  // namespace brevlin::platforma
