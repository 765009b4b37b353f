#include "core/config.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/adresa.h"
#include "base/cesty.h"
#include "base/retazce.h"
#include "core/cesty.h"
#include "core/citanie_json.h"
#include "core/log.h"
#include "core/secret.h"

namespace brevlin {

namespace {

// Parsed in file order, so that of two spellings of one key the later wins.
using json = nlohmann::ordered_json;
using ojson = nlohmann::ordered_json;

// A section of the file: a struct of its own keys (a string is a value).
template <class T>
concept Sekcia = std::is_class_v<T> && !std::is_same_v<T, std::string>;

enum Znak : unsigned {
  kZiadny = 0,
  kVynechatPrazdne = 1,  // left out when empty, false or 0
};

// Each section lists its keys once, in the order they are written; the same
// list drives reading and writing.
template <class V> void Polia(V& v, SMTPConfig& s) {
  v("host", s.Host);
  v("port", s.Port);
  v("user", s.User);
  v("password", s.Password);
  v("from", s.From);
  v("zabezpecenie", s.Zabezpecenie);
  v("insecure_tls", s.InsecureTLS);
}
template <class V> void Polia(V& v, ZostavyConfig& s) {
  v("zapnute", s.Zapnute);
  v("kedy", s.Kedy);
  v("prijemcovia", s.Prijemcovia);
  v("zostavy", s.Zostavy);
  v("limity_mailom", s.LimityMailom);
}
template <class V> void Polia(V& v, BezpecnostConfig& s) {
  v("vypnute", s.Vypnute);
  v("email", s.Email);
  v("kontakt_servis", s.KontaktServis);
  v("tiesnove_potvrdene", s.TiesnovePotvrdene, kVynechatPrazdne);
  v("tiesnove_ip", s.TiesnoveIP, kVynechatPrazdne);
  v("tiesnove_host", s.TiesnoveHost, kVynechatPrazdne);
}
template <class V> void Polia(V& v, SukromieConfig& s) {
  v("maskovat_cislic", s.MaskovatCislic);
  v("maskovat_vsetkym", s.MaskovatVsetkym);
  v("linky_pomoci", s.LinkyPomoci, kVynechatPrazdne);
}
template <class V> void Polia(V& v, PredajSposob& s) {
  v("sposob", s.Sposob);
  v("percent", s.Percent, kVynechatPrazdne);
  v("za_minutu", s.ZaMinutu, kVynechatPrazdne);
  v("cennik", s.Cennik, kVynechatPrazdne);
  v("minimum", s.Minimum, kVynechatPrazdne);
}
template <class V> void Polia(V& v, PredajConfig& s) {
  v("zapnute", s.Zapnute);
  v("predvolene", s.Predvolene);
  v("skupiny", s.Skupiny, kVynechatPrazdne);
}
template <class V> void Polia(V& v, FreePBXConfig& s) {
  v("host", s.Host);
  v("port", s.Port);
  v("user", s.User);
  v("password", s.Password);
  v("database", s.Database);
}
template <class V> void Polia(V& v, YeastarConfig& s) {
  v("host", s.Host);
  v("port", s.Port);
  v("client_id", s.ClientID);
  v("client_secret", s.ClientSecret);
  v("use_https", s.UseHTTPS);
  v("insecure_tls", s.InsecureTLS);
}
template <class V> void Polia(V& v, GrandstreamConfig& s) {
  v("host", s.Host);
  v("port", s.Port);
  v("user", s.User);
  v("password", s.Password);
  v("insecure_tls", s.InsecureTLS);
}
template <class V> void Polia(V& v, ThreeCXConfig& s) {
  v("url", s.URL);
  v("client_id", s.ClientID);
  v("client_secret", s.ClientSecret);
  v("insecure_tls", s.InsecureTLS);
  v("trunk_names", s.TrunkNames, kVynechatPrazdne);
  v("blok_predvolby", s.BlokPredvolby, kVynechatPrazdne);
}
template <class V> void Polia(V& v, ThreeCXCDRConfig& s) {
  v("rezim", s.Rezim);
  v("host", s.Host);
  v("port", s.Port);
  v("povolene_ip", s.PovoleneIP, kVynechatPrazdne);
  v("polia", s.Polia, kVynechatPrazdne);
  v("surovy_log", s.SurovyLog);
  v("log_vsetky_riadky", s.LogVsetkyRiadky, kVynechatPrazdne);
  v("trunk_names", s.TrunkNames, kVynechatPrazdne);
  v("zona", s.Zona, kVynechatPrazdne);
}
template <class V> void Polia(V& v, SMDRConfig& s) {
  v("mode", s.Mode);
  v("host", s.Host);
  v("port", s.Port);
  v("profile", s.Profile);
  v("pattern", s.Pattern);
  v("time_layout", s.TimeLayout);
  v("surovy_log", s.SurovyLog);
  v("log_vsetky_riadky", s.LogVsetkyRiadky, kVynechatPrazdne);
  v("user", s.User, kVynechatPrazdne);
  v("password", s.Password, kVynechatPrazdne);
}
template <class V> void Polia(V& v, TrunkConfig& s) {
  v("operator", s.Operator);
  v("pricelist", s.Pricelist);
  v("monthly_fee", s.MonthlyFee);
  v("free_minutes", s.FreeMinutes);
}
template <class V> void Polia(V& v, Config& c) {
  v("listen", c.Listen);
  v("pbx_type", c.PBXType);
  v("data_dir", c.DataDir);
  v("pricelist", c.Pricelist);
  v("currency", c.Currency);
  v("language", c.Language);
  v("ext_max_len", c.ExtMaxLen);
  v("poll_sec", c.PollSec);
  v("setup_done", c.SetupDone);
  v("import_months", c.ImportMonths);
  v("ext_names", c.ExtNames);
  v("groups", c.Groups);
  v("private_prefix", c.PrivatePrefix);
  v("admin_user", c.AdminUser);
  v("admin_pass", c.AdminPass);
  v("retention_months", c.RetentionMonths);
  v("log_days", c.LogDays);
  v("tls_cert", c.TLSCert);
  v("tls_key", c.TLSKey);
  v("vat_rate", c.VATRate);
  v("prices_with_vat", c.PricesWithVAT);
  v("round_decimals", c.RoundDecimals);
  v("round_each_call", c.RoundEachCall);
  v("billing_start_day", c.BillingStartDay);
  v("smtp", c.SMTP);
  v("zostavy", c.Zostavy);
  v("bezpecnost", c.Bezpecnost);
  v("sukromie", c.Sukromie);
  v("predaj", c.Predaj);
  v("freepbx", c.FreePBX);
  v("yeastar", c.Yeastar);
  v("grandstream", c.Grandstream);
  v("threecx", c.ThreeCX);
  v("threecx_cdr", c.ThreeCXCDR);
  v("smdr", c.SMDR);
  v("trunks", c.Trunks);
}

// ---- reading ----

struct Citac {
  const json* obj = nullptr;
  std::string cesta;  // key path for messages, "smtp.port"
  std::optional<Chyba>* chyba = nullptr;

