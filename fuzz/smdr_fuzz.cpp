// The SMDR line readers on arbitrary bytes: the first byte picks the profile
// (from 0xF8 up an own layout whose fields take any bytes, so that only the
// field bounds stand between a line and a call), the rest is cut into lines
// as the network reader cuts them. No line may crash a reader; a call it
// gives must be well formed, within the bounds of its fields and of a
// plausible call, and a notice for the daily log must carry no control
// character from the line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "base/retazce.h"
#include "core/collector.h"
#include "pbx/prenos/riadky.h"
#include "pbx/smdr_citace.h"
#include "pbx/smdr_polia.h"
#include "pbx/smdr_profily.h"

using namespace brevlin;

namespace {

constexpr const char* kVolnyVzor =
    R"(^(?P<datum>[^ ]*) (?P<cas>[^;]*);(?P<klapka>[^;]*);(?P<cislo>[^;]*);(?P<linka>[^;]*);(?P<smer>[^;]*);)"
    R"((?P<zvonenie>[^;]*);(?P<trvanie>[^;]*))";

bool BezRiadiacich(std::string_view s) { return std::none_of(s.begin(), s.end(), RiadiaciZnak); }

void Skontroluj(const Call& c, bool openscape) {
  std::string_view uid = c.UniqueID;
  if (uid.substr(0, openscape ? 10 : 5) != (openscape ? "openscape:" : "smdr:")) std::abort();
  if (c.Status != (c.BillSec == 0 ? "NO ANSWER" : "ANSWERED")) std::abort();
  if (c.Direction != "in" && c.Direction != "out" && c.Direction != "internal") std::abort();
  if (c.Start.JeNula()) std::abort();
  if (c.BillSec < 0 || c.BillSec > c.Duration || c.Duration > kNajdlhsieTrvanie) std::abort();
  for (const std::string* s : {&c.Src, &c.Dst, &c.Ext}) {
    if (s->size() > poleSMDR::kCislo.najviac || !BezRiadiacich(*s)) std::abort();
  }
  if (c.Trunk.size() > poleSMDR::kLinka.najviac || !BezRiadiacich(c.Trunk) || !BezRiadiacich(c.UniqueID) ||
      !BezRiadiacich(c.LinkedID)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& profily = smdrProfily();
  const bool vlastny = data[0] >= 0xF8;
  const std::size_t i = vlastny ? profily.size() : data[0] % profily.size();
  const smdrProfil* p = vlastny ? nullptr : &profily[i].second;
  // The profile's patterns and layouts, as the collector takes them.
  static std::vector<std::shared_ptr<const re2::RE2>> skompilovane[8];
  auto& vzory = skompilovane[i];
  if (vzory.empty() && vlastny) vzory.push_back(std::make_shared<re2::RE2>(kVolnyVzor));
  if (vzory.empty() && p != nullptr && !p->Vzor.empty()) {
    vzory.push_back(std::make_shared<re2::RE2>(p->Vzor));
    for (const auto& v : p->DalsieVzory) vzory.push_back(std::make_shared<re2::RE2>(v));
  }
  std::vector<std::string> layouty{p != nullptr ? p->TimeLayout : "02/01/2006 15:04:05"};
  if (p != nullptr) layouty.insert(layouty.end(), p->DalsieLayouty.begin(), p->DalsieLayouty.end());
  const bool openscape = p != nullptr && p->OpenScape;
  CitacSMDR citac(p, vzory, layouty, 1 + (data[0] >> 4) % 6);
  DelicRiadkov delic(1024);
  auto riadok = [&](std::string_view r) {
    VysledokRiadku v = citac.rozober(r);
    if (v.hovor) Skontroluj(*v.hovor, openscape);
    if (v.znova) {
      if (!openscape || v.znova->LinkedID != v.znova->UniqueID) std::abort();
      Skontroluj(*v.znova, true);
    }
    for (const auto& o : v.oznamy) {
      if (!BezRiadiacich(o.text)) std::abort();
    }
  };
  delic.Pridaj(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), riadok);
  delic.Koniec(riadok);
  return 0;
}
