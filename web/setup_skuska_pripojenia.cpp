#include "web/setup_skuska_pripojenia.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "core/collector.h"
#include "core/secret.h"
#include "pbx/collector.h"
#include "pbx/freepbx.h"
#include "pbx/prenos/tcp_skuska.h"
#include "pbx/smdr_profily.h"
#include "pbx/threecx_zaznamy.h"
#include "web/citac_tela.h"
#include "web/setup_ciel.h"
#include "windows/porty.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

// The sections a wizard request may carry, each replacing the saved one whole.
constexpr const char* kSekcie[] = {"freepbx", "yeastar", "grandstream", "threecx", "threecx_cdr", "smdr"};

// A dial of a PBX that does not answer gives up after this long.
constexpr auto kLimitVytacania = std::chrono::seconds(10);
// The MySQL test connects for at most this long.
constexpr auto kLimitPripojeniaMySQL = std::chrono::seconds(8);

// Puts every request section back to nothing, so that the request's keys
// alone fill it.
void Vyprazdni(Config& c, std::string_view sekcia) {
  if (sekcia == "freepbx") {
    c.FreePBX = FreePBXConfig{};
    c.FreePBX.Port = 0;
    c.FreePBX.User.clear();
    c.FreePBX.Database.clear();
  } else if (sekcia == "yeastar") {
    c.Yeastar = YeastarConfig{};
  } else if (sekcia == "grandstream") {
    c.Grandstream = GrandstreamConfig{};
  } else if (sekcia == "threecx") {
    c.ThreeCX = ThreeCXConfig{};
  } else if (sekcia == "threecx_cdr") {
    c.ThreeCXCDR = ThreeCXCDRConfig{};
  } else if (sekcia == "smdr") {
    c.SMDR = SMDRConfig{};
  }
}

std::string DatumACas(const Cas& c) {
  Datum d = c.Rozloz();
  return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}", d.den, d.mesiac, d.rok, d.hodina, d.minuta);
}

bool JeSMDR(std::string_view t) { return t == "smdr" || t == "panasonic" || t == "alcatel" || t == "avaya"; }
bool JeCDRSocket(std::string_view t) { return t == "3cx-cdr" || t == "threecx-cdr"; }

// Listening on the port of a push source: free, held by this very program
// (its collection runs), or held by something else, named when it can be.
Vysledok<TestVysledok> TestPocuvania(int port, const std::string& varovanieVolny, const Prekladac& p) {
  TestVysledok v;
  v.LenNasaStrana = true;
  auto r = SkusPocuvanieTCP(port);
  if (r) {
    v.Varovanie = varovanieVolny;
    return v;
  }
  if (platforma::portDrziTentoProces(port)) {
    v.Varovanie = p.T("test.port_nas", port);
    return v;
  }
  std::string text = p.T("test.port_obsadeny", port, r.error().text());
  std::string drzitel = platforma::drzitelPortu(std::to_string(port));
  if (!drzitel.empty()) text += " " + p.T("test.port_drzi", drzitel);
  return Zlyhanie(Chyba(text));
}

// The collector test of the API kinds: the last day of calls, fetched by
// the collector that the collection loop would use.
Vysledok<TestVysledok> TestKolektora(const Config& cfg, const Prekladac& p) {
  auto k = NewCollector(cfg);
  if (!k) return Zlyhanie(Chyba(sNapovedou3CX(cfg, k.error(), p)));
  std::shared_ptr<Collector> kolektor = std::move(*k);
  auto hovory = kolektor->Fetch(Cas::Teraz().PridajDni(-1));
  ZatvorKolektor(kolektor.get());
  if (!hovory) return Zlyhanie(Chyba(p.T("test.hovory_nepodarilo", hovory.error().text())));
  TestVysledok v;
  v.Hovorov = static_cast<std::int64_t>(hovory->size());
  if (!hovory->empty()) {
    v.Najstarsi = FormatujDatumSK(hovory->front().Start);
  } else {
    v.Varovanie = p.T("test.bez_hovorov_den");
  }
  return v;
}

}  // namespace

nlohmann::ordered_json TestVysledokJSON(const TestVysledok& v) {
  return {{"ok", v.OK},
          {"hovorov", v.Hovorov},
          {"najstarsi", v.Najstarsi},
          {"cas_ustredne", v.CasUstredne},
          {"cas_pocitaca", v.CasPocitaca},
          {"rozdiel_min", v.RozdielMin},
          {"varovanie", v.Varovanie},
          {"len_nasa_strana", v.LenNasaStrana}};
}

