// The price-list reader on arbitrary bytes: the first byte picks the file's
// name (which may give the plan), the rest is the file. An error must name
// the list and be one of the reader's own; a list it reads must hold trimmed
// rules, longest prefix first, whose lookup agrees with a plain walk over
// them; a byte-order mark in front changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/retazce.h"
#include "billing/rating.h"
#include "fuzz/over.h"

using namespace brevlin;
using brevlin::fuzz::Over;

namespace {

bool Orezane(const std::string& s) { return Orez(s) == s; }

// The rule a plain walk finds: the first of the longest prefixes of `n`.
const Rule* Prechod(const Rater& r, std::string_view n) {
  for (const Rule& p : r.Rules()) {
    if (ZacinaNa(n, p.Prefix)) return &p;
  }
  return nullptr;
}

void SkontrolujChybu(const Chyba& e, const std::string& cesta) {
  std::string zaciatok = "cennik " + cesta + ": ";
  Over(ZacinaNa(e.text(), zaciatok));
  std::string_view zvysok = std::string_view(e.text()).substr(zaciatok.size());
  Over(ZacinaNa(zvysok, "neznamy profil cislovacieho planu ") || ZacinaNa(zvysok, "chyba CSV na riadku ") ||
       ZacinaNa(zvysok, "chybny riadok "));
}

void SkontrolujCennik(const Rater& r, std::string_view text) {
  const CislovaciPlan& p = r.Plan();
  Over(p == PlanSK || p == PlanCZ || p == PlanPL || p == PlanZiadny);
  const auto& pravidla = r.Rules();
  for (std::size_t i = 0; i < pravidla.size(); ++i) {
    const Rule& p = pravidla[i];
    Over(Orezane(p.Prefix) && Orezane(p.Name) && Orezane(p.Operator));
    Over(!RovnakeBezVelkosti(p.Prefix, "prefix"));
    Over(i == 0 || pravidla[i - 1].Prefix.size() >= p.Prefix.size());
    // A rule's own prefix finds the first rule with that prefix.
    const Rule* n = r.PravidloNormalizovane(p.Prefix);
    Over(n != nullptr && n == Prechod(r, p.Prefix));
    Over(r.PravidloNormalizovane(p.Prefix + "5") == Prechod(r, p.Prefix + "5"));
  }
  // Numbers cut out of the file itself.
  for (std::size_t i = 0; i < text.size() && i < 256; i += 7) {
    std::string_view n = text.substr(i, 12);
    Over(r.PravidloNormalizovane(n) == Prechod(r, n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::string kCesty[] = {"pricelists/sk_vzor.csv", "cz_operator.csv", "C:\\ceny\\PL_a.CSV", "cennik"};
  static const char* const kNazvy[] = {"sk_vzor", "cz_operator", "PL_a.CSV", "cennik"};
  const std::string& cesta = kCesty[data[0] & 3];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto r = CitajCennik(text, cesta);
  auto sBom = CitajCennik("\xEF\xBB\xBF" + std::string(text), cesta);
  if (!r) {
    SkontrolujChybu(r.error(), cesta);
    // A second mark is no longer skipped, so only a text without one must
    // give the same error behind a mark.
    if (!ZacinaNa(text, "\xEF\xBB\xBF")) Over(!sBom && sBom.error().text() == r.error().text());
    return 0;
  }
  Over(r->Name() == kNazvy[data[0] & 3]);
  SkontrolujCennik(*r, text);
  if (!ZacinaNa(text, "\xEF\xBB\xBF")) Over(sBom && sBom->Rules().size() == r->Rules().size());
  return 0;
}
