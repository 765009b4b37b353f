// Blocking a 3CX extension's outgoing calls through one outbound rule of our
// own: a rule without a route (3CX's "Block calls") listing the blocked
// extensions, above every other rule except the emergency ones. Every
// operation reads the rule list anew; nothing is kept between calls.

#include <algorithm>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "base/retazce.h"
#include "core/log.h"
#include "pbx/prenos/odpovede.h"
#include "pbx/threecx.h"

namespace brevlin {

namespace {

using json = nlohmann::json;

constexpr int kVelkostStranyPravidiel = 100;
constexpr int kNajvacsiSkipPravidiel = 10000;
constexpr int kNajviacPosunov = 200;

// A block and an unblock read, change and write the same rule on the PBX;
// after a reload two collectors may exist, so the lock is the process's,
// not the collector's. Nothing else takes it, and Fetch never does.
std::timed_mutex& ZamokPravidla() {
  static std::timed_mutex mu;
  return mu;
}

Chyba Obal(std::string_view uvod, const Chyba& pricina) {
  return Chyba::Obal(fmt::format("{}: {}", uvod, pricina.text()), pricina);
}

std::string ZdvojApostrofy(std::string_view s) {
  std::string v;
  for (char c : s) {
    v += c;
    if (c == '\'') v += '\'';
  }
  return v;
}

bool ObsahujeKlapku(const DnRozsah3CX& r, const std::string& ext) {
  return r.From == ext && (r.To == ext || r.To.empty());
}
bool ObsahujeKlapku(const Pravidlo3CX& p, const std::string& ext) {
  return std::any_of(p.DNRanges.begin(), p.DNRanges.end(), [&](const auto& r) { return ObsahujeKlapku(r, ext); });
}

// No route with a trunk: the PBX refuses the calls the rule matches.
bool Blokuje(const Pravidlo3CX& p) {
  return std::none_of(p.Routes.begin(), p.Routes.end(),
                      [](const Trasa3CX& t) { return (t.TrunkId && *t.TrunkId > 0) || !Orez(t.TrunkName).empty(); });
}

Chyba NeblokujuceChyba(const Pravidlo3CX& p) {
  return Chyba(fmt::format(
      "pravidlo {} na 3CX nemá trasu Block calls (id {}) - klapky by volali ďalej; opravte alebo zmažte pravidlo v "
      "Admin → Voice & Chat → Outbound Rules",
      Citat(p.Name), p.Id));
}

json Rozsahy(const std::vector<DnRozsah3CX>& r) {
  json a = json::array();
  for (const auto& x : r) a.push_back({{"From", x.From}, {"To", x.To}});
  return a;
}

std::string RozsahyTextom(const std::vector<DnRozsah3CX>& r) {
  std::string s = "[";
  for (std::size_t i = 0; i < r.size(); ++i) s += (i ? " {" : "{") + r[i].From + " " + r[i].To + "}";
  return s + "]";
}

}  // namespace

Vysledok<std::vector<Pravidlo3CX>> ThreeCXCollector::pravidla() {
  std::vector<Pravidlo3CX> vsetky;
  for (int skip = 0; skip < kNajvacsiSkipPravidiel; skip += kVelkostStranyPravidiel) {
    std::string cesta = fmt::format("/OutboundRules?$top={}&$skip={}", kVelkostStranyPravidiel, skip);
    json o;
    if (auto r = xapi("GET", cesta, nullptr, &o); !r) {
      return Zlyhanie(Obal("odchádzajúce pravidlá sa nepodarilo prečítať", r.error()));
    }
    auto strana = CitajPravidla3CX(o);
    if (!strana) {
      return Zlyhanie(Obal("odchádzajúce pravidlá sa nepodarilo prečítať",
                           Chyba(fmt::format("3CX odpovedalo neočakávane na {}: {}", cesta,
                                             orez(o.dump(-1, ' ', false, json::error_handler_t::replace), 200)))));
    }
    const std::size_t pocet = strana->size();
    vsetky.insert(vsetky.end(), std::make_move_iterator(strana->begin()), std::make_move_iterator(strana->end()));
    if (pocet < static_cast<std::size_t>(kVelkostStranyPravidiel)) break;
  }
  return vsetky;
}

Vysledok<std::optional<Pravidlo3CX>> ThreeCXCollector::blokovaciePravidlo() {
  auto p = pravidla();
  if (!p) return Zlyhanie(p.error());
  for (Pravidlo3CX& x : *p) {
    if (x.Name == kMenoBlokovaciehoPravidla) return std::optional<Pravidlo3CX>(std::move(x));
  }
  return std::optional<Pravidlo3CX>();
}

Vysledok<std::optional<int>> ThreeCXCollector::idZPeers(const std::string& ext) {
  json o;
  long status = 0;
  auto r = xapi("GET", "/Peers/Pbx.GetPeerByNumber(number='" + EscapeCesty(ZdvojApostrofy(ext)) + "')", nullptr, &o,
                &status);
  if (!r) {
    if (status == 404) return std::optional<int>();
    return Zlyhanie(Obal(fmt::format("klapku {} sa nepodarilo nájsť v 3CX", ext), r.error()));
  }
  std::string cislo, typ;
  std::int64_t id = 0;
  if (o.is_object() && PoleJSON(o, "Number", cislo) && PoleJSON(o, "Type", typ) && PoleJSON(o, "Id", id) &&
      cislo == ext && typ == "Extension" && id > 0 && id <= INT32_MAX) {
    return std::optional<int>(static_cast<int>(id));
  }
  return std::optional<int>();
}

Vysledok<StavKlapkyPBX> ThreeCXCollector::StavKlapky(const std::string& ext) {
  std::unique_lock z(ZamokPravidla(), std::defer_lock);
  if (!z.try_lock_for(m_.cakanieNaBlokovanie)) {
    return Zlyhanie("iná zmena blokovania na 3CX ešte prebieha - skúste to o chvíľu znova");
  }
  return stavKlapky(ext);
}

Vysledok<StavKlapkyPBX> ThreeCXCollector::stavKlapky(const std::string& vstup) {
  const std::string ext(Orez(vstup));
  if (ext.empty()) return Zlyhanie("prázdne číslo klapky");
  json o;
  std::string filter = "Number eq '" + ZdvojApostrofy(ext) + "'";
  if (auto r = xapi("GET", "/Users?$select=Id,Number,Enabled&$filter=" + EscapeDotazu(filter), nullptr, &o); !r) {
    return Zlyhanie(Obal(fmt::format("klapku {} sa nepodarilo nájsť v 3CX", ext), r.error()));
  }
  std::optional<int> id;
  bool vypnuta = false;
  if (o.is_object()) {
    if (auto v = o.find("value"); v != o.end() && v->is_array()) {
      for (const json& u : *v) {
        std::string cislo;
        std::int64_t i = 0;
        bool zapnuta = true;
        if (!u.is_object() || !PoleJSON(u, "Number", cislo) || cislo != ext || !PoleJSON(u, "Id", i)) continue;
        if (i <= 0 || i > INT32_MAX) continue;
        id = static_cast<int>(i);
        vypnuta = PoleJSON(u, "Enabled", zapnuta) && u.contains("Enabled") && !u["Enabled"].is_null() && !zapnuta;
        break;
      }
    }
  }
  if (!id) {
    auto p = idZPeers(ext);
    if (!p) return Zlyhanie(p.error());
    if (!*p) return Zlyhanie("klapka {} v 3CX neexistuje", ext);
    id = **p;
    Loguj(
        "Bezpecnost: klapka {} nie je v oddeleni API klienta (vidno ju len cez /Peers) - blokuje sa podla cisla, stav "
        "Enabled sa neda precitat",
        ext);
  }
  if (vypnuta) return StavKlapkyPBX{*id, true};
  auto p = blokovaciePravidlo();
  if (!p) return Zlyhanie(p.error());
  if (*p && !Blokuje(**p)) return Zlyhanie(NeblokujuceChyba(**p));
  return StavKlapkyPBX{*id, *p && ObsahujeKlapku(**p, ext)};
}

Vysledok<std::string> ThreeCXCollector::cisloKlapky(int id) {
  json o;
  long status = 0;
  auto r = xapi("GET", fmt::format("/Users({})?$select=Id,Number", id), nullptr, &o, &status);
  std::string cislo;
  if (r) {
    if (o.is_object()) PoleJSON(o, "Number", cislo);
  } else if (status == 404) {
    o = json();
    r = xapi("GET", fmt::format("/Peers?$select=Id,Number&$filter=Id%20eq%20{}", id), nullptr, &o);
    if (r && o.is_object()) {
      if (auto v = o.find("value"); v != o.end() && v->is_array() && v->size() == 1 && (*v)[0].is_object()) {
        PoleJSON((*v)[0], "Number", cislo);
      }
    }
  }
  if (!r) return Zlyhanie(Obal(fmt::format("klapku s id {} sa nepodarilo nájsť v 3CX", id), r.error()));
  cislo = std::string(Orez(cislo));
  if (cislo.empty()) return Zlyhanie("klapka s id {} v 3CX neexistuje", id);
  return cislo;
}

Hotovo ThreeCXCollector::nastavRozsahy(std::int64_t id, const std::vector<DnRozsah3CX>& rozsahy) {
  if (rozsahy.empty()) return Zlyhanie("odmietam uložiť blokovacie pravidlo bez klapiek - platilo by pre všetkých");
  nlohmann::ordered_json telo;
  telo["DNRanges"] = Rozsahy(rozsahy);
  return xapi("PATCH", fmt::format("/OutboundRules({})", id), &telo, nullptr);
}

Hotovo ThreeCXCollector::posunNaVrch(std::int64_t id) {
  for (int kolo = 0; kolo < kNajviacPosunov; ++kolo) {
    auto p = pravidla();
    if (!p) return Zlyhanie(p.error());
    const Pravidlo3CX* nase = nullptr;
    bool vyssie = false;
    for (const Pravidlo3CX& x : *p) {
      if (!x.EmergencyRule && x.Id == id) nase = &x;
    }
    if (nase == nullptr) return Zlyhanie("blokovacie pravidlo {} po vytvorení v zozname nie je", id);
    for (const Pravidlo3CX& x : *p) {
      if (!x.EmergencyRule && x.Id != id && x.Priority < nase->Priority) vyssie = true;
    }
    if (!vyssie) return {};
    nlohmann::ordered_json telo;
    telo["id"] = id;
    telo["up"] = true;
    if (auto r = xapi("POST", "/OutboundRules/Pbx.MoveUpDown", &telo, nullptr); !r) {
      return Zlyhanie(Obal("blokovacie pravidlo sa nepodarilo posunúť navrch", r.error()));
    }
  }
  return Zlyhanie("blokovacie pravidlo sa nepodarilo dostať na vrch zoznamu ani po {} posunoch", kNajviacPosunov);
}

Hotovo ThreeCXCollector::vytvorBlokovaciePravidlo(const std::string& ext) {
  std::string predvolby(Orez(cfg_.BlokPredvolby));
  if (predvolby.empty()) predvolby = "0,+";
  nlohmann::ordered_json telo;
  telo["DNRanges"] = Rozsahy({{ext, ext}});
  telo["Name"] = kMenoBlokovaciehoPravidla;
  telo["NumberLengthRanges"] = "";
  telo["Prefix"] = predvolby;
  telo["Routes"] = json::array();
  if (auto r = xapi("POST", "/OutboundRules", &telo, nullptr); !r) {
    const std::string& t = r.error().text();
    if (t.find("GroupIds") != std::string::npos && t.find("REQUIRED") != std::string::npos) {
      return Zlyhanie(Obal(
          "blokovacie pravidlo sa nepodarilo vytvoriť: API klient Brevlinu nemá rolu System Owner (3CX ho berie len "
          "ako správcu oddelenia) - nastavte rolu v Admin Console → Integrations → API; nastaviť ju smie len účet "
          "System Owner",
          r.error()));
    }
    return Zlyhanie(Obal("blokovacie pravidlo sa nepodarilo vytvoriť", r.error()));
  }
  auto p = blokovaciePravidlo();
  if (!p) return Zlyhanie(Obal("blokovacie pravidlo vzniklo, ale nedá sa prečítať späť", p.error()));
  if (!*p)
    return Zlyhanie("blokovacie pravidlo vzniklo, ale nedá sa nájsť podľa mena - skontrolujte Outbound Rules v 3CX");
  const Pravidlo3CX& ulozene = **p;
  bool rozsahSedi = ulozene.DNRanges.size() == 1 && ObsahujeKlapku(ulozene, ext);
  if (rozsahSedi && Blokuje(ulozene)) {
    // Left at the bottom, the rule would block nothing that an earlier rule
    // routes, while the extension reads as blocked: it goes again.
    auto v = posunNaVrch(ulozene.Id);
    if (!v) return zmazPravidloPoChybe(ulozene.Id, v.error());
    return v;
  }

  // Stored in another shape than sent: such a rule could block the wrong
  // extensions or none, so it goes again.
  Chyba pricina = rozsahSedi ? NeblokujuceChyba(ulozene)
                             : Chyba(fmt::format("pravidlo {} sa na 3CX uložilo s klapkami {} namiesto [{}]",
                                                 Citat(ulozene.Name), RozsahyTextom(ulozene.DNRanges), ext));
  return zmazPravidloPoChybe(ulozene.Id, pricina);
}

Hotovo ThreeCXCollector::zmazPravidloPoChybe(std::int64_t id, const Chyba& pricina) {
  if (auto d = xapi("DELETE", fmt::format("/OutboundRules({})", id), nullptr, nullptr); !d) {
    return Zlyhanie(Chyba::Obal(
        fmt::format("{}; a nepodarilo sa ho ani zmazať ({}) - zmažte ho ručne", pricina.text(), d.error().text()),
        pricina));
  }
  return Zlyhanie(Chyba::Obal(fmt::format("{} (pravidlo Brevlin zmazal)", pricina.text()), pricina));
}

Hotovo ThreeCXCollector::NastavBlokovanie(int id, bool zablokovat) {
  std::unique_lock z(ZamokPravidla(), std::defer_lock);
  if (!z.try_lock_for(m_.cakanieNaBlokovanie)) {
    return Zlyhanie("iná zmena blokovania na 3CX ešte prebieha - skúste to o chvíľu znova");
  }
  return nastavBlokovanie(id, zablokovat);
}

Hotovo ThreeCXCollector::nastavBlokovanie(int id, bool zablokovat) {
  auto ext = cisloKlapky(id);
  if (!ext) return Zlyhanie(ext.error());
  auto p = blokovaciePravidlo();
  if (!p) return Zlyhanie(p.error());

  if (!zablokovat) {
    if (!*p || !ObsahujeKlapku(**p, *ext)) {
      Loguj("3CX: klapka {} nie je v blokovacom pravidle Brevlinu (pravidlo {}) - v ustredni nie je co odblokovat",
            *ext, *p ? fmt::format("id {}", (*p)->Id) : std::string("chyba"));
      return {};
    }
    std::vector<DnRozsah3CX> zvysne;
    for (const auto& r : (*p)->DNRanges) {
      if (!ObsahujeKlapku(r, *ext)) zvysne.push_back(r);
    }
    if (!zvysne.empty()) {
      if (auto r = nastavRozsahy((*p)->Id, zvysne); !r) return r;
      Loguj("3CX: klapka {} vybrata z blokovacieho pravidla (id {}), ostava klapiek {}", *ext, (*p)->Id, zvysne.size());
      return {};
    }
    if (auto r = xapi("DELETE", fmt::format("/OutboundRules({})", (*p)->Id), nullptr, nullptr); !r) return r;
    Loguj("3CX: blokovacie pravidlo (id {}) zmazane - klapka {} bola posledna", (*p)->Id, *ext);
    return {};
  }

  if (*p) {
    const Pravidlo3CX& pr = **p;
    if (!Blokuje(pr)) return Zlyhanie(NeblokujuceChyba(pr));
    if (ObsahujeKlapku(pr, *ext)) {
      Loguj("3CX: klapka {} uz je v blokovacom pravidle (id {}) - nic sa nemeni", *ext, pr.Id);
      return {};
    }
    std::vector<DnRozsah3CX> rozsahy = pr.DNRanges;
    rozsahy.push_back({*ext, *ext});
    if (auto r = nastavRozsahy(pr.Id, rozsahy); !r) return r;
    Loguj("3CX: klapka {} pridana do blokovacieho pravidla (id {}), klapiek v nom {}", *ext, pr.Id, rozsahy.size());
    return {};
  }
  if (auto r = vytvorBlokovaciePravidlo(*ext); !r) return r;
  Loguj("3CX: blokovacie pravidlo {} vytvorene pre klapku {} a posunute na vrch", Citat(kMenoBlokovaciehoPravidla),
        *ext);
  return {};
}

}  // namespace brevlin
