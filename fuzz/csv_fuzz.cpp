// The CSV reader on arbitrary bytes: it must never crash, an error must name
// its place, and records it reads, written back with quoting, must read back
// the same. The first byte picks the reader's settings.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/retazce.h"
#include "core/csv.h"

using namespace brevlin;

namespace {

bool Medzera(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string Zapis(const std::vector<ZaznamCSV>& zaznamy, const NastavenieCSV& n) {
  std::string o;
  for (std::size_t r = 0; r < zaznamy.size(); ++r) {
    const ZaznamCSV& z = zaznamy[r];
    for (std::size_t i = 0; i < z.size(); ++i) {
      const std::string& f = z[i];
      bool uvodzovky = f.find_first_of(std::string{n.oddelovac, '"', '\n', '\r'}) != std::string::npos ||
                       (!f.empty() && Medzera(f[0])) ||
                       (i == 0 && !f.empty() && n.komentar != '\0' && f[0] == n.komentar) ||
                       (i == 0 && r == 0 && ZacinaNa(f, "\xEF\xBB\xBF")) || (z.size() == 1 && f.empty());
      if (i > 0) o += n.oddelovac;
      if (!uvodzovky) {
        o += f;
        continue;
      }
      o += '"';
      for (char c : f) {
        if (c == '"') o += '"';
        o += c;
      }
      o += '"';
    }
    o += '\n';
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  NastavenieCSV n;
  const char oddelovace[] = {';', ',', '\t', '|'};
  n.oddelovac = oddelovace[data[0] & 3];
  n.komentar = (data[0] & 4) ? '\0' : '#';
  n.orezUvod = (data[0] & 8) == 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (auto v = parseNum(text); v && !std::isfinite(*v)) std::abort();
  (void)ParseCele(text);

  auto r = CitajCSV(text, n);
  if (!r) {
    if (!ZacinaNa(r.error().text(), "chyba CSV na riadku ")) std::abort();
    return 0;
  }
  for (const ZaznamCSV& z : *r) {
    if (z.empty()) std::abort();
  }
  std::string znova = Zapis(*r, n);
  auto r2 = CitajCSV(znova, n);
  if (!r2 || r2->size() != r->size()) std::abort();
  for (std::size_t i = 0; i < r->size(); ++i) {
    if ((*r2)[i].size() != (*r)[i].size()) std::abort();
    for (std::size_t k = 0; k < (*r)[i].size(); ++k) {
      const std::string& a = (*r)[i][k];
      // A CR LF inside a quoted field reads as LF, so only fields without a
      // CR must come back byte for byte.
      if (a.find('\r') == std::string::npos && a != (*r2)[i][k]) std::abort();
    }
  }
  return 0;
}
