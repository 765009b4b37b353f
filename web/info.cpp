#include "web/info.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "base/retazce.h"
#include "billing/predaj.h"
#include "billing/stav_posty.h"
#include "core/log.h"
#include "core/stav_cennikov.h"
#include "core/stav_pripojenia.h"
#include "core/zostavenie.h"
#include "pbx/collector.h"
#include "security/fraud_store.h"
#include "store/store.h"
#include "verzia.h"
#include "web/bezpecnost.h"
#include "web/setup.h"
#include "web/sukromie.h"
#include "web/text_json.h"
#include "windows/pocitac.h"

namespace brevlin {

nlohmann::ordered_json extensionList(Store& store, const ExtNameStore& names) {
  nlohmann::ordered_json v = nlohmann::ordered_json::array();
  // The store gives them bytewise (1000 before 101); lists show extLess's order.
  std::vector<std::string> klapky = store.Extensions();
  std::sort(klapky.begin(), klapky.end(), extLess);
  for (const std::string& ext : klapky) {
    v.push_back({{"ext", ext}, {"name", names.Name(ext)}, {"label", names.Label(ext)}});
  }
  return v;
}

std::vector<ExtNameRow> extNameRows(Store& store, const ExtNameStore& names) {
  auto riadky = names.Riadky();
  for (const std::string& ext : store.Extensions()) {
    if (!riadky.contains(ext)) riadky.emplace(ext, ExtNameRow{ext, "", "", 0, ""});
  }
  std::vector<ExtNameRow> v;
  v.reserve(riadky.size());
  for (auto& [ext, r] : riadky) v.push_back(std::move(r));  // the map is in extension order
  return v;
}

nlohmann::ordered_json postaInfo(const Config& cfg, const StavPosty* posta) {
  if (posta == nullptr) return {{"zapnute", false}};
  nlohmann::ordered_json j = posta->Info();
  j["zapnute"] = cfg.Zostavy.Zapnute && !Orez(cfg.SMTP.Host).empty();
  j["kedy"] = cfg.Zostavy.Kedy;
  return j;
}

nlohmann::ordered_json bezpecnostInfo(const Config& cfg, Store& store) {
  nlohmann::ordered_json j;
  j["zapnuta"] = !cfg.Bezpecnost.Vypnute;
  auto [aktivnych, pravidlo] = AktivneIncidenty(store);
  j["aktivnych"] = aktivnych;
  j["pravidlo"] = pravidlo;
  nlohmann::ordered_json zablokovane;
  if (auto b = AktivneBlokovania(store); b && !b->empty()) {
    zablokovane = nlohmann::ordered_json::array();
    for (const FraudBlokovanie& x : *b) zablokovane.push_back(x.Ext);
  }
  j["zablokovane"] = std::move(zablokovane);
  return j;
}

namespace {

std::shared_ptr<ExtNameStore> AdresarWebu(const KontextWebu& k) {
  return k.objekty.names ? k.objekty.names : std::make_shared<ExtNameStore>("", "");
}

// The parts of the status block that come from the file and the
// directory (the extensions with their names, the trunks, the departments,
// the guard's incidents and blocks), kept as written for as long as
// neither changes: the page asks for them at every load, and each is a
// statement or an index walk. The calls' change mark moves with every
// change to the calls, every other program's commit and a new connection;
// the connection's count of changed rows with every write of this program
// to any table (the guard's included); the directory's number with an edit
// or a saved setup.
class DrzaneInfo {
public:
  struct Casti {
    std::string klapky, linky, skupiny, bezpecnost;  // JSON, as written
  };

  DrzaneInfo(const Config& cfg, Store& store, std::shared_ptr<ExtNameStore> names)
      : cfg_(cfg), store_(store), names_(std::move(names)) {}

