// The SMDR line readers on arbitrary bytes: the first byte picks the profile,
// the rest is cut into lines as the network reader cuts them. No line may
// crash a reader; a call it gives must be well formed, and a notice for the
// daily log must carry no control character from the line.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "pbx/riadky.h"
#include "pbx/smdr_citace.h"
#include "pbx/smdr_profily.h"

using namespace brevlin;

namespace {

void Skontroluj(const Call& c, bool openscape) {
  std::string_view uid = c.UniqueID;
  if (uid.substr(0, openscape ? 10 : 5) != (openscape ? "openscape:" : "smdr:")) std::abort();
  if (c.Status != (c.BillSec == 0 ? "NO ANSWER" : "ANSWERED")) std::abort();
  if (c.Direction != "in" && c.Direction != "out" && c.Direction != "internal") std::abort();
  if (c.Start.JeNula()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& profily = smdrProfily();
  const smdrProfil& p = profily[data[0] % profily.size()].second;
  // The profile's patterns and layouts, as the collector takes them.
  static std::vector<std::shared_ptr<const re2::RE2>> skompilovane[8];
  auto& vzory = skompilovane[data[0] % profily.size()];
  if (vzory.empty() && !p.Vzor.empty()) {
    vzory.push_back(std::make_shared<re2::RE2>(p.Vzor));
    for (const auto& v : p.DalsieVzory) vzory.push_back(std::make_shared<re2::RE2>(v));
  }
  std::vector<std::string> layouty{p.TimeLayout};
  layouty.insert(layouty.end(), p.DalsieLayouty.begin(), p.DalsieLayouty.end());
  CitacSMDR citac(&p, vzory, layouty, 1 + (data[0] >> 4) % 6);
  DelicRiadkov delic(1024);
  auto riadok = [&](std::string_view r) {
    VysledokRiadku v = citac.rozober(r);
    if (v.hovor) Skontroluj(*v.hovor, p.OpenScape);
    if (v.znova) {
      if (!p.OpenScape || v.znova->LinkedID != v.znova->UniqueID) std::abort();
      Skontroluj(*v.znova, true);
    }
    for (const auto& o : v.oznamy) {
      for (unsigned char ch : o.text) {
        if (ch < 0x20 || ch == 0x7F) std::abort();
      }
    }
  };
  delic.Pridaj(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), riadok);
  delic.Koniec(riadok);
  return 0;
}
