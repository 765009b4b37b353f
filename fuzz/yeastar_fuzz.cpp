// The readers of the Yeastar API's answers on arbitrary bytes: they must
// never crash, an answer they take nests no deeper than any outside JSON may,
// and every call they make must carry its prefixed identity, a direction the
// import knows and a start.
#include <cstdint>
#include <string_view>

#include "base/retazce.h"
#include "core/citanie_json.h"
#include "fuzz/over.h"
#include "pbx/yeastar_zaznamy.h"

using namespace brevlin;
using brevlin::fuzz::Hlbka;
using brevlin::fuzz::Over;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto odpoved = CitajOdpovedYeastar(text);
  if (!odpoved) return 0;
  const auto& telo = odpoved->telo;
  Over(Hlbka(telo) <= kNajviacVnoreniaJSON);
  // What the login reads of the token.
  (void)textAleboCislo(telo.contains("access_token") ? &telo["access_token"] : nullptr);
  if (auto strana = CitajStranuCDR(telo, 4)) {
    Over(strana->hovory.size() <= strana->prvkov);
    for (const Call& c : strana->hovory) {
      Over(ZacinaNa(c.UniqueID, "yeastar:"));
      Over(c.LinkedID.empty() || ZacinaNa(c.LinkedID, "yeastar:"));
      Over(c.Direction == "in" || c.Direction == "out" || c.Direction == "internal");
      Over(!c.Start.JeNula());
      Over(!c.Status.empty());
    }
  }
  for (bool sId : {true, false}) {
    if (auto klapky = CitajKlapky(telo, sId)) {
      for (const auto& k : *klapky) Over(Orez(k.cislo) == k.cislo && Orez(k.meno) == k.meno);
    }
  }
  (void)CitajBlokovanie(telo);
  if (auto linky = CitajLinky(telo)) {
    for (const auto& m : *linky) Over(!m.empty() && Orez(m) == m);
  }
  return 0;
}
