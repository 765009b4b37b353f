#include "web/hovory.h"

#include <algorithm>
#include <limits>

#include "base/retazce.h"
#include "billing/csv_zostavy.h"
#include "billing/predaj.h"
#include "core/extnames.h"
#include "core/log.h"
#include "security/sukromie.h"
#include "web/filter.h"
#include "web/uvolnenie_pamate.h"

namespace brevlin {

namespace {
template <class J> void CallDoJson(J& j, const Call& c) {
  j = J::object();
  j["id"] = c.ID;
  j["unique_id"] = c.UniqueID;
  j["ext"] = c.Ext;
  j["src"] = c.Src;
  j["dst"] = c.Dst;
  j["direction"] = c.Direction;
  j["start"] = FormatujRFC3339(c.Start);
  j["duration"] = c.Duration;
  j["billsec"] = c.BillSec;
  j["status"] = c.Status;
  j["cost"] = c.Cost;
  j["dst_name"] = c.DstName;
  j["operator"] = c.Operator;
  j["trunk"] = c.Trunk;
  j["ext_name"] = c.ExtName;
  j["linked_id"] = c.LinkedID;
  j["zaznamov"] = c.Zaznamov;
  if (!c.Zmazany.empty()) j["zmazany"] = c.Zmazany;
  if (!c.ZmazalKto.empty()) j["zmazal"] = c.ZmazalKto;
  j["sukromny"] = c.Sukromny;
  if (c.Predaj != 0) j["predaj"] = c.Predaj;
  if (!c.Skupina.empty()) j["skupina"] = c.Skupina;
}
}  // namespace

void to_json(nlohmann::json& j, const Call& c) { CallDoJson(j, c); }
void to_json(nlohmann::ordered_json& j, const Call& c) { CallDoJson(j, c); }

void ZapisHovor(TextJSON& j, const Call& c) {
  j.Objekt();
  j.Kluc("id");
  j.Cele(c.ID);
  j.Kluc("unique_id");
  j.Text(c.UniqueID);
  j.Kluc("ext");
  j.Text(c.Ext);
  j.Kluc("src");
  j.Text(c.Src);
  j.Kluc("dst");
  j.Text(c.Dst);
  j.Kluc("direction");
  j.Text(c.Direction);
  j.Kluc("start");
  j.Text(FormatujRFC3339(c.Start));
  j.Kluc("duration");
  j.Cele(c.Duration);
  j.Kluc("billsec");
  j.Cele(c.BillSec);
  j.Kluc("status");
  j.Text(c.Status);
  j.Kluc("cost");
  j.Desatinne(c.Cost);
  j.Kluc("dst_name");
  j.Text(c.DstName);
  j.Kluc("operator");
  j.Text(c.Operator);
  j.Kluc("trunk");
  j.Text(c.Trunk);
  j.Kluc("ext_name");
  j.Text(c.ExtName);
  j.Kluc("linked_id");
  j.Text(c.LinkedID);
  j.Kluc("zaznamov");
  j.Cele(c.Zaznamov);
  if (!c.Zmazany.empty()) {
    j.Kluc("zmazany");
    j.Text(c.Zmazany);
  }
  if (!c.ZmazalKto.empty()) {
    j.Kluc("zmazal");
    j.Text(c.ZmazalKto);
  }
  j.Kluc("sukromny");
  j.Logicka(c.Sukromny);
  if (c.Predaj != 0) {
    j.Kluc("predaj");
    j.Desatinne(c.Predaj);
  }
  if (!c.Skupina.empty()) {
    j.Kluc("skupina");
    j.Text(c.Skupina);
  }
  j.KoniecObjektu();
}

namespace {

// The export gives every call of its range, however many: it streams them
// in pieces, and the store keeps its selection as a few numbers per call
// (on disk for a large range).
constexpr std::int64_t kBezLimitu = std::numeric_limits<std::int64_t>::max();

// What the call routes share: the start-up configuration and the live
// objects behind them.
class Hovory {
public:
  explicit Hovory(const KontextWebu& k)
      : k_(k),
        store_(k.objekty.store),
        names_(k.objekty.names ? k.objekty.names : std::make_shared<ExtNameStore>("", "")),
        sukromie_(k.objekty.sukromie),
        predaj_(k.objekty.predaj) {}

