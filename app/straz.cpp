#include "app/straz.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "base/cesty.h"
#include "base/retazce.h"
#include "base/subory.h"
#include "core/cesty.h"
#include "core/citanie_json.h"

namespace brevlin {

std::string ZnackaZastavenia(const std::string& datovyPriecinok) { return SpojCesty(datovyPriecinok, "zastavene"); }

Hotovo OznacZastavenie(const std::string& datovyPriecinok, const Cas& teraz, const std::string& idStartu) {
  std::string obsah = FormatujRFC3339(teraz.Lokalne()) + "\r\n";
  if (!idStartu.empty()) obsah += idStartu + "\r\n";
  return zapisAtomicky(ZnackaZastavenia(datovyPriecinok), ".zastavene-*.tmp", obsah, 0644, "znacka zastavenia");
}

bool ZastaveneRucne(const std::string& datovyPriecinok, const std::string& idStartu) {
  std::string cesta = ZnackaZastavenia(datovyPriecinok);
  if (!Existuje(cesta)) return false;
  // A marker that cannot be read still exists: the stop stands.
  auto obsah = CitajSubor(cesta);
  if (!obsah || idStartu.empty()) return true;
  std::string_view o = *obsah;
  auto koniec = o.find('\n');
  if (koniec == std::string_view::npos) return true;
  std::string_view zapisany = Orez(o.substr(koniec + 1));
  return zapisany.empty() || zapisany == idStartu;
}

void ZrusZnackuZastavenia(const std::string& datovyPriecinok) { (void)ZmazSubor(ZnackaZastavenia(datovyPriecinok)); }

std::string CestaStavuStraze(const std::string& datovyPriecinok) { return SpojCesty(datovyPriecinok, "straz.json"); }

namespace {

constexpr const char* kNulovyCas = "0001-01-01T00:00:00Z";

std::string CasPamate(const Cas& c) { return c.JeNula() ? kNulovyCas : FormatujRFC3339(c.Lokalne()); }

// The zero time, written as the first moment of year 1, reads back as zero;
// a value that is not a time text gives none.
std::optional<Cas> CasZPamate(const nlohmann::json& j) {
  if (!j.is_string()) return std::nullopt;
  auto c = ParsujRFC3339(j.get_ref<const std::string&>());
  if (!c) return std::nullopt;
  if (c->Rozloz().rok <= 1) return Cas();
  return c->Lokalne();
}

}  // namespace

StavStraze DekodujStavStraze(std::string_view json) {
  auto precitane = CitajJSON(json);
  if (!precitane || !precitane->is_object()) return {};
  const nlohmann::json& j = *precitane;
  StavStraze m;
  if (auto r = j.find("restarty"); r != j.end() && !r->is_null()) {
    if (!r->is_array()) return {};
    for (const auto& t : *r) {
      auto c = CasZPamate(t);
      if (!c) return {};
      m.restarty.push_back(*c);
    }
  }
  for (auto [kluc, cas] : {std::pair{"ticho_do", &m.tichoDo}, std::pair{"cudzie_hlasene", &m.cudzieHlasene}}) {
    if (auto t = j.find(kluc); t != j.end()) {
      auto c = CasZPamate(*t);
      if (!c) return {};
      *cas = *c;
    }
  }
  return m;
}

StavStraze NacitajStavStraze(const std::string& cesta) {
  auto data = CitajSubor(cesta);
  if (!data) return {};
  return DekodujStavStraze(*data);
}

std::string KodujStavStraze(const StavStraze& m) {
  nlohmann::ordered_json j;
  j["restarty"] = nlohmann::ordered_json::array();
  for (const auto& t : m.restarty) j["restarty"].push_back(CasPamate(t));
  j["ticho_do"] = CasPamate(m.tichoDo);
  j["cudzie_hlasene"] = CasPamate(m.cudzieHlasene);
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Hotovo UlozStavStraze(const std::string& cesta, const StavStraze& m) {
  return zapisAtomicky(cesta, ".straz-*.tmp", KodujStavStraze(m), 0644, "pamat strazcu");
}

RozhodnutieStraze RozhodniStraz(const StavStraze& m, const Cas& teraz) {
  RozhodnutieStraze d;
  const Cas hranica = teraz.PridajSekundy(-oknoRestartovSekund);
  const Cas buducnost = teraz.PridajSekundy(odchylkaHodinSekund);
  for (const auto& t : m.restarty) {
    if (t > hranica && t <= buducnost) d.novy.restarty.push_back(t);
  }
  // A foreign program met after the address went silent is reported at once.
  d.novy.cudzieHlasene = Cas();
  Cas tichoDo = m.tichoDo;
  const Cas najdlhsieTicho = teraz.PridajSekundy(tichoPoVzdaniSekund);
  if (tichoDo > najdlhsieTicho.PridajSekundy(odchylkaHodinSekund)) tichoDo = najdlhsieTicho;
  if (!tichoDo.JeNula() && teraz < tichoDo) {
    d.novy.tichoDo = tichoDo;
  } else if (static_cast<int>(d.novy.restarty.size()) < maxRestartov) {
    d.spustit = true;
    d.novy.restarty.push_back(teraz);
  } else {
    d.vzdat = true;
    d.novy.tichoDo = teraz.PridajSekundy(tichoPoVzdaniSekund);
  }
  return d;
}

bool CudzieUzHlasene(const StavStraze& m, const Cas& teraz) {
  if (m.cudzieHlasene.JeNula() || m.cudzieHlasene > teraz.PridajSekundy(odchylkaHodinSekund)) return false;
  return teraz.Unix() - m.cudzieHlasene.Unix() <= hlasenieCudzehoSekund;
}

}  // namespace brevlin
