#include "web/hranice_nastaveni.h"

#include "base/retazce.h"
#include "core/config.h"
#include "web/web.h"

namespace brevlin {

namespace {

std::size_t Znakov(std::string_view s) { return static_cast<std::size_t>(PocetZnakov(s)); }

const HranicaPola* Najdi(const HraniceNastaveni& h, std::string_view cesta) {
  for (const auto& p : h.polia) {
    if (p.cesta == cesta) return &p;
  }
  return nullptr;
}

std::string Pripoj(const std::string& cesta, std::string_view kluc) {
  return cesta.empty() ? std::string(kluc) : cesta + "." + std::string(kluc);
}

// Walks one value; `cesta` is the lookup path, `meno` the field as sent.
class Prechod {
public:
  explicit Prechod(const HraniceNastaveni& h) : h_(h) {}

  std::optional<PrekrocenePole> Hodnota(const nlohmann::json& j, const std::string& cesta, const std::string& meno) {
    if (j.is_string()) {
      const HranicaPola* p = Najdi(h_, cesta);
      std::size_t najviac = p ? p->najviac : h_.textu;
      if (Znakov(j.get_ref<const std::string&>()) > najviac) return PrekrocenePole{meno, najviac, false};
      return std::nullopt;
    }
    if (j.is_array()) return Zoznam(j, cesta, meno);
    if (j.is_object()) return Objekt(j, cesta, meno);
    return std::nullopt;
  }

private:
  std::optional<PrekrocenePole> Pocet(std::size_t n, const std::string& cesta, const std::string& meno) const {
    const HranicaPola* p = Najdi(h_, cesta);
    std::size_t najviac = p ? p->najviac : h_.poloziek;
    if (n > najviac) return PrekrocenePole{meno, najviac, true};
    return std::nullopt;
  }

  std::optional<PrekrocenePole> Zoznam(const nlohmann::json& j, const std::string& cesta, const std::string& meno) {
    if (auto o = Pocet(j.size(), cesta, meno)) return o;
    for (const auto& x : j) {
      if (auto o = Hodnota(x, cesta + "[]", meno)) return o;
    }
    return std::nullopt;
  }

  std::optional<PrekrocenePole> Objekt(const nlohmann::json& j, const std::string& cesta, const std::string& meno) {
    // The body itself is bounded by the request's size alone.
    if (!cesta.empty()) {
      if (auto o = Pocet(j.size(), cesta, meno)) return o;
    }
    const HranicaPola* p = cesta.empty() ? nullptr : Najdi(h_, cesta);
    const bool mapa = p != nullptr && p->znakovMena > 0;
    for (const auto& [kluc, h] : j.items()) {
      if (mapa && Znakov(kluc) > p->znakovMena) return PrekrocenePole{meno, p->znakovMena, false};
      // The name of an entry is the user's own; it is shown only once it
      // is known to be short.
      std::string dalsia = Pripoj(cesta, mapa ? std::string("*") : MaleAscii(kluc));
      if (auto o = Hodnota(h, dalsia, Pripoj(meno, kluc))) return o;
    }
    return std::nullopt;
  }

  const HraniceNastaveni& h_;
};

}  // namespace

std::optional<PrekrocenePole> PrveNadHranicou(const nlohmann::json& telo, const HraniceNastaveni& h) {
  return Prechod(h).Hodnota(telo, "", "");
}

int StatusZmenyNastaveni(const Chyba& e) { return NadHranicouKonfiguracie(e) ? 400 : 500; }

std::string TextHranice(const PrekrocenePole& p, const Prekladac& prekladac) {
  std::string najviac = prekladac.Cislo(static_cast<double>(p.najviac), 0);
  return prekladac.T(p.polozky ? "chyba.pole_poloziek" : "chyba.pole_znakov", p.pole, najviac);
}

bool VRamciHranic(const nlohmann::json& telo, const HraniceNastaveni& h, Odpoved& w, const Prekladac& p) {
  auto nad = PrveNadHranicou(telo, h);
  if (!nad) return true;
  ChybaText(w, 400, TextHranice(*nad, p));
  return false;
}

const HraniceNastaveni& HraniceSukromia() {
  // A help line is a short number; a list of them is a few dozen at most.
  static const HraniceNastaveni h{{{"linky_pomoci", 2000}, {"linky_pomoci[]", 32}}};
  return h;
}

const HraniceNastaveni& HranicePredaja() {
  static const HraniceNastaveni h{{
      {"skupiny", 500, 100},
      {"predvolene.cennik", 500},
      {"skupiny.*.cennik", 500},
  }};
  return h;
}

const HraniceNastaveni& HraniceBezpecnosti() {
  // "email" holds every recipient, separated by commas or semicolons.
  static const HraniceNastaveni h{{{"email", 500}, {"kontakt_servis", 500}, {"pravidla", 100}}};
  return h;
}

const HraniceNastaveni& HraniceSprievodcu() {
  static const HraniceNastaveni h{{
      {"trunks", 200, 100},
      {"trunks.*.operator", 100},
      {"trunks.*.pricelist", 500},
      {"threecx.trunk_names", 500, 100},
      {"threecx.trunk_names.*", 100},
      {"threecx_cdr.trunk_names", 500, 100},
      {"threecx_cdr.trunk_names.*", 100},
      {"threecx_cdr.povolene_ip", 200},
      {"threecx_cdr.polia", 200},
      {"smdr.pattern", 4000},
      {"klapky", 10000},
      {"klapky[].ext", 32},
      {"klapky[].name", 200},
  }};
  return h;
}

}  // namespace brevlin
