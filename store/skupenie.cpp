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

SkoreZastupcu SkoreZoStlpca(const Prikaz& p, int stlpec) {
  switch (p.Typ(stlpec)) {
    case SQLITE_NULL: return {};
    case SQLITE_FLOAT: return SkoreZastupcu::Realne(p.Realne(stlpec));
    default: return SkoreZastupcu::Cele(p.Cislo(stlpec));
  }
}

Vysledok<SkoreZastupcu> SkoreZastupcuNohy(Spojenie& db, std::optional<Prikaz>& prikaz, const RiadokNohy& r,
                                          const ZaciatokNohy& z) {
  if (auto s = SkoreNohy(r, z)) return SkoreZastupcu::Cele(*s);
  auto q = db.PripravRaz(prikaz, SqlSkoreNohy());
  if (!q) return Zlyhanie(q.error());
  if (auto h = (*q)->NaviazCislo(1, r.id); !h) return Zlyhanie(h.error());
  auto k = (*q)->Krok();
  if (!k) return Zlyhanie(k.error());
  const SkoreZastupcu s = *k ? SkoreZoStlpca(**q, 0) : SkoreZastupcu();
  (*q)->Reset();
  return s;
}

}  // namespace brevlin
