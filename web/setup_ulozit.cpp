// The wizard's save: the entered settings merged into config.json under the
// process-wide configuration lock, the secrets protected, the web password
// hashed, the extension names written, autostart switched, and the running
// collection loop (or the setup-mode server) told.
#include <optional>

#include <nlohmann/json.hpp>

#include "base/cesty.h"
#include "base/retazce.h"
#include "billing/rating.h"
#include "core/citanie_json.h"
#include "core/extnames.h"
#include "core/log.h"
#include "core/prenastavenie.h"
#include "core/secret.h"
#include "core/stav_cennikov.h"
#include "pbx/smdr.h"
#include "pbx/threecx_zaznamy.h"
#include "web/citac_tela.h"
#include "web/heslo.h"
#include "web/hranice_nastaveni.h"
#include "web/setup.h"
#include "web/setup_ciel.h"
#include "windows/hlasky.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

// A refusal: the status and the text of the answer.
struct Odmietnutie {
  int status;
  std::string text;
};

bool JeKind(std::string_view t, std::initializer_list<std::string_view> mena) {
  for (auto m : mena) {
    if (t == m) return true;
  }
  return false;
}

// Lays the request's section over the stored one: each key it carries
// replaces the stored value, every other key stays.
bool Prekry(Config& c, const char* meno, const std::optional<json>& sekcia) {
  if (!sekcia) return true;
  json doc = json::object();
  doc[meno] = *sekcia;
  return DekodujConfig(doc.dump(), c).has_value();
}

// A stored secret left readable (by hand) is protected by the save.
Vysledok<std::string> Chranene(const std::string& s, std::optional<Odmietnutie>& odmietnutie, const Prekladac& p) {
  if (s.empty() || IsEncrypted(s)) return s;
  auto e = EncryptSecret(s);
  if (!e) {
    odmietnutie = Odmietnutie{500, p.T("sprievodca.config_ulozit", e.error().text())};
    return Zlyhanie(e.error());
  }
  return *e;
}

struct Ziadost {
  std::string kind;
  std::optional<json> sekcia;  // the chosen kind's section
  const char* menoSekcie = "freepbx";
  std::optional<json> trunks;
  std::optional<json> smtp;
  std::optional<std::string> bezpecnostEmail;
  std::vector<ExtNameRow> klapky;
  std::string mena, jazyk, adminUser, adminPass;
  std::string hashHesla;  // of adminPass, made before the configuration is locked
  int importMonths = 0, extMaxLen = 0, retention = 0, startDay = 0;
  double vat = 0;
  bool sDPH = false, autostart = false;
  bool zrusitHeslo = false;  // the web password removed (when no new one is given)
};

// None when the body cannot be read: not an object, or a key of the wrong type.
std::optional<Ziadost> CitajZiadost(const json& j) {
  CitacTela c;
  if (!c.Objekt(j)) return std::nullopt;
  Ziadost z;
  c.Text(j, "pbx_type", z.kind);
  if (z.kind.empty()) z.kind = "freepbx";
  if (JeKind(z.kind, {"3cx", "threecx"})) {
    z.menoSekcie = "threecx";
  } else if (z.kind == "yeastar") {
    z.menoSekcie = "yeastar";
  } else if (JeKind(z.kind, {"grandstream", "ucm"})) {
    z.menoSekcie = "grandstream";
  } else if (JeKind(z.kind, {"smdr", "panasonic", "alcatel", "avaya"})) {
    z.menoSekcie = "smdr";
  } else if (JeKind(z.kind, {"3cx-cdr", "threecx-cdr"})) {
    z.menoSekcie = "threecx_cdr";
  }
  z.sekcia = c.Hodnota(j, z.menoSekcie);
  z.trunks = c.Hodnota(j, "trunks");
  z.smtp = c.Hodnota(j, "smtp");
  for (const auto* o : {&z.sekcia, &z.trunks, &z.smtp}) {
    if (*o && !(*o)->is_object()) return std::nullopt;
  }
  if (auto e = c.Hodnota(j, "bezpecnost_email")) {
    if (!e->is_string()) return std::nullopt;
    z.bezpecnostEmail = e->get<std::string>();
  }
  if (auto k = c.Hodnota(j, "klapky")) {
    if (!k->is_array()) return std::nullopt;
    for (const auto& r : *k) {
      if (!c.Objekt(r)) return std::nullopt;
      ExtNameRow row;
      c.Text(r, "ext", row.Ext);
      c.Text(r, "name", row.Name);
      z.klapky.push_back(std::move(row));
    }
  }
  c.Text(j, "mena", z.mena);
  c.Text(j, "jazyk", z.jazyk);
  c.Text(j, "admin_user", z.adminUser);
  c.Text(j, "admin_pass", z.adminPass);
  c.Cele(j, "import_months", z.importMonths);
  c.Cele(j, "ext_max_len", z.extMaxLen);
  c.Cele(j, "retention_months", z.retention);
  c.Cele(j, "billing_start_day", z.startDay);
  c.Realne(j, "vat_rate", z.vat);
  c.Bool(j, "prices_with_vat", z.sDPH);
  c.Bool(j, "autostart", z.autostart);
  c.Bool(j, "admin_pass_zrusit", z.zrusitHeslo);
  if (!c.chyba().empty()) return std::nullopt;
  return z;
}

