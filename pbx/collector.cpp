#include "pbx/collector.h"

#include <array>
#include <string_view>

#include "base/retazce.h"
#include "pbx/freepbx.h"
#include "pbx/grandstream.h"
#include "pbx/smdr.h"
#include "pbx/threecx.h"
#include "pbx/threecx_cdr.h"
#include "pbx/yeastar.h"

namespace brevlin {

[[nodiscard]] Vysledok<std::shared_ptr<Collector>> NewCollector(const Config& cfg, std::stop_token stop) {
  if (cfg.PBXType == "freepbx") {
    auto k = NewFreePBXCollector(cfg, {}, kNajviacRiadkovCDR, kDavkaCDR, std::move(stop));
    if (!k) return Zlyhanie(k.error());
    return std::shared_ptr<Collector>(std::move(*k));
  }
  if (JeTypSMDR(cfg.PBXType)) {
    auto k = NewSMDRCollector(cfg);
    if (!k) return Zlyhanie(k.error());
    return std::shared_ptr<Collector>(std::move(*k));
  }
  if (cfg.PBXType == "yeastar")
    return NewYeastarCollector(cfg).map([](auto k) { return std::shared_ptr<Collector>(k); });
  if (cfg.PBXType == "grandstream" || cfg.PBXType == "ucm")
    return NewGrandstreamCollector(cfg).map([](auto k) { return std::shared_ptr<Collector>(k); });
  if (cfg.PBXType == "3cx" || cfg.PBXType == "threecx") {
    return NewThreeCXCollector(cfg).map([](auto k) { return std::shared_ptr<Collector>(k); });
  }
  if (JeTypCDR3CX(cfg.PBXType)) {
    auto k = NewThreeCXCDRCollector(cfg);
    if (!k) return Zlyhanie(k.error());
    return std::shared_ptr<Collector>(std::move(*k));
  }
  return Zlyhanie("neznamy typ ustredne: {} (podporovane: freepbx, yeastar, 3cx, 3cx-cdr, grandstream, smdr)",
                  Citat(cfg.PBXType));
}

namespace {
template <class J> void DoJSON(J& j, const TypUstredne& t) {
  j = J{{"kod", t.Kod}, {"nazov", t.Nazov}, {"popis", t.Popis}, {"historia", t.Historia}};
  if (t.Skryty) j["skryty"] = true;
}
}  // namespace

void to_json(nlohmann::ordered_json& j, const TypUstredne& t) { DoJSON(j, t); }
void to_json(nlohmann::json& j, const TypUstredne& t) { DoJSON(j, t); }

// The kinds in the wizard's order: code, display name, past calls, hidden.
struct DruhUstredne {
  const char* kod;
  const char* nazov;
  const char* popis;  // the key of its description
  bool historia;
  bool skryty;
};
constexpr std::array<DruhUstredne, 6> kDruhy = {{
    {"freepbx", "FreePBX / Asterisk", "ustredna.freepbx", true, false},
    {"yeastar", "Yeastar P-Series", "ustredna.yeastar", true, false},
    {"3cx", "3CX V20", "ustredna.3cx", true, false},
    {"3cx-cdr", "3CX – CDR socket", "ustredna.3cx_cdr", false, true},
    {"grandstream", "Grandstream UCM", "ustredna.grandstream", true, false},
    {"smdr", "OpenScape Business, Alcatel OXO, Panasonic KX-NS, Avaya IP Office", "ustredna.smdr", false, false},
}};

std::vector<TypUstredne> PodporovaneUstredneV(const Prekladac& p) {
  std::vector<TypUstredne> v;
  for (const DruhUstredne& d : kDruhy) v.push_back({d.kod, d.nazov, p.T(d.popis), d.historia, d.skryty});
  return v;
}

std::string NazovUstredne(std::string_view typ) {
  std::string_view kod = typ;
  if (typ == "threecx") kod = "3cx";
  if (JeTypCDR3CX(typ)) kod = "3cx-cdr";
  if (typ == "ucm") kod = "grandstream";
  if (JeTypSMDR(typ)) kod = "smdr";
  for (const DruhUstredne& d : kDruhy) {
    if (d.kod == kod) return d.nazov;
  }
  return std::string(typ);
}

}  // namespace brevlin
