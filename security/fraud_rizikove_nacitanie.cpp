// Loading the risky list: the user's file, else the one built into the program.
#include <fstream>
#include <iterator>

#include "base/retazce.h"
#include "core/csv.h"
#include "rizikove_subory.h"
#include "security/fraud_rizikove.h"

namespace brevlin {

std::string_view rizikoveVlozene() {
  // The text is looked up once, at the first call; a missing entry gives an empty view.
  static const std::string_view text = rizikove_subory::Najdi("rizikove.csv").value_or(std::string_view{});
  return text;
}

RizikoveCisla NacitajRizikove(const std::string& cesta, const CislovaciPlan& plan) {
  std::string text;
  std::string zdroj = kVlozenyZoznam;
  {
    std::ifstream f(cesta, std::ios::binary);
    if (f) text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // The user's file is used only when reading did not go bad and its text is non-blank after the
    // BOM and trimming. Otherwise the built-in text is used.
    if (!f.bad() && !Orez(BezBOM(text)).empty()) {
      zdroj = cesta;
    } else {
      text = rizikoveVlozene();
    }
  }
  const std::string& kod = plan.alebo().Kod;
  std::vector<RizikovyPrefix> v;
  for (RizikovyPrefix& p : rozoberRizikove(text)) {
    // Rows with no plan are kept for every plan; other rows are kept only when their plan matches
    // the code, ignoring case.
    if (p.Plan.empty() || RovnakeBezVelkosti(p.Plan, kod)) v.push_back(std::move(p));
  }
  return RizikoveCisla(std::move(v), std::move(zdroj));
}

}  // namespace brevlin