Vysledok<Config> prectajPripojenie(std::string_view telo, const Config& zaklad, const Prekladac& p) {
  const Chyba necitatelne("nepodarilo sa prečítať zadané údaje");
  auto precitane = CitajJSON(telo);
  if (!precitane) return Zlyhanie(necitatelne);
  const json j = std::move(*precitane);
  CitacTela citac;
  if (!citac.Objekt(j)) return Zlyhanie(necitatelne);

  Config c = zaklad;
  // Only the PBX kind and its sections reach the configuration under test;
  // the request's other keys are no business of a connection test.
  json vyber = json::object();
  std::string typ;
  citac.Text(j, "pbx_type", typ);
  if (!citac.chyba().empty()) return Zlyhanie(necitatelne);
  if (!typ.empty()) vyber["pbx_type"] = typ;
  c.ImportMonths = 0;
  if (auto m = citac.Hodnota(j, "mesiace")) vyber["import_months"] = *m;
  for (const char* s : kSekcie) {
    auto sekcia = citac.Hodnota(j, s);
    if (!sekcia) continue;
    Vyprazdni(c, s);
    vyber[s] = *sekcia;
  }
  if (auto r = DekodujConfig(vyber.dump(-1, ' ', false, json::error_handler_t::replace), c); !r) {
    return Zlyhanie(necitatelne);
  }
  c.ThreeCX.URL = normalizujAdresu3CX(c.ThreeCX.URL);
  // The stored secret goes exactly where the save would keep it.
  if (!TajneUstredne(c.PBXType, zaklad, c)) return Zlyhanie(Chyba(p.T("sprievodca.heslo_znova")));
  // The FreePBX collector takes its password as the section holds it.
  c.FreePBX = rozsifrujHeslo(std::move(c.FreePBX));
  return c;
}

FreePBXConfig rozsifrujHeslo(FreePBXConfig f) {
  if (IsEncrypted(f.Password)) {
    if (auto h = DecryptSecret(f.Password)) f.Password = std::move(*h);
  }
  return f;
}

Vysledok<TestVysledok> TestPripojeniaTypu(const Config& cfg, const Prekladac& p) {
  if (JeSMDR(cfg.PBXType)) return testSMDR(cfg, p);
  if (JeCDRSocket(cfg.PBXType)) return testCDRSocket(cfg, p);
  if (cfg.PBXType == "freepbx" || cfg.PBXType.empty()) return TestPripojenia(cfg.FreePBX, p);
  return TestKolektora(cfg, p);
}

Vysledok<TestVysledok> TestPripojenia(const FreePBXConfig& vstup, const Prekladac& p, const HodinyPocitaca& hodiny) {
  if (vstup.Host.empty()) return Zlyhanie(Chyba(p.T("test.zadajte_adresu")));
  FreePBXConfig f = rozsifrujHeslo(vstup);
  CasoveLimityMySQL limity;
  limity.pripojenie = kLimitPripojeniaMySQL;
  auto proba = SkusDatabazuCDR(f, limity);
  if (!proba) {
    const ChybaProbyCDR* krok = proba.error().Detail<ChybaProbyCDR>();
    KrokProbyCDR k = krok != nullptr ? krok->krok : KrokProbyCDR::Spojenie;
    if (k == KrokProbyCDR::Priprava) return Zlyhanie(Chyba(p.T("test.spojenie_otvorit", proba.error().text())));
    if (k == KrokProbyCDR::Tabulka) return Zlyhanie(Chyba(p.T("test.cdr_tabulka", vysvetliChybu(proba.error(), p))));
    return Zlyhanie(Chyba(vysvetliChybu(proba.error(), p)));
  }
  TestVysledok v;
  v.Hovorov = proba->pocet;
  if (proba->najstarsi) v.Najstarsi = FormatujDatumSK(*proba->najstarsi);
  if (proba->casServera) {
    Cas teraz = hodiny();
    v.CasUstredne = DatumACas(*proba->casServera);
    v.CasPocitaca = DatumACas(teraz);
    // Cut toward zero, then without sign.
    v.RozdielMin = std::llabs((proba->casServera->Unix() - teraz.Unix()) / 60);
    if (v.RozdielMin > 5) v.Varovanie = p.T("test.hodiny", v.RozdielMin);
  }
  if (v.Hovorov == 0) v.Varovanie = p.T("test.ziadne_cdr");
  return v;
}

