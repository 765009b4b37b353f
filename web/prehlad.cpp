#include "web/prehlad.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "billing/fakturacia.h"
#include "billing/predaj.h"
#include "billing/rating.h"
#include "core/extnames.h"
#include "store/store.h"
#include "web/filter.h"
#include "web/uvolnenie_pamate.h"

namespace brevlin {

namespace {

// A period is read whole; the limit only guards the memory.
constexpr std::int64_t kNajviacHovorov = 1'000'000;
constexpr std::size_t kMesiacovPrehladu = 12;
constexpr std::size_t kPrvychRiadkov = 10;

struct Destinacia {
  std::string nazov;
  std::int64_t hovorov = 0;
  double cena = 0;
};

class Prehlad {
public:
  explicit Prehlad(const KontextWebu& k)
      : k_(k), names_(k.objekty.names ? k.objekty.names : std::make_shared<ExtNameStore>("", "")) {}

  void Suhrn(const Poziadavka& r, Odpoved& w) const {
    if (!OverHladanie(r, w, k_.jazyk())) return;
    CallFilter f = filter(r);
    StranaRozuctovania s = k_.objekty.store->HovoryNaRozuctovanie(f);
    if (s.chyba) {
      ChybaText(w, 500, s.chyba->text());
      return;
    }
    Config cfg = k_.objekty.predaj ? k_.objekty.predaj->SPredajom(k_.cfg) : k_.cfg;
    nlohmann::ordered_json j = ZostavRozuctovanie(s.hodnota.hovory, cfg, *names_);
    writeJSON(w, j);
  }

  void Mesiace(const Poziadavka& r, Odpoved& w) const {
    if (!OverHladanie(r, w, k_.jazyk())) return;
    CallFilter f = filter(r);
    // The allocation's own read, with the destination names the list of
    // destinations groups by: the calls as the call list groups them.
    StranaRozuctovania s = k_.objekty.store->HovoryNaRozuctovanie(f, true);
    if (s.chyba) {
      ChybaText(w, 500, s.chyba->text());
      return;
    }
    // The overview keeps the settings read at start, resale included.
    Rozuctovanie obdobie = ZostavRozuctovanie(s.hodnota.hovory, k_.cfg, *names_);
    const std::vector<Destinacia> najdrahsie = destinacie(s.hodnota.hovory);
    s = {};

    // The current billing period and the eleven before it, each found from
    // the second before the next one starts, so a month with a
    // daylight-saving change still starts at local midnight.
    std::vector<ZuctovacieObdobie> obdobia;
    obdobia.push_back(ZuctovacieObdobiePre(k_.teraz(), k_.cfg.BillingStartDay));
    while (obdobia.size() < kMesiacovPrehladu) {
      obdobia.push_back(ZuctovacieObdobiePre(obdobia.back().Od.PridajSekundy(-1), k_.cfg.BillingStartDay));
    }
    std::reverse(obdobia.begin(), obdobia.end());
    nlohmann::ordered_json mesiace = nlohmann::ordered_json::array();
    for (const ZuctovacieObdobie& o : obdobia) {
      CallFilter m;
      m.From = o.Od;
      m.To = o.Do;
      m.Limit = kNajviacHovorov;
      m.Zoskupit = true;
      StranaRozuctovania h = k_.objekty.store->HovoryNaRozuctovanie(m);
      if (h.chyba) {
        ChybaText(w, 500, h.chyba->text());
        return;
      }
      Datum d = o.Od.Rozloz();
      nlohmann::ordered_json mesiac;
      mesiac["obdobie"] = fmt::format("{:02}/{:04}", d.mesiac, d.rok);
      mesiac["od"] = FormatujDatumISO(o.Od);
      mesiac["cena"] = ZostavRozuctovanie(h.hodnota.hovory, k_.cfg, *names_).Zaklad;
      mesiace.push_back(std::move(mesiac));
    }

    nlohmann::ordered_json j;
    j["mesiace"] = std::move(mesiace);
    nlohmann::ordered_json klapky = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < obdobie.Klapky.size() && i < kPrvychRiadkov; ++i) klapky.push_back(obdobie.Klapky[i]);
    j["klapky"] = std::move(klapky);
    nlohmann::ordered_json dest = nlohmann::ordered_json::array();
    for (const Destinacia& d : najdrahsie) {
      dest.push_back({{"nazov", d.nazov}, {"hovorov", d.hovorov}, {"cena", d.cena}});
    }
    j["destinacie"] = std::move(dest);
    j["spolu"] = obdobie.Zaklad;
    j["spolu_s_dph"] = obdobie.SpoluSDPH;
    writeJSON(w, j);
  }

private:
  CallFilter filter(const Poziadavka& r) const {
    // Hidden extensions count in every sum.
    CallFilter f = filterZHodnot(r.Parametre(), k_.cfg, names_.get(), k_.teraz());
    f.Limit = kNajviacHovorov;
    return f;
  }

  // The calls with a cost by destination name, the dearest first.
  std::vector<Destinacia> destinacie(const std::vector<HovorRozuctovania>& hovory) const {
    const std::string nezname = k_.jazyk().T("prehlad.neznama_destinacia");
    std::map<std::string, Destinacia, std::less<>> skupiny;
    for (const HovorRozuctovania& c : hovory) {
      if (c.Cost <= 0) continue;
      const std::string& meno = c.DstName.empty() ? nezname : c.DstName;
      auto it = skupiny.find(meno);
      if (it == skupiny.end()) it = skupiny.emplace(meno, Destinacia{meno}).first;
      Destinacia& d = it->second;
      d.hovorov++;
      d.cena += c.Cost;
    }
    std::vector<Destinacia> v;
    v.reserve(skupiny.size());
    for (auto& [meno, d] : skupiny) {
      d.cena = ZaokruhliNa(d.cena, 2);
      v.push_back(std::move(d));
    }
    // Equal costs keep the name order, so the list comes out the same each time.
    std::stable_sort(v.begin(), v.end(), [](const Destinacia& a, const Destinacia& b) { return a.cena > b.cena; });
    if (v.size() > kPrvychRiadkov) v.resize(kPrvychRiadkov);
    return v;
  }

  const KontextWebu& k_;
  std::shared_ptr<ExtNameStore> names_;
};

}  // namespace

void RegistrujPrehlad(Smerovac& m, const KontextWebu& k) {
  if (k.objekty.store == nullptr) return;
  auto p = std::make_shared<Prehlad>(k);
  m.Registruj("/api/summary",
              k.obal(k.tazke(SUvolnenimPamate([p](const Poziadavka& r, Odpoved& w) { p->Suhrn(r, w); }))));
  m.Registruj("/api/prehlad",
              k.obal(k.tazke(SUvolnenimPamate([p](const Poziadavka& r, Odpoved& w) { p->Mesiace(r, w); }))));
}

}  // namespace brevlin
