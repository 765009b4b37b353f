#include "security/sukromie.h"

#include <functional>
#include <mutex>
#include <unordered_set>

#include "base/retazce.h"
#include "billing/rating.h"

namespace brevlin {

namespace {

// Masks the outside number of one call in place, with settings read once and
// the level of its extension.
void Maskuj(Call& c, const SukromieConfig& cfg, std::string_view uroven) {
  if (cfg.MaskovatCislic <= 0) return;
  if (!cfg.MaskovatVsetkym && uroven.empty()) return;
  if (c.Direction == kInterny) return;
  std::string& cislo = c.Direction == kPrichadzajuci ? c.Src : c.Dst;
  cislo = MaskujCislo(cislo, cfg.MaskovatCislic);
}

}  // namespace

Sukromie::Sukromie(SukromieConfig cfg, std::shared_ptr<const ExtNameStore> names)
    : names_(std::move(names)), cfg_(std::move(cfg)) {}

std::shared_ptr<Sukromie> NoveSukromie(SukromieConfig cfg, std::shared_ptr<const ExtNameStore> names) {
  return std::make_shared<Sukromie>(std::move(cfg), std::move(names));
}

SukromieConfig Sukromie::Nastavenie() const {
  std::shared_lock l(mu_);
  return cfg_;
}

void Sukromie::Nastav(SukromieConfig cfg) {
  std::unique_lock l(mu_);
  cfg_ = std::move(cfg);
}

std::string Sukromie::Uroven(std::string_view ext) const {
  return names_ ? names_->UrovenSukromia(ext) : std::string();
}

bool Sukromie::Skryta(std::string_view ext) const { return Uroven(ext) == kSkryta; }

bool Sukromie::niektoraChranena(const std::vector<std::string>& klapky) const {
  for (const auto& k : klapky) {
    if (!Uroven(Orez(k)).empty()) return true;
  }
  return false;
}

Call Sukromie::MaskujHovor(Call c) const {
  SukromieConfig cfg = Nastavenie();
  if (cfg.MaskovatCislic <= 0) return c;
  Maskuj(c, cfg, cfg.MaskovatVsetkym ? std::string() : Uroven(c.Ext));
  return c;
}

std::vector<Call> Sukromie::MaskujHovory(std::vector<Call> hovory) const {
  for (auto& c : hovory) c = MaskujHovor(std::move(c));
  return hovory;
}

std::vector<Call> Sukromie::ZobrazHovory(std::vector<Call> hovory) const {
  // In place, with the settings read once: the export shows a month a
  // piece at a time through here.
  const SukromieConfig cfg = Nastavenie();
  std::size_t zobrazenych = 0;
  for (std::size_t i = 0; i < hovory.size(); ++i) {
    Call& c = hovory[i];
    const std::string uroven = Uroven(c.Ext);
    if (uroven == kSkryta) continue;
    Maskuj(c, cfg, uroven);
    if (zobrazenych != i) std::swap(hovory[zobrazenych], c);
    ++zobrazenych;
  }
  hovory.resize(zobrazenych);
  return hovory;
}

std::string Sukromie::MaskujPopis(std::string_view popis, const std::vector<std::string>& klapky) const {
  SukromieConfig cfg = Nastavenie();
  if (popis.empty() || cfg.MaskovatCislic <= 0) return std::string(popis);
  if (!cfg.MaskovatVsetkym && !niektoraChranena(klapky)) return std::string(popis);
  std::vector<std::string> casti = Rozdel(popis, ',');
  for (auto& cast : casti) {
    std::string_view cislo = Orez(cast);
    if (!SamCislice(cislo)) continue;
    std::size_t kde = cast.find(cislo);
    std::string maskovane = MaskujCislo(cislo, cfg.MaskovatCislic);
    cast.replace(kde, cislo.size(), maskovane);
  }
  return Spoj(casti, ",");
}

namespace {

// The help-line test with a way to bring a prefix into the form of the
// call's normalised number; none compares the prefixes as written only.
bool JeLinkaPomoci(const SukromieConfig& cfg, const Call& c,
                   const std::function<std::string(std::string_view)>& normalizuj) {
  if (cfg.LinkyPomoci.empty()) return false;
  const std::string& cislo = c.Direction == kPrichadzajuci ? c.Src : c.Dst;
  if (cislo.empty()) return false;
  for (const auto& p : cfg.LinkyPomoci) {
    std::string_view predvolba = Orez(p);
    if (predvolba.empty()) continue;
    if (ZacinaNa(cislo, predvolba)) return true;
    if (normalizuj) {
      std::string n = normalizuj(predvolba);
      if (!n.empty() && ZacinaNa(cislo, n)) return true;
    }
  }
  return false;
}

}  // namespace

bool Sukromie::LinkaPomoci(const Call& c, const CislovaciPlan& plan) const {
  return JeLinkaPomoci(Nastavenie(), c, [&plan](std::string_view p) { return NormalizujPredvolbu(plan, p); });
}

bool Sukromie::LinkaPomoci(const Call& c, const Tarifikacia* rating) const {
  if (rating == nullptr) return JeLinkaPomoci(Nastavenie(), c, {});
  if (const auto* trunky = dynamic_cast<const TrunkRating*>(rating)) return LinkaPomoci(c, trunky->PlanPre(c.Trunk));
  // Another rating tells no plan: its normalisation of whole numbers is
  // the best guess, and it serves prefixes long enough to be read as numbers.
  return JeLinkaPomoci(Nastavenie(), c, [rating, &c](std::string_view p) {
    std::string src;
    std::string dst(p);
    rating->Normalizuj(kOdchadzajuci, c.Trunk, src, dst);
    return dst;
  });
}

std::string NormalizujPredvolbu(const CislovaciPlan& plan, std::string_view predvolba) {
  const CislovaciPlan& p = plan.alebo();
  std::string_view orez = Orez(predvolba);
  bool plus = ZacinaNa(orez, "+");
  std::string_view telo = plus ? orez.substr(1) : orez;
  if (!SamCislice(telo)) return std::string(orez);
  std::string t = plus ? "00" + std::string(telo) : std::string(telo);
  const std::size_t dlzka = static_cast<std::size_t>(p.NarodnaDlzka);
  if (!p.Predvolba.empty()) {
    // The plan rewrites every real number behind "00" and its own country
    // code, so a prefix in that form is rewritten whatever its length.
    const std::string medzinarodna = "00" + p.Predvolba;
    if (ZacinaNa(t, medzinarodna) && t.size() > medzinarodna.size()) {
      return p.narodny(std::string_view(t).substr(medzinarodna.size()));
    }
    // The bare country code only before a whole national number.
    if (dlzka > 0 && ZacinaNa(t, p.Predvolba) && t.size() == p.Predvolba.size() + dlzka) {
      return p.narodny(std::string_view(t).substr(p.Predvolba.size()));
    }
  }
  // A plan without the national 0 drops it from numbers of full length, so
  // from every prefix that such a number can begin with.
  if (!p.NarodnaNula && dlzka > 0 && t.size() >= 2 && t.size() <= dlzka + 1 && t[0] == '0' && t[1] != '0') {
    return t.substr(1);
  }
  return t;
}

std::string MaskujCislo(std::string_view cislo, int cislic) {
  std::string s(cislo);
  if (cislic <= 0) return s;
  // Digits are single bytes in UTF-8 and never part of another character, so
  // walking the bytes from the end walks the characters.
  int zostava = cislic;
  for (std::size_t i = s.size(); i > 0 && zostava > 0; --i) {
    char& z = s[i - 1];
    if (z >= '0' && z <= '9') {
      z = 'x';
      --zostava;
    }
  }
  return s;
}

std::vector<std::string> OcistiLinkyPomoci(const std::vector<std::string>& zoznam) {
  std::vector<std::string> out;
  std::unordered_set<std::string> videne;
  for (const auto& z : zoznam) {
    std::string p(Orez(z));
    if (p.empty() || !videne.insert(p).second) continue;
    out.push_back(std::move(p));
  }
  return out;
}

bool PlatnyPocetCislic(int n) { return n == 0 || n == 3 || n == 4; }

SukromieConfig Nastavenie(const Sukromie* s) { return s ? s->Nastavenie() : SukromieConfig{}; }

std::vector<Call> MaskujHovory(const Sukromie* s, std::vector<Call> hovory) {
  if (s == nullptr || hovory.empty()) return hovory;
  return s->MaskujHovory(std::move(hovory));
}

std::vector<Call> ZobrazHovory(const Sukromie* s, std::vector<Call> hovory) {
  if (s == nullptr || hovory.empty()) return hovory;
  return s->ZobrazHovory(std::move(hovory));
}

std::string MaskujPopis(const Sukromie* s, std::string_view popis, const std::vector<std::string>& klapky) {
  return s ? s->MaskujPopis(popis, klapky) : std::string(popis);
}

bool LinkaPomoci(const Sukromie* s, const Call& c, const CislovaciPlan& plan) {
  return s != nullptr && s->LinkaPomoci(c, plan);
}

}  // namespace brevlin
