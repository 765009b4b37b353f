// The classification of extensions the class totals are counted with
// (store/suhrny.h), as the store keeps it.
#include "store/suhrny.h"

namespace brevlin::suhrny {

Triedy::Triedy(TriedyKlapiek t) : klapky(std::move(t)) {
  std::map<std::string, std::set<std::string>> podla;
  for (const auto& [ext, tr] : klapky) {
    if (tr.skryta) {
      skryte.insert(ext);
    } else if (!tr.skupina.empty()) {
      podla[tr.skupina].insert(ext);
    }
  }
  for (auto& [oddelenie, k] : podla) oddeleniaPodlaKlapiek.emplace(std::move(k), oddelenie);
}

bool Triedy::Skryta(const std::string& ext) const {
  auto it = klapky.find(ext);
  return it != klapky.end() && it->second.skryta;
}

const std::string& Triedy::Oddelenie(const std::string& ext) const {
  static const std::string kZiadne;
  auto it = klapky.find(ext);
  return it != klapky.end() && !it->second.skryta ? it->second.skupina : kZiadne;
}

Vysledok<TriedyKlapiek> CitajTriedy(Spojenie& db) {
  auto p = db.Priprav("SELECT ext, skupina, skryta FROM klapky_triedy");
  if (!p) return Zlyhanie(p.error());
  TriedyKlapiek t;
  for (;;) {
    auto k = p->Krok();
    if (!k) return Zlyhanie(k.error());
    if (!*k) break;
    t[p->Text(0)] = TriedaKlapky{p->Text(1), p->Cislo(2) != 0};
  }
  return t;
}

}  // namespace brevlin::suhrny