// A body whose section cannot be laid over the configuration.
Hotovo Neprecitane(const Prekladac& p, std::optional<Odmietnutie>& odm) {
  odm = Odmietnutie{400, p.T("sprievodca.udaje")};
  return Zlyhanie("{}", odm->text);
}

// The chosen kind's secret after the request's section is laid over the
// stored one, as the wizard's rule gives it: a newly typed one protected;
// the stored FreePBX and SMDR passwords protected too when they were left
// readable in the file by hand.
Hotovo TajneZluceneho(Config& c, const Config& stary, std::string_view kind, const Prekladac& p,
                      std::optional<Odmietnutie>& odm) {
  std::string* tajne = TajneDruhu(kind, c);
  const std::string zadane = tajne != nullptr ? *tajne : std::string();
  if (!TajneUstredne(kind, stary, c)) {
    odm = Odmietnutie{400, p.T("sprievodca.heslo_znova")};
    return Zlyhanie("{}", odm->text);
  }
  bool nove = tajne != nullptr && !zadane.empty() && *tajne == zadane;
  if (tajne == nullptr || !(nove || tajne == &c.FreePBX.Password || tajne == &c.SMDR.Password)) return {};
  auto s = Chranene(*tajne, odm, p);
  if (!s) return Zlyhanie(s.error());
  *tajne = *s;
  return {};
}

// The section of the PBX kind asked for, laid over the stored one with its
// secret; a refusal is set in `odm`.
Hotovo ZlucUstrednu(Config& c, const Config& stary, const Ziadost& z, const Prekladac& p,
                    std::optional<Odmietnutie>& odm) {
  const std::string& t = z.kind;
  // The request's secret alone counts, so it is cleared before the section
  // is laid over the stored one.
  if (JeKind(t, {"3cx", "threecx"})) {
    c.ThreeCX.ClientSecret.clear();
    if (!Prekry(c, "threecx", z.sekcia)) return Neprecitane(p, odm);
    c.ThreeCX.URL = normalizujAdresu3CX(c.ThreeCX.URL);
  } else if (t == "yeastar") {
    c.Yeastar.ClientSecret.clear();
    if (!Prekry(c, "yeastar", z.sekcia)) return Neprecitane(p, odm);
  } else if (JeKind(t, {"grandstream", "ucm"})) {
    c.Grandstream.Password.clear();
    if (!Prekry(c, "grandstream", z.sekcia)) return Neprecitane(p, odm);
  } else if (JeKind(t, {"smdr", "panasonic", "alcatel", "avaya"})) {
    c.SMDR.Password.clear();
    if (!Prekry(c, "smdr", z.sekcia)) return Neprecitane(p, odm);
    c.SMDR.LogVsetkyRiadky = stary.SMDR.LogVsetkyRiadky;
    if (c.SMDR.SurovyLog.empty()) c.SMDR.SurovyLog = SpojCesty(c.DataDir, "smdr-neprecitane.log");
  } else if (JeKind(t, {"3cx-cdr", "threecx-cdr"})) {
    if (!Prekry(c, "threecx_cdr", z.sekcia)) return Neprecitane(p, odm);
    c.ThreeCXCDR.LogVsetkyRiadky = stary.ThreeCXCDR.LogVsetkyRiadky;
    if (c.ThreeCXCDR.SurovyLog.empty()) c.ThreeCXCDR.SurovyLog = SpojCesty(c.DataDir, "3cx-cdr-neprecitane.log");
  } else {
    c.FreePBX.Password.clear();
    if (!Prekry(c, "freepbx", z.sekcia)) return Neprecitane(p, odm);
  }
  return TajneZluceneho(c, stary, t, p, odm);
}