  void ZlyTyp(const std::string& kluc, const char* ocakavany) {
    if (chyba->has_value()) return;
    std::string k = cesta.empty() ? kluc : cesta + "." + kluc;
    *chyba = Chyba(fmt::format("hodnota kluca {} ma nespravny typ (ocakava sa {})", Citat(k), ocakavany));
  }

  void Nacitaj(const std::string& k, const json& j, std::string& v) {
    if (j.is_null()) return;
    if (!j.is_string()) return ZlyTyp(k, "text");
    v = j.get<std::string>();
  }
  void Nacitaj(const std::string& k, const json& j, int& v) {
    if (j.is_null()) return;
    if (j.is_number_integer() || j.is_number_unsigned()) {
      if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
        return ZlyTyp(k, "cele cislo");
      auto x = j.get<std::int64_t>();
      if (x < INT32_MIN || x > INT32_MAX) return ZlyTyp(k, "cele cislo");
      v = static_cast<int>(x);
      return;
    }
    ZlyTyp(k, "cele cislo");
  }
  void Nacitaj(const std::string& k, const json& j, double& v) {
    if (j.is_null()) return;
    if (!j.is_number()) return ZlyTyp(k, "cislo");
    v = j.get<double>();
  }
  void Nacitaj(const std::string& k, const json& j, bool& v) {
    if (j.is_null()) return;
    if (!j.is_boolean()) return ZlyTyp(k, "true alebo false");
    v = j.get<bool>();
  }
  void Nacitaj(const std::string& k, const json& j, std::vector<std::string>& v) {
    if (j.is_null()) {
      v.clear();
      return;
    }
    if (!j.is_array()) return ZlyTyp(k, "zoznam textov");
    std::vector<std::string> n;
    for (const auto& x : j) {
      if (!x.is_string() && !x.is_null()) return ZlyTyp(k, "zoznam textov");
      n.push_back(x.is_null() ? std::string() : x.get<std::string>());
    }
    v = std::move(n);
  }
  template <class T> void Nacitaj(const std::string& k, const json& j, std::map<std::string, T>& v) {
    if (j.is_null()) {
      v.clear();
      return;
    }
    if (!j.is_object()) return ZlyTyp(k, "objekt");
    std::map<std::string, T> n;
    for (auto it = j.begin(); it != j.end(); ++it) {
      T hodnota{};
      Nacitaj(k + "." + it.key(), it.value(), hodnota);
      n[it.key()] = std::move(hodnota);
    }
    v = std::move(n);
  }
  template <Sekcia T> void Nacitaj(const std::string& k, const json& j, T& v) {
    if (j.is_null()) return;
    if (!j.is_object()) return ZlyTyp(k, "objekt");
    Citac vnutri{&j, cesta.empty() ? k : cesta + "." + k, chyba};
    Polia(vnutri, v);
  }

