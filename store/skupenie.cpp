#include "store/skupenie.h"

#include <string>

#include "store/dotazy.h"

namespace brevlin {

Vysledok<std::optional<std::int64_t>> SkoreNohyZDatabazy(Spojenie& db, std::optional<Prikaz>& prikaz, std::int64_t id) {
  static const std::string kSql = "SELECT " + dotazy::Skore() + " FROM calls WHERE id = ?";
  auto q = db.PripravRaz(prikaz, kSql);
  if (!q) return Zlyhanie(q.error());
  if (auto r = (*q)->NaviazVsetky({id}); !r) return Zlyhanie(r.error());
  auto k = (*q)->Krok();
  if (!k) return Zlyhanie(k.error());
  if (!*k || (*q)->JeNull(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>((*q)->Cislo(0));
}

}  // namespace brevlin
