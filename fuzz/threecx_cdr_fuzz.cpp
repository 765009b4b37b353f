// The 3CX CDR record reader on arbitrary bytes: the first byte picks the
// field list, the zone and the extension length, the rest is cut into lines
// as the network reader cuts them. No line may crash the reader, and a call
// it gives must be well formed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pbx/prenos/riadky.h"
#include "pbx/threecx_cdr_citac.h"

using namespace brevlin;

namespace {

void Skontroluj(const Call& c) {
  if (std::string_view(c.UniqueID).substr(0, 7) != "3cxcdr:") std::abort();
  if (!c.LinkedID.empty() && std::string_view(c.LinkedID).substr(0, 7) != "3cxcdr:") std::abort();
  if (c.Direction != "in" && c.Direction != "out" && c.Direction != "internal") std::abort();
  if (c.Start.JeNula() || c.BillSec < 0 || c.Duration < 0) std::abort();
  if (c.Status != "ANSWERED" && c.BillSec != 0) std::abort();
}

const CitacCDR3CX& Citac(std::uint8_t b) {
  static std::unique_ptr<CitacCDR3CX> citace[12];
  auto& c = citace[b % 12];
  if (!c) {
    NastavenieCitacaCDR n;
    if (b % 2)
      n.polia = {"historyid", "time-start", "time-end", "time-answered", "bill-name",
                 "from-dn",   "to-dn",      "chain",    "callid"};
    const char* zony[] = {"", "utc", "+02:00"};
    n.zona = *ZonaCDR(zony[(b / 2) % 3]);
    n.extMaxLen = 1 + (b / 6) % 2 * 3;
    n.trunkNames = {{"10000", "Linka"}};
    n.teraz = [] { return Cas::ZUnix(1777881600, 0); };
    n.hlas = [](const std::string& t) {
      for (unsigned char ch : t) {
        if (ch < 0x20) std::abort();  // a log line stays one line
      }
    };
    c = std::move(*CitacCDR3CX::Novy(std::move(n)));
  }
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CitacCDR3CX& c = Citac(data[0]);
  DelicRiadkov delic(4096);
  auto riadok = [&](std::string_view r) {
    if (auto h = c.Rozober(r)) Skontroluj(*h);
  };
  delic.Pridaj(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), riadok);
  delic.Koniec(riadok);
  return 0;
}