  std::shared_ptr<const Casti> Aktualne() {
    // The marks come before the reads, so that a change during them shows at the next request.
    const std::uint64_t adresar = names_->Zmena();
    auto znacka = store_.ZnackaZmien(Cas(), Cas());
    const std::int64_t zmeny = store_.Pouzi([](Spojenie& db) {
      if (db.Handle() == nullptr) return std::int64_t{-1};
      // sqlite3_int64 is long long on every platform, std::int64_t not always.
      const std::int64_t n = sqlite3_total_changes64(db.Handle());
      return n;
    });
    const bool platne = znacka.has_value() && zmeny >= 0;
    if (platne) {
      std::lock_guard<std::mutex> g(mu_);
      if (drzane_ && znacka_ == *znacka && zmeny_ == zmeny && adresar_ == adresar) return drzane_;
    }
    auto c = std::make_shared<Casti>();
    c->klapky = Klapky();
    c->linky = Pole(store_.Trunks());
    c->skupiny = Pole(names_->Skupiny());
    TextJSON b;
    b.Hodnota(bezpecnostInfo(cfg_, store_));
    c->bezpecnost = b.Vezmi();
    if (platne) {
      std::lock_guard<std::mutex> g(mu_);
      drzane_ = c;
      znacka_ = *znacka;
      zmeny_ = zmeny;
      adresar_ = adresar;
    }
    return c;
  }

private:
  static std::string Pole(const std::vector<std::string>& texty) {
    TextJSON j;
    j.Pole();
    for (const std::string& t : texty) j.Text(t);
    j.KoniecPola();
    return j.Vezmi();
  }

  // extensionList, as writeJSON writes it.
  std::string Klapky() {
    std::vector<std::string> klapky = store_.Extensions();
    // The store gives them bytewise (1000 before 101); lists show extLess's order.
    std::sort(klapky.begin(), klapky.end(), extLess);
    TextJSON j;
    j.Pole();
    for (const std::string& ext : klapky) {
      j.Objekt();
      j.Kluc("ext");
      j.Text(ext);
      j.Kluc("name");
      j.Text(names_->Name(ext));
      j.Kluc("label");
      j.Text(names_->Label(ext));
      j.KoniecObjektu();
    }
    j.KoniecPola();
    return j.Vezmi();
  }

