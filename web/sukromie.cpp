#include "web/sukromie.h"

#include <optional>
#include <set>

#include "base/retazce.h"
#include "core/log.h"
#include "security/sukromie.h"
#include "store/audit.h"
#include "store/store.h"
#include "web/citac_tela.h"
#include "web/hranice_nastaveni.h"

namespace brevlin {

namespace {

constexpr int kRiadkovAuditu = 20;

// The POST body as the `sukromie` section: a key left out (or null) keeps
// its empty value. The error is the decoder's text.
Vysledok<SukromieConfig> SukromieZTela(const nlohmann::json& telo) {
  CitacTela c;
  SukromieConfig s;
  if (c.Objekt(telo)) {
    c.Cele(telo, "maskovat_cislic", s.MaskovatCislic);
    c.Bool(telo, "maskovat_vsetkym", s.MaskovatVsetkym);
    c.Texty(telo, "linky_pomoci", s.LinkyPomoci);
  }
  if (!c.chyba().empty()) return Zlyhanie(Chyba(c.chyba()));
  return s;
}

// The first prefix that is not a phone number: digits only, after one
// leading "+".
std::optional<std::string> ZlaPredvolba(const std::vector<std::string>& linky) {
  for (const auto& l : linky) {
    std::string_view c = l;
    if (!c.empty() && c.front() == '+') c.remove_prefix(1);
    if (!SamCislice(c)) return l;
  }
  return std::nullopt;
}

std::string TextBool(bool b) { return b ? "true" : "false"; }

}  // namespace

nlohmann::ordered_json odpovedSukromia(Store& store, const Sukromie* sukromie) {
  SukromieConfig s = Nastavenie(sukromie);
  nlohmann::ordered_json j;
  j["maskovat_cislic"] = s.MaskovatCislic;
  j["maskovat_vsetkym"] = s.MaskovatVsetkym;
  j["linky_pomoci"] = s.LinkyPomoci.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s.LinkyPomoci);
  nlohmann::ordered_json audit = nlohmann::ordered_json::array();
  auto a = store.AuditZaznamy(kRiadkovAuditu);
  if (!a) {
    Loguj("Audit sa nepodarilo nacitat: {}", a.error().text());
  } else {
    for (const auto& z : *a) {
      audit.push_back(
          {{"kedy", FormatujRFC3339(z.Kedy)}, {"kto", z.Kto}, {"ip", z.IP}, {"co", z.Co}, {"detail", z.Detail}});
    }
  }
  j["audit"] = std::move(audit);
  return j;
}

std::string popisZmienSukromia(const SukromieConfig& stary, const SukromieConfig& novy) {
  std::vector<std::string> casti;
  if (stary.MaskovatCislic != novy.MaskovatCislic) {
    casti.push_back("maskovat_cislic: " + std::to_string(stary.MaskovatCislic) + " -> " +
                    std::to_string(novy.MaskovatCislic));
  }
  if (stary.MaskovatVsetkym != novy.MaskovatVsetkym) {
    casti.push_back("maskovat_vsetkym: " + TextBool(stary.MaskovatVsetkym) + " -> " + TextBool(novy.MaskovatVsetkym));
  }
  if (Spoj(stary.LinkyPomoci, ",") != Spoj(novy.LinkyPomoci, ",")) {
    casti.push_back("linky_pomoci: [" + Spoj(stary.LinkyPomoci, " ") + "] -> [" + Spoj(novy.LinkyPomoci, " ") + "]");
  }
  return Spoj(casti, "; ");
}

std::string popisZmienKlapiek(const std::map<std::string, ExtNameRow, PoradieKlapiek>& stare,
                              const std::vector<ExtNameRow>& nove) {
  std::vector<std::string> casti;
  std::set<std::string> noveKlapky;
  for (const auto& r : nove) {
    noveKlapky.insert(r.Ext);
    std::string novy = PlatnyStupenSukromia(r.Sukromie);
    auto it = stare.find(r.Ext);
    std::string stary = it == stare.end() ? std::string() : it->second.Sukromie;
    if (stary != novy) casti.push_back("klapka " + r.Ext + ": sukromie " + Citat(stary) + " -> " + Citat(novy));
  }
  for (const auto& [ext, r] : stare) {
    if (!r.Sukromie.empty() && !noveKlapky.contains(ext)) {
      casti.push_back("klapka " + ext + ": sukromie " + Citat(r.Sukromie) + " -> zrusena");
    }
  }
  return Spoj(casti, "; ");
}

void RegistrujSukromie(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  m.Registruj("/api/sukromie", k.obal([&k](const Poziadavka& r, Odpoved& w) {
    Prekladac p = k.jazyk();
    Store& store = *k.objekty.store;
    Sukromie* sukromie = k.objekty.sukromie.get();
    if (r.Metoda == "GET") {
      writeJSON(w, odpovedSukromia(store, sukromie));
      return;
    }
    if (!jePost(r, w, p)) return;
    auto telo = DekodujTelo(r, w, p);
    if (!telo || !VRamciHranic(*telo, HraniceSukromia(), w, p)) return;
    auto novy = SukromieZTela(*telo);
    if (!novy) {
      ChybaText(w, 400, p.T("chyba.telo", novy.error().text()));
      return;
    }
    if (!PlatnyPocetCislic(novy->MaskovatCislic)) {
      ChybaText(w, 400, p.T("sukromie.chyba.cislic"));
      return;
    }
    novy->LinkyPomoci = OcistiLinkyPomoci(novy->LinkyPomoci);
    if (auto zla = ZlaPredvolba(novy->LinkyPomoci)) {
      ChybaText(w, 400, p.T("sukromie.chyba.predvolba", *zla));
      return;
    }
    std::string detail;
    auto ulozene = ZmenConfig(k.objekty.cfgPath, [&](Config& c) -> Hotovo {
      detail = popisZmienSukromia(c.Sukromie, *novy);
      c.Sukromie = *novy;
      return {};
    });
    if (!ulozene) {
      ChybaText(w, StatusZmenyNastaveni(ulozene.error()), ulozene.error().text());
      return;
    }
    if (sukromie != nullptr) sukromie->Nastav(*novy);
    if (!detail.empty()) zapisAudit(store, r, k, "sukromie", detail);
    writeJSON(w, nlohmann::ordered_json{{"ok", true}});
  }));
}

}  // namespace brevlin