  template <class T> void operator()(const char* kluc, T& v, unsigned = kZiadny) {
    // Keys match without regard to case; a later duplicate wins.
    for (auto it = obj->begin(); it != obj->end(); ++it) {
      if (RovnakeBezVelkosti(it.key(), kluc)) Nacitaj(kluc, it.value(), v);
    }
  }
};

// ---- writing ----

ojson CisloJSON(double x) {
  if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15) return ojson(static_cast<std::int64_t>(x));
  return ojson(x);
}

struct Zapisovac {
  ojson* obj = nullptr;

  static bool Prazdne(const std::string& v) { return v.empty(); }
  static bool Prazdne(int v) { return v == 0; }
  static bool Prazdne(double v) { return v == 0; }
  static bool Prazdne(bool v) { return !v; }
  template <class T> static bool Prazdne(const std::vector<T>& v) { return v.empty(); }
  template <class K, class T> static bool Prazdne(const std::map<K, T>& v) { return v.empty(); }
  template <class T> static bool Prazdne(const T&) { return false; }  // sections are always written

  static ojson Hodnota(const std::string& v) { return ojson(v); }
  static ojson Hodnota(int v) { return ojson(v); }
  static ojson Hodnota(double v) { return CisloJSON(v); }
  static ojson Hodnota(bool v) { return ojson(v); }
  static ojson Hodnota(const std::vector<std::string>& v) {
    if (v.empty()) return ojson(nullptr);
    ojson a = ojson::array();
    for (const auto& x : v) a.push_back(x);
    return a;
  }
  template <class T> static ojson Hodnota(const std::map<std::string, T>& v) {
    if (v.empty()) return ojson(nullptr);
    ojson o = ojson::object();
    for (const auto& [k, x] : v) o[k] = Hodnota(x);  // std::map: ascending byte order
    return o;
  }
  template <Sekcia T> static ojson Hodnota(const T& v) {
    ojson o = ojson::object();
    Zapisovac z{&o};
    Polia(z, const_cast<T&>(v));
    return o;
  }

  template <class T> void operator()(const char* kluc, T& v, unsigned znaky = kZiadny) {
    if ((znaky & kVynechatPrazdne) && Prazdne(v)) return;
    (*obj)[kluc] = Hodnota(v);
  }
};

std::pair<int, int> RiadokStlpec(std::string_view s, std::size_t pozicia) {
  int riadok = 1, stlpec = 1;
  for (std::size_t i = 0; i < pozicia && i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++riadok;
      stlpec = 1;
    } else {
      ++stlpec;
    }
  }
  return {riadok, stlpec};
}

void PathKeys(Config& c, const std::function<void(std::string&)>& f) {
  f(c.DataDir);
  f(c.Pricelist);
  f(c.ExtNames);
  f(c.Groups);
  f(c.TLSCert);
  f(c.TLSKey);
  f(c.ThreeCXCDR.SurovyLog);
  f(c.SMDR.SurovyLog);
  for (auto& [meno, t] : c.Trunks) f(t.Pricelist);
}

std::string Zaklad(const std::string& priecinok) { return AbsolutnaCesta(priecinok.empty() ? "." : priecinok); }

}  // namespace

Config defaultConfig() { return Config{}; }

