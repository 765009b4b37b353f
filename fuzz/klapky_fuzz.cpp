// The readers of the extension files on arbitrary bytes: they must never
// crash, an error must name its place, what they read must be clean, and
// rows that pass the editor's check, written and read again, must come back
// the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/retazce.h"
#include "core/extnames.h"
#include "over.h"

using namespace brevlin;

using brevlin::fuzz::Over;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto skupiny = CitajSkupiny(text);
  if (skupiny) {
    for (const auto& [ext, sk] : *skupiny) {
      Over(!ext.empty() && Orez(ext) == ext && !RovnakeBezVelkosti(ext, "klapka"));
      Over(!sk.empty() && Orez(sk) == sk);
    }
  } else {
    Over(ZacinaNa(skupiny.error().text(), "chyba CSV na riadku "));
  }

  auto riadky = CitajKlapky(text);
  if (!riadky) {
    Over(ZacinaNa(riadky.error().text(), "chyba CSV na riadku "));
    return 0;
  }
  std::vector<ExtNameRow> dobre;
  for (ExtNameRow r : *riadky) {
    Over(!r.Ext.empty() && Orez(r.Ext) == r.Ext && !RovnakeBezVelkosti(r.Ext, "klapka"));
    Over(Orez(r.Name) == r.Name);
    Over(std::isfinite(r.Limit) && r.Limit >= 0);
    Over(r.Sukromie.empty() || r.Sukromie == "diskretna" || r.Sukromie == "skryta");
    Over(!extLess(r.Ext, r.Ext));
    if (skupiny) {
      if (auto it = skupiny->find(r.Ext); it != skupiny->end()) r.Skupina = it->second;
    }
    if (normalizeExtNameRows({r})) dobre.push_back(r);
  }

  // What the editor would save reads back as the same directory.
  auto ciste = normalizeExtNameRows(dobre);
  Over(ciste.has_value());
  for (std::size_t i = 1; i < ciste->riadky.size(); ++i) {
    Over(extLess(ciste->riadky[i - 1].Ext, ciste->riadky[i].Ext));
    Over(!extLess(ciste->riadky[i].Ext, ciste->riadky[i - 1].Ext));
  }
  auto znova = CitajKlapky(ObsahKlapiek(ciste->riadky));
  auto znovaSkupiny = CitajSkupiny(ObsahSkupin(ciste->riadky));
  Over(znova.has_value() && znovaSkupiny.has_value());
  Over(znova->size() == ciste->riadky.size());
  for (std::size_t i = 0; i < znova->size(); ++i) {
    ExtNameRow r = (*znova)[i];
    if (auto it = znovaSkupiny->find(r.Ext); it != znovaSkupiny->end()) r.Skupina = it->second;
    Over(r == ciste->riadky[i]);
  }
  return 0;
}
