#include "billing/cisla.h"

#include "base/retazce.h"

namespace brevlin {

const CislovaciPlan& CislovaciPlan::alebo() const { return Kod.empty() ? PlanSK : *this; }

std::string CislovaciPlan::narodny(std::string_view zvysok) const {
  std::string o;
  o.reserve(zvysok.size() + 1);
  if (NarodnaNula) o += '0';
  o.append(zvysok);
  return o;
}

std::string CislovaciPlan::Normalizuj(std::string_view cislo) const {
  const CislovaciPlan& p = alebo();
  std::string_view orez = Orez(cislo);
  if (orez.empty()) return {};
  bool plus = orez.front() == '+';
  std::string_view telo = plus ? orez.substr(1) : orez;
  // Service codes with * or #, withheld-number words, numbers with inner
  // blanks and a lone "+" are no numbers to rewrite.
  if (!SamCislice(telo)) return std::string(orez);

  std::string t;
  t.reserve(telo.size() + 2);
  if (plus) t = "00";
  t.append(telo);
  std::string_view tv = t;

  if (!p.Predvolba.empty()) {
    std::string_view pred = p.Predvolba;
    if (tv.size() > 2 + pred.size() + 3 && ZacinaNa(tv, "00") && ZacinaNa(tv.substr(2), pred)) {
      return p.narodny(tv.substr(2 + pred.size()));
    }
    if (ZacinaNa(tv, pred) && tv.size() - pred.size() == static_cast<std::size_t>(p.NarodnaDlzka)) {
      return p.narodny(tv.substr(pred.size()));
    }
  }
  if (!p.NarodnaNula && p.NarodnaDlzka > 0 && tv.size() == static_cast<std::size_t>(p.NarodnaDlzka) + 1 &&
      tv[0] == '0' && !ZacinaNa(tv, "00")) {
    return t.substr(1);
  }
  return t;
}

std::pair<CislovaciPlan, bool> PlanPodlaKodu(std::string_view kod) {
  std::string k = MaleAscii(Orez(kod));
  if (k == "sk") return {PlanSK, true};
  if (k == "cz") return {PlanCZ, true};
  if (k == "pl") return {PlanPL, true};
  if (k == "-" || k == "none" || k == "ziadny") return {PlanZiadny, true};
  return {PlanSK, false};
}

void to_json(nlohmann::json& j, const CislovaciPlan& p) {
  j = nlohmann::json{
      {"kod", p.Kod}, {"predvolba", p.Predvolba}, {"narodna_nula", p.NarodnaNula}, {"narodna_dlzka", p.NarodnaDlzka}};
}

}  // namespace brevlin
