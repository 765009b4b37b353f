// The risky-prefix file on arbitrary bytes: the parser must never crash,
// what it keeps must be clean, and the lookup must find every digit prefix
// of the list as itself, the longest match winning.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/retazce.h"
#include "over.h"
#include "security/fraud_rizikove.h"

using namespace brevlin;

using brevlin::fuzz::Over;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = rozoberRizikove(text);
  for (const RizikovyPrefix& p : v) {
    Over(!p.Prefix.empty() && Orez(p.Prefix) == p.Prefix && !RovnakeBezVelkosti(p.Prefix, "prefix"));
    Over(Orez(p.Nazov) == p.Nazov);
    Over(MaleAscii(p.Kategoria) == p.Kategoria && Orez(p.Kategoria) == p.Kategoria);
    Over(MaleAscii(p.Plan) == p.Plan && Orez(p.Plan) == p.Plan);
  }
  RizikoveCisla zoznam(v, "fuzz");
  Over(zoznam.Pocet() == static_cast<int>(v.size()));
  for (std::size_t i = 1; i < zoznam.Prefixy().size(); ++i) {
    Over(zoznam.Prefixy()[i - 1].Prefix.size() >= zoznam.Prefixy()[i].Prefix.size());
  }
  for (const RizikovyPrefix& p : v) {
    auto n = zoznam.Najdi(p.Prefix);
    if (SamCislice(p.Prefix)) {
      Over(n.has_value() && n->Prefix == p.Prefix);
    } else {
      Over(!n.has_value());
    }
  }
  // Any text as a number: what is found is a prefix of it.
  if (auto n = zoznam.Najdi(text)) Over(ZacinaNa(Orez(text), n->Prefix));
  return 0;
}