// Bytes that are not JSON at all change nothing of cfg; a wrong type only
// leaves that key.
Hotovo DekodujConfig(std::string_view data, Config& cfg) {
  auto precitane = CitajJSONVPoradi(data);
  if (!precitane) {
    const ChybaJSON* miesto = precitane.error().Detail<ChybaJSON>();
    if (miesto == nullptr || miesto->prilisHlboko) {
      return Zlyhanie("subor nie je platny subor nastaveni: {}", precitane.error().text());
    }
    auto [r, s] = RiadokStlpec(data, miesto->bajt);
    // Only the place is named: a piece of the file could hold a password.
    return Zlyhanie("subor nie je platny JSON: chyba na riadku {}, stlpec {}", r, s);
  }
  json j = std::move(*precitane);
  if (!j.is_object()) return Zlyhanie("subor nie je platny JSON objekt s nastaveniami");
  std::optional<Chyba> chyba;
  Citac c{&j, "", &chyba};
  Polia(c, cfg);
  if (chyba) return Zlyhanie(*chyba);
  return {};
}

ojson KodujPredaj(const PredajConfig& c) { return Zapisovac::Hodnota(c); }

Hotovo DekodujPredaj(const nlohmann::json& vstup, PredajConfig& c) {
  json j(vstup);
  if (!j.is_object()) return Zlyhanie("nastavenie predaja nie je objekt JSON");
  std::optional<Chyba> chyba;
  Citac citac{&j, "", &chyba};
  Polia(citac, c);
  if (chyba) return Zlyhanie(*chyba);
  return {};
}

std::string KodujConfig(const Config& cfg) {
  ojson o = ojson::object();
  Zapisovac z{&o};
  Polia(z, const_cast<Config&>(cfg));
  std::string s = o.dump(2, ' ', false, ojson::error_handler_t::replace);
  return EscapujHtmlZnaky(s);
}

void ZnormalizujCesty(Config& cfg, const std::string& priecinok) {
  std::string zaklad = Zaklad(priecinok);
  PathKeys(cfg, [&](std::string& p) {
    if (!p.empty() && !JeAbsolutna(p)) p = SpojCesty(zaklad, p);
  });
}

void OdnormalizujCesty(Config& cfg, const std::string& priecinok) {
  std::string zaklad = Zaklad(priecinok);
  PathKeys(cfg, [&](std::string& p) {
    if (p.empty() || !JeAbsolutna(p)) return;
    auto rel = RelativnaCesta(zaklad, p);
    if (!rel || *rel == ".." || ZacinaNa(*rel, std::string("..") + kOddelovacSystemu)) return;
    p = *rel;
  });
}

Vysledok<std::string> NajdiKonfiguraciu(const std::string& zadana, bool zadal) {
  if (zadal && !Orez(zadana).empty()) return zadana;
  std::string vedla = SpojCesty(PriecinokProgramu(), "config.json");
  // A link beside the program is the configuration even while its target
  // is missing; reading it then says so.
  if (auto st = StavCesty(vedla, false); Existuje(vedla) || (st && st->druh == DruhPolozky::Odkaz)) {
    return vedla;
  }
  std::string domov = PriecinokDat();
  std::string cesta = SpojCesty(domov, "config.json");
  if (!Existuje(cesta)) {
    if (auto r = VytvorPriecinky(domov); !r) {
      return Zlyhanie(ChybaZapisu("datovy priecinok", domov, r.error()));
    }
  }
  return cesta;
}

Vysledok<std::string> SkutocnaCestaKonfiguracie(const std::string& cesta) {
  std::string absolutna = AbsolutnaCesta(cesta);
  std::string priecinok = PriecinokCesty(absolutna);
  auto skutocny = SkutocnaCesta(priecinok);
  if (!skutocny) {
    int e = skutocny.error().kod();
    return Zlyhanie(Chyba::ZErrno(
        e, fmt::format("priecinok {} s konfiguracnym suborom {} nie je dostupny: {}", priecinok, cesta, TextErrno(e))));
  }
  return SpojCesty(*skutocny, MenoSuboru(absolutna));
}