  const Config& cfg_;
  Store& store_;
  std::shared_ptr<ExtNameStore> names_;
  std::mutex mu_;
  std::shared_ptr<const Casti> drzane_;
  std::uint64_t znacka_ = 0, adresar_ = 0;
  std::int64_t zmeny_ = 0;
};

// Whether the wizard answers this request: a client on this computer that
// names it in Host, the wizard's own test (with the computer's names as
// the wizard took them at start).
bool SprievodcaDostupny(const Poziadavka& r, const std::vector<std::string>& menaPocitaca) {
  if (!lokalnyPozadavok(r)) return false;
  auto host = r.Hlavicka("Host");
  return host && LokalnyHost(*host, menaPocitaca);
}

struct Kluc {
  const char* meno;
  std::string hodnota;
};

// Written straight as text: the extension list is most of the answer.
void Info(const KontextWebu& k, DrzaneInfo& drzane, const std::vector<std::string>& menaPocitaca, const Poziadavka& r,
          Odpoved& w) {
  const Config& cfg = k.cfg;
  const auto z = drzane.Aktualne();
  TextJSON j;
  j.Objekt();
  for (const Kluc& x :
       {Kluc{"version", kVerzia}, Kluc{"build_date", BuildDate()}, Kluc{"currency", k.jazyk().Mena(cfg.Currency)},
        Kluc{"language", k.jazykWebu.Kod()}, Kluc{"pbx", cfg.PBXType}, Kluc{"pbx_nazov", NazovUstredne(cfg.PBXType)},
        Kluc{"pricelist", k.objekty.cennik}}) {
    j.Kluc(x.meno);
    j.Text(x.hodnota);
  }
  j.Kluc("cenniky");
  j.Hodnota(k.objekty.cenniky ? k.objekty.cenniky->Info() : StavCennikov().Info());
  j.Kluc("extensions");
  j.Hotove(z->klapky);
  j.Kluc("trunks");
  j.Hotove(z->linky);
  j.Kluc("skupiny");
  j.Hotove(z->skupiny);
  j.Kluc("connection");
  j.Hodnota(k.objekty.stav ? nlohmann::ordered_json(k.objekty.stav->Info()) : nlohmann::ordered_json::object());
  j.Kluc("predaj_zapnuty");
  j.Logicka(k.objekty.predaj ? k.objekty.predaj->Nastavenie().Zapnute : false);
  j.Kluc("posta");
  j.Hodnota(postaInfo(cfg, k.objekty.posta.get()));
  j.Kluc("bezpecnost");
  j.Hotove(z->bezpecnost);
  j.Kluc("sprievodca");
  j.Logicka(SprievodcaDostupny(r, menaPocitaca));
  j.KoniecObjektu();
  writeJSON(w, std::move(j));
}

// The rows an edit sends; the error says what is wrong with the body.
Vysledok<std::vector<ExtNameRow>> NoveRiadky(const nlohmann::json& telo) {
  if (!telo.is_object()) return Zlyhanie("telo nie je objekt JSON");
  auto it = telo.find("extensions");
  if (it == telo.end() || it->is_null()) return std::vector<ExtNameRow>();
  try {
    return it->get<std::vector<ExtNameRow>>();
  } catch (const nlohmann::json::exception& e) {
    return Zlyhanie(Chyba(e.what()));
  }
}

void Editor(const KontextWebu& k, ExtNameStore& names, const Poziadavka& r, Odpoved& w) {
  Prekladac p = k.jazyk();
  if (r.Metoda == "GET") {
    nlohmann::ordered_json j;
    j["editable"] = names.Editable();
    j["path"] = names.Path();
    j["path_skupiny"] = k.cfg.Groups;
    j["mena"] = p.Mena(k.cfg.Currency);
    nlohmann::json riadky = extNameRows(*k.objekty.store, names);
    j["extensions"] = riadky;
    writeJSON(w, j);
    return;
  }
  if (r.Metoda != "POST") {
    w.Nastav("Allow", "GET, POST");
    ChybaText(w, 405, p.T("chyba.metoda"));
    return;
  }
  auto typ = r.Hlavicka("Content-Type");
  if (!typ || !ZacinaNa(*typ, "application/json")) {
    ChybaText(w, 415, p.T("chyba.json"));
    return;
  }
  auto telo = DekodujTelo(r, w, p);
  if (!telo) return;
  auto nove = NoveRiadky(*telo);
  if (!nove) {
    ChybaText(w, 400, p.T("chyba.telo", nove.error().text()));
    return;
  }
  const std::string detail = popisZmienKlapiek(names.Riadky(), *nove);
  if (auto h = names.Replace(*nove); !h) {
    ChybaText(w, 400, h.error().text());
    return;
  }
  if (auto t = k.objekty.store->NastavTriedyKlapiek(names.Triedy()); !t) {
    Loguj("Triedy klapiek pre suhrny zoznamu hovorov sa nepodarilo ulozit: {}", t.error().text());
  }
  if (!detail.empty()) zapisAudit(*k.objekty.store, r, k, "klapky", detail);
  Loguj("Mena klapiek ulozene do {} ({} s menom)", names.Path(), names.Count());
  writeJSON(w, nlohmann::ordered_json{{"ok", true}, {"named", names.Count()}});
}

}  // namespace

void RegistrujInfo(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto drzane = std::make_shared<DrzaneInfo>(k.cfg, *k.objekty.store, AdresarWebu(k));
  m.Registruj("/api/info", k.obal([&k, drzane, mena = platforma::MenaPocitaca()](const Poziadavka& r, Odpoved& w) {
    Info(k, *drzane, mena, r, w);
  }));
}

void RegistrujEditorKlapiek(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto names = AdresarWebu(k);
  m.Registruj("/api/extnames", k.obal([&k, names](const Poziadavka& r, Odpoved& w) { Editor(k, *names, r, w); }));
}

}  // namespace brevlin
