// The web server's reading of requests on arbitrary bytes: the first byte
// picks the header and body limits and the size of the connection's reads,
// the rest is what a client sent on one kept-alive connection before it
// closed. Read at once and in small reads, a body must reach the handler or
// not, and the request then come out the same. A request for the handler
// must keep the bounds (its header within the limit, its body within the
// limit or marked oversized and the connection then closed, no field longer
// than the header's limit) and have a path for a target. The server's own
// answers are 400 and 431, a 431 for a header longer than the limit (Beast
// may give it for a malformed one too).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/retazce.h"
#include "fuzz/over.h"
#include "web/server/citanie_poziadavky.h"

using namespace brevlin;
using brevlin::fuzz::Over;

namespace {

bool MaKonecRiadku(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool Rovnake(const PrecitanaPoziadavka& a, const PrecitanaPoziadavka& b) {
  const Poziadavka &x = a.Ziadost, &y = b.Ziadost;
  return a.Koniec == b.Koniec && a.Status == b.Status && a.Precitane == b.Precitane &&
         a.Odpoved.Verzia == b.Odpoved.Verzia && a.Odpoved.Head == b.Odpoved.Head &&
         a.Odpoved.Ponechat == b.Odpoved.Ponechat && x.Metoda == y.Metoda && x.Ciel == y.Ciel && x.Cesta == y.Cesta &&
         x.Dotaz == y.Dotaz && x.Hlavicky_ == y.Hlavicky_ && x.Telo == y.Telo && x.TeloPrilisVelke == y.TeloPrilisVelke;
}

// The header's bytes with its closing empty line; none while it does not end.
std::size_t KoniecHlavicky(std::string_view b) {
  auto k = b.find("\r\n\r\n");
  return k == std::string_view::npos ? std::string_view::npos : k + 4;
}

void SkontrolujPoziadavku(const PrecitanaPoziadavka& p, std::string_view b, std::size_t maxH, std::size_t maxT) {
  const Poziadavka& r = p.Ziadost;
  std::size_t hlavicka = KoniecHlavicky(b);
  Over(hlavicka != std::string_view::npos && hlavicka <= maxH && hlavicka <= p.Precitane);
  Over(p.Precitane <= b.size());
  Over(!r.Metoda.empty() && !r.Ciel.empty() && !MaKonecRiadku(r.Ciel));
  Over(r.Cesta == "*" || ZacinaNa(r.Cesta, "/"));
  // The fields of the trailer join the header's; each field was held whole
  // for the parser, which never holds more than the header's limit.
  std::size_t spolu = r.Metoda.size() + r.Ciel.size();
  for (const auto& [meno, hodnota] : r.Hlavicky_) {
    Over(!meno.empty() && !MaKonecRiadku(meno) && !MaKonecRiadku(hodnota));
    Over(meno.size() + hodnota.size() <= maxH);
    spolu += meno.size() + hodnota.size();
  }
  Over(spolu <= p.Precitane);
  if (r.TeloPrilisVelke) {
    Over(r.Telo.empty() && !p.Odpoved.Ponechat);
  } else {
    Over(r.Telo.size() <= maxT && r.Telo.size() <= p.Precitane - hlavicka);
  }
}

// A request whose body reached the handler.
bool Cela(const PrecitanaPoziadavka& p) { return p.Koniec == KoniecCitania::Obsluha && !p.Ziadost.TeloPrilisVelke; }

// A request the server refuses itself: 400, or 431, for a header within the
// limit only when it does not read under any limit; or closed.
void SkontrolujOdmietnutie(const PrecitanaPoziadavka& p, std::string_view b, std::size_t maxH, std::size_t maxT) {
  Over(p.Koniec == KoniecCitania::Zatvorenie || p.Status == 400 || p.Status == 431);
  std::size_t h = KoniecHlavicky(b);
  bool dlha = b.size() >= maxH && (h == std::string_view::npos || h > maxH);
  if (p.Status == 431 && !dlha) Over(CitajPoziadavku(b, 1 << 16, maxT).Koniec != KoniecCitania::Obsluha);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t kHlavicky[] = {24, 64, 300, 64 * 1024};
  const std::size_t kTela[] = {0, 5, 100, 1024 * 1024};
  const std::size_t kKusy[] = {1, 3, 7, 64};
  std::size_t maxH = kHlavicky[data[0] & 3], maxT = kTela[(data[0] >> 2) & 3], kus = kKusy[(data[0] >> 4) & 3];
  std::string_view b(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The requests of one connection, one after another while it is kept.
  for (int i = 0; i < 64; ++i) {
    PrecitanaPoziadavka p = CitajPoziadavku(b, maxH, maxT);
    PrecitanaPoziadavka k = CitajPoziadavku(b, maxH, maxT, kus);
    // How malformed bytes are refused (400, 431, closing, or a body marked
    // oversized: Beast takes a chunk again from its limit each time a bad
    // extension makes it wait for more) may follow the reads; whether a body
    // reaches the handler, and what the request carries then, may not.
    Over(Cela(p) == Cela(k));
    if (Cela(p)) Over(Rovnake(p, k));
    for (const PrecitanaPoziadavka* x : {&p, &k}) {
      if (x->Koniec == KoniecCitania::Obsluha) {
        SkontrolujPoziadavku(*x, b, maxH, maxT);
      } else {
        SkontrolujOdmietnutie(*x, b, maxH, maxT);
      }
    }
    if (p.Koniec != KoniecCitania::Obsluha || !p.Odpoved.Ponechat || p.Precitane == 0) return 0;
    b.remove_prefix(p.Precitane);
  }
  return 0;
}