// Step by step over the configuration read under the lock; a refusal is
// set in `odm` and ends the change with nothing written.
Hotovo Zluc(Config& c, const Config& stary, const Ziadost& z, const Prekladac& p, std::optional<Odmietnutie>& odm) {
  if (auto r = ZlucUstrednu(c, stary, z, p, odm); !r) return r;

  if (z.trunks) {
    c.Trunks.clear();
    if (!Prekry(c, "trunks", z.trunks)) return Neprecitane(p, odm);
  }

  if (z.smtp) {
    Config n;
    n.SMTP = SMTPConfig{};
    if (!Prekry(n, "smtp", z.smtp)) return Neprecitane(p, odm);
    auto heslo = TajneFormulara(n.SMTP.Password, stary.SMTP.Password, RovnakyCielPosty(stary.SMTP, n.SMTP));
    if (!heslo) {
      odm = Odmietnutie{400, p.T("sprievodca.posta_heslo_znova")};
      return Zlyhanie("{}", odm->text);
    }
    // Only a newly typed password is protected here; the stored one stays as it is.
    if (!n.SMTP.Password.empty() && *heslo == n.SMTP.Password) {
      auto s = Chranene(*heslo, odm, p);
      if (!s) return Zlyhanie(s.error());
      heslo = *s;
    }
    n.SMTP.Password = *heslo;
    c.SMTP = n.SMTP;
  }
  if (z.bezpecnostEmail) c.Bezpecnost.Email = std::string(Orez(*z.bezpecnostEmail));

  if (!z.mena.empty()) c.Currency = z.mena;
  if (!z.jazyk.empty()) c.Language = z.jazyk;
  if (z.importMonths > 0) c.ImportMonths = z.importMonths;
  if (z.extMaxLen > 0) c.ExtMaxLen = z.extMaxLen;
  if (z.retention >= 0) c.RetentionMonths = z.retention;
  if (z.vat >= 0) c.VATRate = z.vat;
  c.PricesWithVAT = z.sDPH;
  if (z.startDay >= 1 && z.startDay <= 28) c.BillingStartDay = z.startDay;
  if (!z.adminUser.empty()) c.AdminUser = z.adminUser;

  // An empty one keeps the stored hash unless the removal is asked for.
  if (!z.hashHesla.empty()) {
    c.AdminPass = z.hashHesla;
  } else if (z.zrusitHeslo) {
    c.AdminPass.clear();
  }

  c.PBXType = z.kind;
  c.SetupDone = true;
  return {};
}

// The wizard's names laid over the whole directory: every other value of a
// listed extension and every unlisted extension stay as stored.
Hotovo UlozMena(const KontextSprievodcu& k, const Config& c, const std::vector<ExtNameRow>& mena, const Prekladac& p,
                std::optional<Odmietnutie>& odm) {
  auto ciste = normalizeExtNameRows(mena);
  if (!ciste) {
    odm = Odmietnutie{400, p.T("sprievodca.klapky_chyba", ciste.error().text())};
    return Zlyhanie(ciste.error());
  }
  std::shared_ptr<ExtNameStore> names;
  if (k.names && k.names->Path() == c.ExtNames) {
    names = k.names;
  } else {
    auto n = NovyKlapkyStore(c.ExtNames, c.Groups);
    // Writing over a file that could not be read would lose what it holds.
    if (n.chyba) {
      odm = Odmietnutie{500, p.T("sprievodca.klapky_ulozit", n.chyba->text())};
      return Zlyhanie(*n.chyba);
    }
    names = n.hodnota;
  }
  auto riadky = names->Riadky();
  for (const auto& r : ciste->riadky) {
    auto it = riadky.find(r.Ext);
    if (it == riadky.end()) {
      ExtNameRow novy;
      novy.Ext = r.Ext;
      it = riadky.emplace(r.Ext, novy).first;
    }
    it->second.Name = r.Name;
  }
  std::vector<ExtNameRow> vsetky;
  for (auto& [ext, r] : riadky) vsetky.push_back(std::move(r));
  if (auto r = names->Replace(vsetky); !r) {
    odm = Odmietnutie{500, p.T("sprievodca.klapky_ulozit", r.error().text())};
    return r;
  }
  return {};
}

// Every trunk's own price list is loaded as the next start will load it: a
// list that cannot be, which would stop that start, is refused now.
Hotovo OverCennikyLiniek(const Config& c, const Prekladac& p, std::optional<Odmietnutie>& odm) {
  auto r = NewTrunkRating(c, std::make_shared<const Rater>());
  if (r) return {};
  odm = Odmietnutie{400, p.T("sprievodca.cennik_linky", r.error().text())};
  return Zlyhanie(r.error());
}

// The default list is read as the start after the wizard will read it: a
// list that cannot be leaves the calls it would price at no price, which
// the done card says.
nlohmann::json CennikyNastavenia(const Config& c) {
  StavCennikov s;
  auto r = LoadPricelist(c.Pricelist);
  s.Predvoleny(r ? std::nullopt : std::optional<Chyba>(r.error()), LinkySVlastnymCennikom(c));
  return s.Info();
}

