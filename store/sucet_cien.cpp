// Store::SucetCien: the cost of a range's legs from the kept money totals
// (store/ceny_hodin.h).
#include "store/ceny_hodin.h"
#include "store/dotazy.h"
#include "store/store.h"
#include "store/suhrny.h"

namespace brevlin {

Vysledok<std::optional<std::int64_t>> Store::SucetCien(const Cas& od, const Cas& po) {
  using V = Vysledok<std::optional<std::int64_t>>;
  if (od.Unix() % 3600 != 0 || po.Unix() % 3600 != 0 || !(od < po)) return V(std::nullopt);
  std::lock_guard<std::mutex> zamok(mu_);
  const CitanieSuhrnov citanie(*this);
  if (!citanie.Aktualne() || suhrnyNeplatne_) return V(std::nullopt);
  const std::string d1 = suhrny::HodinaZTextu(CasDB(od)), d2 = suhrny::HodinaZTextu(CasDB(po));
  if (d1.empty() || d2.empty()) return V(std::nullopt);
  // A call whose legs lie in several hours is listed for each of them.
  auto cez = db_.Cislo(
      "SELECT EXISTS (SELECT 1 FROM calls_zmiesane AS b INDEXED BY idx_calls_zmiesane_hodina WHERE b.hodina >= ?1 AND "
      "b.hodina < ?2 AND (b.rozdiely & 1) <> 0 AND EXISTS (SELECT 1 FROM calls_zmiesane AS a WHERE a.linked_id = "
      "b.linked_id AND a.hodina < ?1))",
      {d1, d2});
  if (!cez) return V(Zlyhanie(dotazy::ChybaDotazu(cez.error())));
  if (*cez) return V(std::nullopt);
  auto s = suhrny::SucetCien(db_, d1, d2);
  if (!s) return V(Zlyhanie(dotazy::ChybaDotazu(s.error())));
  return s;
}

}  // namespace brevlin
