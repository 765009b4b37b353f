#include "core/extnames.h"

#include <cerrno>
#include <mutex>
#include <set>

#include "base/cesty.h"
#include "base/retazce.h"
#include "base/subory.h"
#include "core/cesty.h"
#include "core/config.h"
#include "core/log.h"

namespace brevlin {

void to_json(nlohmann::json& j, const ExtNameRow& r) {
  j = nlohmann::json{
      {"ext", r.Ext}, {"name", r.Name}, {"skupina", r.Skupina}, {"limit", r.Limit}, {"sukromie", r.Sukromie}};
}

void from_json(const nlohmann::json& j, ExtNameRow& r) {
  r = ExtNameRow{};
  if (auto it = j.find("ext"); it != j.end() && !it->is_null()) it->get_to(r.Ext);
  if (auto it = j.find("name"); it != j.end() && !it->is_null()) it->get_to(r.Name);
  if (auto it = j.find("skupina"); it != j.end() && !it->is_null()) it->get_to(r.Skupina);
  if (auto it = j.find("limit"); it != j.end() && !it->is_null()) {
    // A limit is a JSON number: the library would read true as 1, and the
    // page never sends anything else.
    if (!it->is_number()) throw nlohmann::json::type_error::create(302, "limit musí byť číslo", &*it);
    it->get_to(r.Limit);
  }
  if (auto it = j.find("sukromie"); it != j.end() && !it->is_null()) it->get_to(r.Sukromie);
}

[[nodiscard]] Hotovo SaveExtNames(const std::string& cesta, const std::vector<ExtNameRow>& riadky) {
  return zapisAtomicky(cesta, ".klapky-*.tmp", ObsahKlapiek(riadky));
}

[[nodiscard]] Hotovo SaveSkupiny(const std::string& cesta, const std::vector<ExtNameRow>& riadky) {
  return zapisAtomicky(cesta, ".skupiny-*.tmp", ObsahSkupin(riadky));
}

ExtNameStore::ExtNameStore(std::string cesta, std::string cestaSkupiny)
    : cesta_(std::move(cesta)), cestaSkupiny_(std::move(cestaSkupiny)) {}

std::string ExtNameStore::Name(std::string_view ext) const {
  std::shared_lock l(mu_);
  return names_.Name(ext);
}

std::string ExtNameStore::Label(std::string_view ext) const {
  std::shared_lock l(mu_);
  return names_.Label(ext);
}

namespace {
template <class M> typename M::mapped_type Najdi(const M& m, std::string_view k) {
  auto it = m.find(k);
  return it == m.end() ? typename M::mapped_type{} : it->second;
}
}  // namespace

std::string ExtNameStore::Skupina(std::string_view ext) const {
  std::shared_lock l(mu_);
  return Najdi(skupiny_, ext);
}

std::string ExtNameStore::UrovenSukromia(std::string_view ext) const {
  std::shared_lock l(mu_);
  return Najdi(sukromie_, ext);
}

double ExtNameStore::Limit(std::string_view ext) const {
  std::shared_lock l(mu_);
  return Najdi(limity_, ext);
}

int ExtNameStore::Count() const {
  std::shared_lock l(mu_);
  return static_cast<int>(names_.size());
}

std::vector<std::string> ExtNameStore::Skupiny() const {
  std::set<std::string> s;
  {
    std::shared_lock l(mu_);
    for (const auto& [_, sk] : skupiny_) s.insert(sk);
  }
  return {s.begin(), s.end()};
}

std::vector<std::string> ExtNameStore::KlapkyVSkupine(std::string_view skupina) const {
  std::vector<std::string> v;
  std::shared_lock l(mu_);
  for (const auto& [ext, sk] : skupiny_) {
    if (sk == skupina) v.push_back(ext);
  }
  return v;
}

std::vector<std::string> ExtNameStore::SkryteKlapky() const {
  std::vector<std::string> v;
  std::shared_lock l(mu_);
  for (const auto& [ext, u] : sukromie_) {
    if (u == kSkryta) v.push_back(ext);
  }
  return v;
}

TriedyKlapiek ExtNameStore::Triedy() const {
  TriedyKlapiek t;
  std::shared_lock l(mu_);
  for (const auto& [ext, sk] : skupiny_) t[ext].skupina = sk;
  for (const auto& [ext, u] : sukromie_) {
    if (u == kSkryta) t[ext].skryta = true;
  }
  return t;
}

std::map<std::string, ExtNameRow, PoradieKlapiek> ExtNameStore::Riadky() const {
  std::map<std::string, ExtNameRow, PoradieKlapiek> m;
  auto riadok = [&m](const std::string& ext) -> ExtNameRow& {
    auto [it, nove] = m.try_emplace(ext);
    if (nove) it->second.Ext = ext;
    return it->second;
  };
  std::shared_lock l(mu_);
  for (const auto& [ext, meno] : names_.mapa()) riadok(ext).Name = meno;
  for (const auto& [ext, limit] : limity_) riadok(ext).Limit = limit;
  for (const auto& [ext, sk] : skupiny_) riadok(ext).Skupina = sk;
  for (const auto& [ext, u] : sukromie_) riadok(ext).Sukromie = u;
  return m;
}

Hotovo ExtNameStore::Replace(const std::vector<ExtNameRow>& riadky) {
  if (cesta_.empty()) {
    return Zlyhanie("cesta k súboru s menami klapiek nie je nastavená (ext_names v config.json)");
  }
  auto ciste = normalizeExtNameRows(riadky);
  if (!ciste) return Zlyhanie(ciste.error());

  std::unique_lock l(mu_);
  // The names file's former bytes, to put back when the departments file
  // cannot follow; none when there was no file.
  std::optional<std::string> predtym;
  if (!cestaSkupiny_.empty()) {
    auto stary = CitajSubor(cesta_);
    if (stary) {
      predtym = std::move(*stary);
    } else if (!stary.error().Je(ENOENT) && !stary.error().Je(ENOTDIR)) {
      return Zlyhanie(ChybaZapisu(MenoSuboru(cesta_), cesta_, stary.error()));
    }
  }
  if (auto r = SaveExtNames(cesta_, ciste->riadky); !r) return r;
  if (!cestaSkupiny_.empty()) {
    if (auto r = SaveSkupiny(cestaSkupiny_, ciste->riadky); !r) {
      Hotovo spat = predtym ? zapisAtomicky(cesta_, ".klapky-*.tmp", *predtym) : Hotovo{};
      if (!predtym) {
        if (auto z = ZmazSubor(cesta_); !z && !z.error().Je(ENOENT)) spat = Zlyhanie(z.error());
      }
      if (!spat) {
        Loguj("UPOZORNENIE: {} sa nepodarilo vratit do povodneho stavu: {}", cesta_, spat.error().text());
      }
      return r;
    }
  }

  ExtNames::Mapa mena = ciste->mena.mapa();
  std::map<std::string, double, PoradieKlapiek> limity;
  std::map<std::string, std::string, PoradieKlapiek> skupiny;
  std::map<std::string, std::string, PoradieKlapiek> sukromie;
  for (const auto& r : ciste->riadky) {
    if (r.Limit > 0) limity.emplace(r.Ext, r.Limit);
    if (!r.Skupina.empty()) skupiny.emplace(r.Ext, r.Skupina);
    if (!r.Sukromie.empty()) sukromie.emplace(r.Ext, r.Sukromie);
  }
  names_ = ExtNames(std::move(mena));
  limity_ = std::move(limity);
  skupiny_ = std::move(skupiny);
  sukromie_ = std::move(sukromie);
  zmena_.fetch_add(1, std::memory_order_release);
  return {};
}

namespace {

// The text of one of the two files; an empty path or a missing file reads as
// no text.
[[nodiscard]] Vysledok<std::string> CitajAkJe(const std::string& cesta) {
  if (cesta.empty()) return std::string();
  auto obsah = CitajSubor(cesta);
  if (!obsah && (obsah.error().Je(ENOENT) || obsah.error().Je(ENOTDIR))) return std::string();
  return obsah;
}

// Both files share one reader, so its error names the file.
Chyba VSubore(const std::string& cesta, const Chyba& e) { return Chyba::Obal(cesta + ": " + e.text(), e); }

}  // namespace

[[nodiscard]] Vysledok<std::vector<ExtNameRow>> LoadKlapky(const std::string& cesta) {
  auto text = CitajAkJe(cesta);
  if (!text) return Zlyhanie(text.error());
  auto r = CitajKlapky(*text);
  if (!r) return Zlyhanie(VSubore(cesta, r.error()));
  return r;
}

[[nodiscard]] Vysledok<std::map<std::string, std::string, PoradieKlapiek>> LoadSkupiny(const std::string& cesta) {
  auto text = CitajAkJe(cesta);
  if (!text) return Zlyhanie(text.error());
  auto r = CitajSkupiny(*text);
  if (!r) return Zlyhanie(VSubore(cesta, r.error()));
  return r;
}

Ciastocne<std::shared_ptr<ExtNameStore>> NovyKlapkyStore(const std::string& cesta, const std::string& cestaSkupiny) {
  auto names = std::make_shared<ExtNameStore>(cesta, cestaSkupiny);
  ExtNameStore& s = *names;
  auto riadky = LoadKlapky(cesta);
  if (!riadky) return {names, riadky.error()};
  ExtNames::Mapa mena;
  for (const auto& r : *riadky) {
    if (!r.Name.empty()) mena.emplace(r.Ext, r.Name);
    if (r.Limit > 0) s.limity_.emplace(r.Ext, r.Limit);
    if (!r.Sukromie.empty()) s.sukromie_.emplace(r.Ext, r.Sukromie);
  }
  s.names_ = ExtNames(std::move(mena));
  auto skupiny = LoadSkupiny(cestaSkupiny);
  if (!skupiny) return {names, skupiny.error()};
  s.skupiny_ = std::move(*skupiny);
  return {names, std::nullopt};
}

std::shared_ptr<ExtNameStore> AdresarPriStarte(const Config& cfg) {
  auto n = NovyKlapkyStore(cfg.ExtNames, cfg.Groups);
  if (n.chyba) Loguj("UPOZORNENIE: mena klapiek sa nepodarilo nacitat ({}) - klapky budu bez mien", n.chyba->text());
  if (int pocet = n.hodnota->Count(); pocet == 0) {
    Loguj("Mena klapiek nie su nastavene ({}) - doplnte ich vo webe v zalozke Klapky", cfg.ExtNames);
  } else {
    Loguj("Mena klapiek nacitane: {} ({} klapiek)", cfg.ExtNames, pocet);
  }
  return n.hodnota;
}

}  // namespace brevlin