  // The page's length decides: past the bound it is refused before any
  // work, a long one is answered through `tazky` (a heavy read's place).
  void Strana(const Poziadavka& r, Odpoved& w, const Handler& tazky) const {
    const std::int64_t limit = parseFilterCfg(r, k_.cfg, nullptr).Limit;
    if (limit > kNajviacHovorovNaStranu) {
      Prekladac p = k_.jazyk();
      ChybaText(w, 400, p.T("chyba.limit_velky", p.Cislo(static_cast<double>(kNajviacHovorovNaStranu), 0)));
      return;
    }
    if (limit > kNajdlhsiaLahkaStrana) return tazky(r, w);
    Zoznam(r, w);
  }

  void Zoznam(const Poziadavka& r, Odpoved& w) const {
    if (!OverHladanie(r, w, k_.jazyk())) return;
    CallFilter f = detailnyFilter(r);
    StranaHovorov s = store_->QueryCalls(f);
    if (s.chyba) {
      ChybaText(w, 500, s.chyba->text());
      return;
    }
    std::vector<Call> calls = naZobrazenie(std::move(s.hodnota.hovory));
    DoplnPredaj(calls, zivaCfg(), *names_);
    // Written straight as text: a page of objects built first cost as much as reading it.
    TextJSON j;
    j.Rezervuj(64 + 512 * calls.size());
    j.Objekt();
    j.Kluc("calls");
    if (calls.empty()) {
      j.Null();
    } else {
      j.Pole();
      for (const Call& c : calls) ZapisHovor(j, c);
      j.KoniecPola();
    }
    j.Kluc("total");
    j.Cele(s.hodnota.spolu);
    j.KoniecObjektu();
    writeJSON(w, std::move(j));
  }

  void Detail(const Poziadavka& r, Odpoved& w) const {
    auto q = r.Parametre();
    auto it = q.find("linked");
    if (it == q.end() || it->second.empty()) {
      ChybaText(w, 400, k_.jazyk().T("chyba.chyba_linked"));
      return;
    }
    Cas teraz = Cas::Teraz();
    CallFilter f;
    f.From = teraz.PridajMesiace(-12 * 20);
    f.To = teraz.PridajMesiace(12);
    f.LinkedID = it->second;
    f.BezKlapiek = names_->SkryteKlapky();
    f.Limit = 200;
    StranaHovorov s = store_->QueryCalls(f);
    if (s.chyba) {
      ChybaText(w, 500, s.chyba->text());
      return;
    }
    std::stable_sort(s.hodnota.hovory.begin(), s.hodnota.hovory.end(),
                     [](const Call& a, const Call& b) { return a.Start < b.Start; });
    std::vector<Call> legy = naZobrazenie(std::move(s.hodnota.hovory));
    nlohmann::ordered_json j;
    j["zaznamy"] = legy.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(legy);
    writeJSON(w, j);
  }

