// The wizard's status: what the file holds now, for the page to pre-fill a
// reopened wizard. No password, client secret or hash ever goes into it.
#include <nlohmann/json.hpp>

#include "core/citanie_json.h"
#include "core/extnames.h"
#include "core/zostavenie.h"
#include "verzia.h"
#include "web/setup.h"

namespace brevlin {

namespace {

using ojson = nlohmann::ordered_json;

// The named keys of one section as the file writes them.
ojson Vyber(const ojson& subor, const char* sekcia, std::initializer_list<const char*> kluce) {
  ojson o = ojson::object();
  auto it = subor.find(sekcia);
  for (const char* k : kluce) {
    if (it != subor.end() && it->is_object() && it->contains(k)) {
      o[k] = (*it)[k];
    } else {
      o[k] = nullptr;
    }
  }
  return o;
}

ojson MenaKlapiek(const KontextSprievodcu& k, const Config& cfg) {
  ojson a = ojson::array();
  std::vector<ExtNameRow> riadky;
  if (k.names && k.names->Path() == cfg.ExtNames) {
    for (const auto& [ext, r] : k.names->Riadky()) riadky.push_back(r);
  } else if (auto r = LoadKlapky(cfg.ExtNames)) {
    riadky = std::move(*r);
  }
  for (const auto& r : riadky) {
    if (r.Name.empty()) continue;
    a.push_back(ojson{{"ext", r.Ext}, {"name", r.Name}});
  }
  return a;
}

}  // namespace

void SetupStav(const KontextSprievodcu& k, const Poziadavka&, Odpoved& w, const Prekladac&) {
  Config c = aktualnyConfig(k.cfgPath, k.cfg);
  // The sections as the file's own writer gives them, so that every key
  // has the file's name and form.
  auto precitane = CitajJSONVPoradi(KodujConfig(c));
  if (!precitane) return chyba(w, precitane.error().text(), 500);
  ojson s = std::move(*precitane);
  SluzbySpustania sp = k.spustanie.zaznam ? k.spustanie : SystemoveSpustanie();
  StavAutostartu a = StavSpustania(k.cfgPath, sp);

  ojson j;
  j["verzia"] = kVerzia;
  j["zostavene"] = BuildDate();
  j["setup_done"] = c.SetupDone;
  j["pbx_type"] = c.PBXType;
  j["pripojenie"] =
      ojson{{"host", c.FreePBX.Host}, {"port", c.FreePBX.Port}, {"user", c.FreePBX.User}, {"db", c.FreePBX.Database}};
  j["yeastar"] = Vyber(s, "yeastar", {"host", "port", "client_id", "use_https", "insecure_tls"});
  j["threecx"] = Vyber(s, "threecx", {"url", "client_id", "insecure_tls"});
  j["threecx_cdr"] = Vyber(s, "threecx_cdr", {"rezim", "host", "port", "polia", "povolene_ip", "zona"});
  j["grandstream"] = Vyber(s, "grandstream", {"host", "port", "user", "insecure_tls"});
  ojson smdr = Vyber(s, "smdr", {"profile", "mode", "host", "port", "user"});
  smdr["heslo_ulozene"] = !c.SMDR.Password.empty();
  j["smdr"] = std::move(smdr);
  ojson smtp = Vyber(s, "smtp", {"host", "port", "user", "from", "zabezpecenie", "insecure_tls"});
  smtp["heslo_ulozene"] = !c.SMTP.Password.empty();
  j["smtp"] = std::move(smtp);
  j["bezpecnost_email"] = c.Bezpecnost.Email;
  j["mena"] = c.Currency;
  j["jazyk"] = c.Language;
  j["import_months"] = c.ImportMonths;
  j["ext_max_len"] = c.ExtMaxLen;
  j["autostart"] = a.zapnute && !a.ine;
  j["autostart_ine"] = a.zapnute && a.ine;
  // What a reopened wizard shows again, so that a save does not reset it.
  j["vat_rate"] = c.VATRate;
  j["prices_with_vat"] = c.PricesWithVAT;
  j["billing_start_day"] = c.BillingStartDay;
  j["retention_months"] = c.RetentionMonths;
  j["admin_user"] = c.AdminUser;
  j["heslo_webu"] = !c.AdminPass.empty();
  j["trunks"] = s.contains("trunks") && s["trunks"].is_object() ? s["trunks"] : ojson::object();
  j["klapky"] = MenaKlapiek(k, c);
  writeJSON(w, j);
}

}  // namespace brevlin