Ciastocne<Config> loadConfig(const std::string& cesta) {
  Ciastocne<Config> n{defaultConfig(), std::nullopt};
  std::string priecinok = PriecinokCesty(cesta);
  // The settings are a few KiB; a file far larger is not one, and reading
  // it whole would cost memory and time for nothing.
  if (auto st = StavCesty(cesta);
      st && st->druh == DruhPolozky::Subor && st->velkost > static_cast<std::uint64_t>(kNajviacKonfiguracie)) {
    n.chyba = Chyba(
        fmt::format("subor {} ma {} bajtov, nastavenia mozu mat najviac {}", cesta, st->velkost, kNajviacKonfiguracie));
    return n;
  }
  auto data = CitajSubor(cesta);
  if (!data) {
    // A link to a file that is not there (a share not mounted yet) is not a
    // missing configuration: writing the sample would replace the link and
    // run the program with the defaults.
    if (auto st = StavCesty(cesta, false); data.error().Je(ENOENT) && st && st->druh == DruhPolozky::Odkaz) {
      n.chyba = Chyba(fmt::format("konfiguracny subor {} je odkaz na subor, ktory neexistuje", cesta));
      return n;
    }
    if (data.error().Je(ENOENT)) {
      // Only the data home is made for the sample file (when the file is
      // looked up); a folder that a mistyped path names is not.
      std::string kam = priecinok.empty() ? "." : priecinok;
      if (!Existuje(kam)) {
        n.chyba = ChybaZapisu("konfiguracny subor", cesta, ChybaSystemu(ENOENT, "open", cesta));
        return n;
      }
      auto r = zapisAtomicky(cesta, ".config-*.tmp", KodujConfig(n.hodnota), 0644, "konfiguracny subor");
      if (!r) {
        n.chyba = r.error();
        return n;
      }
      Loguj("Vytvoreny vzorovy konfiguracny subor: {}", cesta);
      ZnormalizujCesty(n.hodnota, priecinok);
      return n;
    }
    n.chyba = data.error();
    return n;
  }
  // A syntax error leaves the defaults; a wrong type only that key.
  auto r = DekodujConfig(*data, n.hodnota);
  ZnormalizujCesty(n.hodnota, priecinok);
  if (!r) n.chyba = r.error();
  return n;
}

bool MaTajomstvo(const Config& c) {
  for (const std::string* t : {&c.FreePBX.Password, &c.Yeastar.ClientSecret, &c.Grandstream.Password,
                               &c.ThreeCX.ClientSecret, &c.SMTP.Password, &c.SMDR.Password, &c.AdminPass}) {
    if (!t->empty()) return true;
  }
  return false;
}

Hotovo ulozConfig(const std::string& cesta, const Config& cfg) {
  Config kopia = cfg;
  OdnormalizujCesty(kopia, PriecinokCesty(cesta));
  return ZapisConfigSubor(cesta, KodujConfig(kopia));
}

bool NadHranicouKonfiguracie(const Chyba& e) { return e.Je(EFBIG); }

Hotovo ZapisConfigSubor(const std::string& cesta, std::string_view obsah) {
  // A file the reader would refuse must never replace one it reads: the
  // program would not start again until the file was mended by hand.
  if (std::cmp_greater(obsah.size(), kNajviacKonfiguracie)) {
    return Zlyhanie(Chyba::ZErrno(EFBIG, fmt::format("nastavenia by mali {} bajtov, subor {} moze mat najviac {} - "
                                                     "zmena sa neulozila",
                                                     obsah.size(), cesta, kNajviacKonfiguracie)));
  }
  // The file can hold the web password's hash and readable PBX or mail
  // passwords: owner-only, and a mode the owner narrowed further stays.
  unsigned mod = 0600;
  if (auto st = StavCesty(cesta)) mod &= st->mod;
  return zapisAtomicky(cesta, ".config-*.tmp", obsah, mod, "konfiguracny subor");
}

namespace {
std::mutex& ZamokKonfiguracie() {
  static std::mutex m;
  return m;
}
}  // namespace

Hotovo ZmenConfig(const std::string& cesta, const std::function<Hotovo(Config&)>& zmena) {
  std::lock_guard<std::mutex> g(ZamokKonfiguracie());
  auto n = loadConfig(cesta);
  if (n.chyba) return Zlyhanie(*n.chyba);
  if (auto r = zmena(n.hodnota); !r) return r;
  return ulozConfig(cesta, n.hodnota);
}

Ciastocne<Config> PrenacitajConfig(const std::string& cesta) {
  auto n = loadConfig(cesta);
  if (n.chyba) return n;
  if (IsEncrypted(n.hodnota.FreePBX.Password)) {
    auto p = DecryptSecret(n.hodnota.FreePBX.Password);
    if (!p) {
      n.chyba = Chyba::Obal("heslo k ustredni sa nepodarilo desifrovat: " + p.error().text(), p.error());
      return n;
    }
    n.hodnota.FreePBX.Password = *p;
  }
  return n;
}

bool webCezHttps(const Config& cfg) { return !cfg.TLSCert.empty() && !cfg.TLSKey.empty(); }

std::string webAdresa(const Config& cfg) {
  std::string schema = webCezHttps(cfg) ? "https" : "http";
  std::string port = PortZAdresy(cfg.Listen);
  if (port.empty()) port = "8088";
  return schema + "://localhost:" + port;
}

}  // namespace brevlin