  void Akcia(const Poziadavka& r, Odpoved& w) const {
    Prekladac p = k_.jazyk();
    if (!jePost(r, w, p)) return;
    if (!OverHladanie(r, w, p)) return;
    auto telo = DekodujTelo(r, w, p);
    if (!telo) return;
    std::string akcia;
    std::vector<std::int64_t> ids;
    bool vsetko = false;
    if (auto chyba = CitajAkciu(*telo, akcia, ids, vsetko)) {
      ChybaText(w, 400, p.T("chyba.telo", *chyba));
      return;
    }
    // Hidden extensions stay in: an action over the whole query changes
    // their calls too.
    CallFilter f = parseFilterCfg(r, k_.cfg, names_.get());
    if (!vsetko) {
      if (ids.empty()) {
        ChybaText(w, 400, p.T("akcie.nic_vybrate"));
        return;
      }
      f.IDs = std::move(ids);
    }
    const std::string kto = prihlasenyPouzivatel(r, k_);
    Vysledok<std::int64_t> v;
    if (akcia == "zmazat") {
      v = store_->ZmazHovory(f, kto);
    } else if (akcia == "obnovit") {
      f.Zmazane = true;
      v = store_->ObnovHovory(f);
    } else if (akcia == "sukromny" || akcia == "pracovny") {
      v = store_->OznacSukromne(f, kto, akcia == "sukromny");
    } else {
      ChybaText(w, 400, p.T("akcie.neznama"));
      return;
    }
    if (!v) {
      ChybaText(w, 500, v.error().text());
      return;
    }
    Loguj("Akcia {} nad hovormi: {} zaznamov, vykonal {}", Citat(akcia), *v, Citat(kto));
    nlohmann::ordered_json j;
    j["ok"] = true;
    j["pocet"] = *v;
    writeJSON(w, j);
  }

  // The export streams its rows: the store hands them over a piece at a
  // time, and each piece of the file is sent before the next is made, so
  // its memory does not grow with the period.
  void Export(const Poziadavka& r, Odpoved& w) const {
    if (!OverHladanie(r, w, k_.jazyk())) return;
    CallFilter f = detailnyFilter(r);
    f.Limit = kBezLimitu;
    auto vypis = store_->OtvorVypis(f);
    if (!vypis) {
      ChybaText(w, 500, vypis.error().text());
      return;
    }
    // The first piece is read before the answer begins, so that a store
    // that cannot be read is still answered 500.
    auto prvy = std::make_shared<std::vector<Call>>();
    if (auto citanie = (*vypis)->Dalsie(kHovorovNaraz, *prvy); !citanie) {
      ChybaText(w, 500, citanie.error().text());
      return;
    }
    Config cfg = zivaCfg();
    Prekladac p = k_.jazyk();
    // The writer drops hidden extensions and masks the numbers itself.
    ZobrazenieHovorov zobrazenie = [suk = sukromie_](std::vector<Call> c) {
      return ZobrazHovory(suk.get(), std::move(c));
    };
    auto csv = std::make_shared<CsvHovorov>(*names_, zobrazenie, p, p.Mena(cfg.Currency), cfg.Predaj.Zapnute);
    w.Status = 200;
    w.Nastav("Content-Type", "text/csv; charset=utf-8");
    w.Nastav("Content-Disposition", "attachment; filename=\"" + MenoExportu(p, Cas::Teraz()) + "\"");
    std::shared_ptr<VypisHovorov> zdroj = std::move(*vypis);
    w.Prud = [zdroj, prvy, csv, cfg = std::move(cfg), names = names_](const ZapisKusu& zapis) {
      return PosliExport(*zdroj, std::move(*prvy), *csv, cfg, *names, zapis);
    };
  }

  // Calls read from the store at a time, and the size a piece of the file
  // grows to before it is sent.
  static constexpr std::size_t kHovorovNaraz = 500;
  static constexpr std::size_t kVelkostKusu = 64 * 1024;

private:
  // One piece's calls at a time, in one vector whose calls are reused.
  static bool PosliExport(VypisHovorov& zdroj, std::vector<Call> hovory, CsvHovorov& csv, const Config& cfg,
                          const ExtNameStore& names, const ZapisKusu& zapis) {
    std::string kus = csv.Hlavicka();
    kus.reserve(kVelkostKusu * 2);
    std::int64_t precitanych = 0;
    while (!hovory.empty()) {
      precitanych += static_cast<std::int64_t>(hovory.size());
      DoplnPredaj(hovory, cfg, names);
      hovory = csv.Riadky(std::move(hovory), kus);
      if (kus.size() >= kVelkostKusu) {
        if (!zapis(kus)) {
          Loguj("Export hovorov preruseny po {} hovoroch: klient odpoved neprevzal", precitanych);
          return false;
        }
        kus.clear();
      }
      if (auto r = zdroj.Dalsie(kHovorovNaraz, hovory); !r) {
        Loguj("Export hovorov preruseny po {} hovoroch: {}", precitanych, r.error().text());
        return false;
      }
    }
    return kus.empty() || zapis(kus);
  }

