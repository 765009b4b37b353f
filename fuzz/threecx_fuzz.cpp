// The readers of what the 3CX API sends, on arbitrary bytes: a call-log page,
// a page of outbound rules, start times, durations and typed addresses. They
// must never crash; every call carries its prefixed identity, a direction
// the import knows and a start.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "pbx/threecx_zaznamy.h"
#include "pbx/zaznamy.h"

using namespace brevlin;

namespace {

void Over(bool podmienka) {
  if (!podmienka) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto strana = CitajStranu3CX(text, 4, {{"10000", "SIP"}})) {
    Over(strana->hovory.size() <= strana->riadkov);
    for (const Call& c : strana->hovory) {
      Over(ZacinaNa(c.UniqueID, "3cx:"));
      Over(c.LinkedID.empty() || ZacinaNa(c.LinkedID, "3cx:"));
      Over(c.Direction == "in" || c.Direction == "out" || c.Direction == "internal");
      Over(c.Direction != "internal" || c.Trunk.empty());
      Over(!c.Start.JeNula());
      Over(c.Status == "ANSWERED" || c.Status == "NO ANSWER");
    }
  }
  // The rules page as the API call hands it over.
  if (auto j = CitajJSON(text)) (void)CitajPravidla3CX(*j);
  (void)trojcxCas(text);
  (void)trvanieNaSekundy(text);
  std::string adresa = normalizujAdresu3CX(text);
  Over(adresa.empty() || adresa.back() != '/');
  Chyba odmietnute("connection refused");
  (void)napovedaPort3CX(text, &odmietnute);
  return 0;
}