// The saved web login goes to the running server at once: from the next
// request on only the new password opens it (none when it was removed).
void PouziPrihlasenie(const KontextSprievodcu& k, const Config& novy) {
  if (!k.prihlasenie) return;
  BrzdaPrihlasenia& brzda = k.brzda ? *k.brzda : brzdaWebu();
  if (k.prihlasenie->Nastav(novy.AdminUser, novy.AdminPass, brzda)) Loguj("Prihlasenie do webu zmenene");
}

// Whether the save's changes wait for a restart. The web login is none of
// them where the running server took it over at the save.
bool RestartPotrebny(const KontextSprievodcu& k, Config stary, const Config& novy) {
  if (k.prihlasenie) {
    stary.AdminUser = novy.AdminUser;
    stary.AdminPass = novy.AdminPass;
  }
  return PotrebujeRestart(stary, novy);
}

}  // namespace

void SetupUlozit(const KontextSprievodcu& k, const Poziadavka& r, Odpoved& w, const Prekladac& p) {
  std::optional<Ziadost> z;
  if (!r.TeloPrilisVelke) {
    try {
      if (auto telo = CitajJSON(r.Telo)) {
        if (auto nad = PrveNadHranicou(*telo, HraniceSprievodcu())) return chyba(w, TextHranice(*nad, p), 400);
        z = CitajZiadost(*telo);
      }
    } catch (const json::exception&) {}
  }
  if (!z) return chyba(w, p.T("sprievodca.udaje"), 400);
  if (z->kind == "freepbx") {
    std::string host, user;
    if (z->sekcia) {
      CitacTela c;
      c.Text(*z->sekcia, "host", host);
      c.Text(*z->sekcia, "user", user);
    }
    if (Orez(host).empty() || Orez(user).empty()) return chyba(w, p.T("sprievodca.chyba_pripojenia"), 400);
  }
  if (!z->adminPass.empty() && PocetZnakov(z->adminPass) < 8) return chyba(w, p.T("sprievodca.heslo_kratke"), 400);

  // Hashing takes a while on purpose: not under the configuration lock.
  if (!z->adminPass.empty()) {
    auto h = ZahashujHeslo(z->adminPass);
    if (!h) return chyba(w, p.T("sprievodca.heslo_zabezpecit", h.error().text()), 500);
    z->hashHesla = *h;
  }

  std::optional<Odmietnutie> odm;
  std::optional<Config> stary;
  Config novy;
  auto zapis = ZmenConfig(k.cfgPath, [&](Config& c) -> Hotovo {
    stary = c;
    if (auto m = Zluc(c, *stary, *z, p, odm); !m) return m;
    // Paths the request gave relative count from the configuration's folder.
    ZnormalizujCesty(c, PriecinokCesty(k.cfgPath));
    if (auto m = OverCennikyLiniek(c, p, odm); !m) return m;
    if (!z->klapky.empty() && !c.ExtNames.empty()) {
      if (auto m = UlozMena(k, c, z->klapky, p, odm); !m) return m;
    }
    novy = c;
    return {};
  });
  if (!zapis) {
    if (odm) return chyba(w, odm->text, odm->status);
    if (!stary) return chyba(w, p.T("sprievodca.config_nacitat", zapis.error().text()), 500);
    return chyba(w, p.T("sprievodca.config_ulozit", zapis.error().text()), StatusZmenyNastaveni(zapis.error()));
  }

  // Either half of autostart that failed is said on the done card: a
  // watchdog that was not made leaves a crashed program stopped.
  std::string autostartChyba;
  SluzbySpustania sp = k.spustanie.zaznam ? k.spustanie : SystemoveSpustanie();
  if (auto a = NastavSpustanieAUlohu(z->autostart, k.cfgPath, sp); !a) {
    Loguj("{} sa nepodarilo nastavit: {}", platforma::kAutomatickeSpustanie, a.error().text());
    autostartChyba = a.error().text();
  } else if (*a) {
    autostartChyba = p.T(z->autostart ? "sprievodca.straz_nevytvorena" : "sprievodca.straz_nezrusena", (*a)->text());
  }
  PouziPrihlasenie(k, novy);
  Oznam(k.zmena.get());

  nlohmann::ordered_json j;
  j["ok"] = true;
  // In setup mode the start goes on in this process with the file as now
  // written: nothing waits for a restart.
  j["restart_potrebny"] = !k.hotovo && RestartPotrebny(k, *stary, novy);
  j["autostart_chyba"] = autostartChyba;
  j["cenniky"] = CennikyNastavenia(novy);
  writeJSON(w, j);
  if (k.hotovo) k.hotovo->Zatvor();
}

}  // namespace brevlin
