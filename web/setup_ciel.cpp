#include "web/setup_ciel.h"

#include "base/retazce.h"
#include "billing/posta.h"
#include "core/secret.h"
#include "pbx/smdr.h"
#include "pbx/threecx_zaznamy.h"

namespace brevlin {

namespace {
bool RovnakyHost(std::string_view a, std::string_view b) { return RovnakeBezVelkosti(Orez(a), Orez(b)); }

// How safe the way to a PBX's API is: 0 plain HTTP, 1 TLS without the
// certificate check, 2 TLS with it.
int BezpecnostHTTP(bool tls, bool bezOverenia) {
  if (!tls) return 0;
  return bezOverenia ? 1 : 2;
}

int BezpecnostUstredne(std::string_view kind, const Config& c) {
  if (kind == "3cx" || kind == "threecx") {
    return BezpecnostHTTP(!ZacinaNa(MaleAscii(normalizujAdresu3CX(c.ThreeCX.URL)), "http://"), c.ThreeCX.InsecureTLS);
  }
  if (kind == "yeastar") return BezpecnostHTTP(c.Yeastar.UseHTTPS, c.Yeastar.InsecureTLS);
  // Grandstream speaks HTTPS only.
  if (kind == "grandstream" || kind == "ucm") return BezpecnostHTTP(true, c.Grandstream.InsecureTLS);
  return 0;
}

// The same for a mail server: the certificate check counts for more than
// the mode, and TLS from the first byte for more than STARTTLS, which a
// party on the way can strip.
int BezpecnostPosty(const SMTPConfig& s) { return (s.InsecureTLS ? 0 : 2) + (implicitneTLS(s) ? 1 : 0); }
}  // namespace

bool RovnakyCielUstredne(std::string_view kind, const Config& u, const Config& n) {
  if (BezpecnostUstredne(kind, n) < BezpecnostUstredne(kind, u)) return false;
  if (kind == "3cx" || kind == "threecx") {
    return RovnakyHost(normalizujAdresu3CX(u.ThreeCX.URL), normalizujAdresu3CX(n.ThreeCX.URL)) &&
           u.ThreeCX.ClientID == n.ThreeCX.ClientID;
  }
  if (kind == "yeastar") {
    return RovnakyHost(u.Yeastar.Host, n.Yeastar.Host) && u.Yeastar.Port == n.Yeastar.Port &&
           u.Yeastar.ClientID == n.Yeastar.ClientID;
  }
  if (kind == "grandstream" || kind == "ucm") {
    return RovnakyHost(u.Grandstream.Host, n.Grandstream.Host) && u.Grandstream.Port == n.Grandstream.Port &&
           u.Grandstream.User == n.Grandstream.User;
  }
  if (kind == "smdr" || kind == "panasonic" || kind == "alcatel" || kind == "avaya") {
    return RovnakyHost(u.SMDR.Host, n.SMDR.Host) && u.SMDR.Port == n.SMDR.Port && u.SMDR.User == n.SMDR.User;
  }
  return RovnakyHost(u.FreePBX.Host, n.FreePBX.Host) && u.FreePBX.Port == n.FreePBX.Port &&
         u.FreePBX.User == n.FreePBX.User && RovnakyHost(u.FreePBX.Database, n.FreePBX.Database);
}

bool RovnakyCielPosty(const SMTPConfig& u, const SMTPConfig& n) {
  return RovnakyHost(u.Host, n.Host) && port(u) == port(n) && u.User == n.User &&
         BezpecnostPosty(n) >= BezpecnostPosty(u);
}

std::optional<std::string> TajneFormulara(const std::string& zadane, const std::string& ulozene, bool rovnakyCiel) {
  if (!zadane.empty() && !IsEncrypted(zadane)) return zadane;
  if (ulozene.empty()) return std::string();
  if (!rovnakyCiel) return std::nullopt;
  return ulozene;
}

namespace {
// The chosen kind's secret field, for a changeable or a stored configuration.
template <class C> auto PoleTajneho(std::string_view kind, C& c) -> decltype(&c.FreePBX.Password) {
  if (kind == "3cx" || kind == "threecx") return &c.ThreeCX.ClientSecret;
  if (kind == "yeastar") return &c.Yeastar.ClientSecret;
  if (kind == "grandstream" || kind == "ucm") return &c.Grandstream.Password;
  if (JeTypSMDR(kind)) return &c.SMDR.Password;
  if (kind == "3cx-cdr" || kind == "threecx-cdr") return nullptr;
  return &c.FreePBX.Password;
}
}  // namespace

std::string* TajneDruhu(std::string_view kind, Config& c) { return PoleTajneho(kind, c); }

bool TajneUstredne(std::string_view kind, const Config& u, Config& n) {
  std::string* tajne = PoleTajneho(kind, n);
  const std::string* ulozene = PoleTajneho(kind, u);
  if (tajne == nullptr) return true;
  auto t = TajneFormulara(*tajne, *ulozene, RovnakyCielUstredne(kind, u, n));
  if (!t && JeTypSMDR(kind) && !SMDRSaPrihlasuje(n.SMDR)) t = std::string();
  if (!t) return false;
  *tajne = std::move(*t);
  return true;
}

}  // namespace brevlin