Vysledok<TestVysledok> testSMDR(const Config& cfg, const Prekladac& p) {
  const SMDRConfig& s = cfg.SMDR;
  const smdrProfil* profil = NajdiSMDRProfil(s.Profile);
  int port = s.Port;
  if (port == 0 && profil != nullptr) port = profil->Port;
  if (port == 0) return Zlyhanie(Chyba(p.T("test.bez_portu")));
  std::string mod = s.Mode;
  if (mod.empty() && profil != nullptr) mod = profil->Mode;
  if (mod == "listen") return TestPocuvania(port, p.T("test.port_volny", port), p);

  if (s.Host.empty()) return Zlyhanie(Chyba(p.T("test.bez_adresy")));
  if (auto r = SkusSpojenieTCP(s.Host, port, kLimitVytacania); !r) {
    return Zlyhanie(Chyba(p.T("test.smdr_neodpoveda", s.Host, port, r.error().text())));
  }
  TestVysledok v;
  v.Varovanie = p.T("test.smdr_odpoveda", s.Host, port);
  return v;
}

Vysledok<TestVysledok> testCDRSocket(const Config& cfg, const Prekladac& p) {
  const ThreeCXCDRConfig& c = cfg.ThreeCXCDR;
  int port = c.Port == 0 ? 5015 : c.Port;
  if (RovnakeBezVelkosti(Orez(c.Rezim), "server")) {
    if (c.Host.empty() && c.PovoleneIP.empty()) return Zlyhanie(Chyba(p.T("test.cdr_bez_povolenych")));
    return TestPocuvania(port, p.T("test.cdr_server_ok", port, popisPovolenychAdries(c)), p);
  }
  if (c.Host.empty()) return Zlyhanie(Chyba(p.T("test.bez_adresy")));
  if (auto r = SkusSpojenieTCP(c.Host, port, kLimitVytacania); !r) {
    return Zlyhanie(Chyba(p.T("test.smdr_neodpoveda", c.Host, port, r.error().text())));
  }
  TestVysledok v;
  v.Varovanie = p.T("test.cdr_socket_ok", c.Host, port);
  return v;
}

std::string vysvetliChybu(const Chyba& err, const Prekladac& p) {
  const std::string& t = err.text();
  auto ma = [&t](std::initializer_list<const char*> kusy) {
    for (const char* k : kusy) {
      if (t.find(k) != std::string::npos) return true;
    }
    return false;
  };
  if (ma({"Access denied"})) return p.T("pbx.chyba.prihlasenie", t);
  if (ma({"is not allowed to connect"})) return p.T("pbx.chyba.z_pocitaca", t);
  if (ma({"Unknown database"})) return p.T("pbx.chyba.databaza", t);
  if (ma({"connection refused", "actively refused", "No connection could be made"}))
    return p.T("pbx.chyba.neodpoveda", t);
  if (ma({"No such host", "no such host"})) return p.T("pbx.chyba.nenajdene", t);
  if (ma({"i/o timeout", "context deadline"})) return p.T("pbx.chyba.timeout", t);
  if (ma({"cdr' doesn't exist"})) return p.T("pbx.chyba.bez_cdr");
  return t;
}

std::string sNapovedou3CX(const Config& cfg, const Chyba& err, const Prekladac& p) {
  if (cfg.PBXType == "3cx" || cfg.PBXType == "threecx") {
    std::string inde = napovedaPort3CX(cfg.ThreeCX.URL, &err);
    if (!inde.empty()) return err.text() + " – " + p.T("pbx.chyba.3cx_port", inde);
  }
  return err.text();
}

std::string popisPovolenychAdries(const ThreeCXCDRConfig& c) {
  if (!c.PovoleneIP.empty()) return Spoj(c.PovoleneIP, ", ");
  std::vector<std::string> adresy = AdresyHostu(c.Host);
  if (adresy.empty()) return c.Host;
  return c.Host + " → " + Spoj(adresy, ", ");
}

Vysledok<TestVysledok> SkusPripojenie(std::string_view telo, const Config& aktualny, const Prekladac& p) {
  auto cfg = prectajPripojenie(telo, aktualny, p);
  if (!cfg) return Zlyhanie(cfg.error());
  return TestPripojeniaTypu(*cfg, p);
}

}  // namespace brevlin
