#include "store/audit.h"

#include "store/sqlite.h"
#include "store/store.h"

namespace brevlin {

[[nodiscard]] Hotovo PripravAudit(Spojenie& db) {
  return db.Skript(R"(
CREATE TABLE IF NOT EXISTS audit (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kedy DATETIME NOT NULL,
  kto TEXT NOT NULL DEFAULT '',
  ip TEXT NOT NULL DEFAULT '',
  co TEXT NOT NULL DEFAULT '',
  detail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_audit_kedy ON audit(kedy);
)");
}

Hotovo Store::ZapisAudit(const AuditZaznam& a) {
  Cas kedy = a.Kedy.JeNula() ? Cas::Teraz() : a.Kedy;
  std::lock_guard<std::mutex> zamok(mu_);
  auto r = db_.Vykonaj("INSERT INTO audit(kedy, kto, ip, co, detail) VALUES(?,?,?,?,?)",
                       {HodnotaCasu(kedy), a.Kto, a.IP, a.Co, a.Detail});
  if (!r) return Zlyhanie(Chyba::Obal("zápis auditu: " + r.error().text(), r.error()));
  return {};
}

Vysledok<std::vector<AuditZaznam>> Store::AuditZaznamy(int limit) {
  if (limit <= 0) limit = 50;
  std::lock_guard<std::mutex> zamok(mu_);
  std::vector<AuditZaznam> z;
  auto zle = [](const Chyba& c) { return Zlyhanie(Chyba::Obal("čítanie auditu: " + c.text(), c)); };
  auto p = db_.Priprav("SELECT id, kedy, kto, ip, co, detail FROM audit ORDER BY id DESC LIMIT ?");
  if (!p) return zle(p.error());
  if (auto r = p->NaviazCislo(1, limit); !r) return zle(r.error());
  for (;;) {
    auto k = p->Krok();
    if (!k) return zle(k.error());
    if (!*k) break;
    AuditZaznam a;
    a.ID = p->Cislo(0);
    a.Kedy = casZDB(p->TextAleboNull(1));
    a.Kto = p->Text(2);
    a.IP = p->Text(3);
    a.Co = p->Text(4);
    a.Detail = p->Text(5);
    z.push_back(std::move(a));
  }
  return z;
}

namespace {
template <class J> void AuditDoJson(J& j, const AuditZaznam& a) {
  j = J::object();
  j["id"] = a.ID;
  j["kedy"] = FormatujRFC3339(a.Kedy);
  j["kto"] = a.Kto;
  j["ip"] = a.IP;
  j["co"] = a.Co;
  j["detail"] = a.Detail;
}
}  // namespace

void to_json(nlohmann::json& j, const AuditZaznam& a) { AuditDoJson(j, a); }
void to_json(nlohmann::ordered_json& j, const AuditZaznam& a) { AuditDoJson(j, a); }

}  // namespace brevlin
