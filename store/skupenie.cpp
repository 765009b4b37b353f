#include "store/skupenie.h"

#include <string>

namespace brevlin {

std::string SqlSkore() {
  // Made once: the statements of a page are built again for every call
  // they read whole.
  static const std::string kSql = "(CASE WHEN COALESCE(ext,'')<>'' THEN " + std::to_string(kSkoreKlapky) +
                                  " ELSE 0 END)" + " + (CASE WHEN status='ANSWERED' THEN " +
                                  std::to_string(kSkorePrijateho) + " ELSE 0 END)" + " + COALESCE(billsec,0)*" +
                                  std::to_string(kSkoreSekundyHovoru) +
                                  " + CAST(strftime('%s', start_time) AS INTEGER)";
  return kSql;
}

std::string SqlSkoreNohy() {
  static const std::string kSql = "SELECT " + SqlSkore() + " FROM calls WHERE id = ?";
  return kSql;
}

Vysledok<std::optional<std::int64_t>> SkoreNohyZDatabazy(Spojenie& db, std::optional<Prikaz>& prikaz, std::int64_t id) {
  static const std::string kSql = SqlSkoreNohy();
  auto q = db.PripravRaz(prikaz, kSql);
  if (!q) return Zlyhanie(q.error());
  if (auto r = (*q)->NaviazVsetky({id}); !r) return Zlyhanie(r.error());
  auto k = (*q)->Krok();
  if (!k) return Zlyhanie(k.error());
  if (!*k || (*q)->JeNull(0)) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>((*q)->Cislo(0));
}

}  // namespace brevlin