  CallFilter detailnyFilter(const Poziadavka& r) const {
    CallFilter f = parseFilterCfg(r, k_.cfg, names_.get());
    f.BezKlapiek = names_->SkryteKlapky();
    return f;
  }

  void withNames(std::vector<Call>& calls) const {
    for (Call& c : calls) {
      c.ExtName = names_->Name(c.Ext);
      c.Skupina = names_->Skupina(c.Ext);
    }
  }

  std::vector<Call> naZobrazenie(std::vector<Call> calls) const {
    std::vector<Call> v = ZobrazHovory(sukromie_.get(), std::move(calls));
    withNames(v);
    return v;
  }

  Config zivaCfg() const { return predaj_ ? predaj_->SPredajom(k_.cfg) : k_.cfg; }

  // The body's "akcia", "ids" and "vsetko"; a missing key keeps its empty
  // value. The reason when a key has the wrong type.
  static std::optional<std::string> CitajAkciu(const nlohmann::json& j, std::string& akcia,
                                               std::vector<std::int64_t>& ids, bool& vsetko) {
    if (!j.is_object()) return "telo nie je objekt JSON";
    if (auto it = j.find("akcia"); it != j.end() && !it->is_null()) {
      if (!it->is_string()) return "\"akcia\" nie je text";
      akcia = it->get<std::string>();
    }
    if (auto it = j.find("vsetko"); it != j.end() && !it->is_null()) {
      if (!it->is_boolean()) return "\"vsetko\" nie je true ani false";
      vsetko = it->get<bool>();
    }
    if (auto it = j.find("ids"); it != j.end() && !it->is_null()) {
      if (!it->is_array()) return "\"ids\" nie je zoznam";
      ids.reserve(it->size());
      for (const auto& x : *it) {
        if (!x.is_number_integer()) return "\"ids\" obsahuje hodnotu, ktora nie je cele cislo";
        if (x.is_number_unsigned() && x.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
          return "\"ids\" obsahuje prilis velke cislo";
        }
        ids.push_back(x.get<std::int64_t>());
      }
    }
    return std::nullopt;
  }

  const KontextWebu& k_;
  Store* store_;
  std::shared_ptr<ExtNameStore> names_;
  std::shared_ptr<Sukromie> sukromie_;
  std::shared_ptr<PredajNastavenie> predaj_;
};

}  // namespace

std::string MenoExportu(const Prekladac& p, const Cas& dnes) {
  return p.T("export.subor", FormatujDatumBezOddelovacov(Cas::Lokalny(dnes.Unix())));
}

void RegistrujHovory(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto h = std::make_shared<Hovory>(k);
  Handler dlhaStrana = k.tazke(SUvolnenimPamate([h](const Poziadavka& r, Odpoved& w) { h->Zoznam(r, w); }));
  m.Registruj("/api/calls", k.obal([h, dlhaStrana](const Poziadavka& r, Odpoved& w) { h->Strana(r, w, dlhaStrana); }));
  m.Registruj("/api/hovor", k.obal([h](const Poziadavka& r, Odpoved& w) { h->Detail(r, w); }));
  m.Registruj("/api/hovory/akcia", k.obal([h](const Poziadavka& r, Odpoved& w) { h->Akcia(r, w); }));
  m.Registruj("/api/export.csv",
              k.obal(k.exporty(SUvolnenimPamate([h](const Poziadavka& r, Odpoved& w) { h->Export(r, w); }))));
}

}  // namespace brevlin
