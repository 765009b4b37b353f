// What a Grandstream UCM sends, on arbitrary bytes: a reply body read as
// records and calls, or a challenge answered with Digest. Neither may crash;
// a page either fails with the unexpected-reply text or gives records whose
// calls carry their identity, and an answer either names the incomplete
// challenge or has the Digest form. The first byte picks which.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/retazce.h"
#include "pbx/grandstream_zaznamy.h"
#include "pbx/prenos/http_digest.h"

using namespace brevlin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    auto h = digestHlavickaS(text, "cdrapi", "tajne", "GET", "/cdrapi?offset=0", "0123456789abcdef");
    if (!h) {
      if (h.error().text() != "ústredňa poslala neúplnú výzvu na prihlásenie") std::abort();
    } else if (!ZacinaNa(*h, "Digest username=\"cdrapi\", realm=\"") || !KonciNa(*h, "\", algorithm=MD5")) {
      std::abort();
    }
    return 0;
  }
  auto s = rozoberGrandstream(text);
  if (!s) {
    if (!ZacinaNa(s.error().text(), "ústredňa odpovedala neočakávane: ")) std::abort();
    return 0;
  }
  if (s->zaznamy.size() < s->prvkov && ZacinaNa(Orez(text), "{")) std::abort();
  if (ZacinaNa(Orez(text), "<")) std::abort();  // a page of markup is never records
  for (const grandstreamCDR& z : s->zaznamy) {
    auto c = naCall(z, 4);
    if (!c) continue;
    if (!ZacinaNa(c->UniqueID, "gs:")) std::abort();
    if (c->Direction != "in" && c->Direction != "out" && c->Direction != "internal") std::abort();
    if (!c->LinkedID.empty() && !ZacinaNa(c->LinkedID, "gs:")) std::abort();
  }
  return 0;
}
