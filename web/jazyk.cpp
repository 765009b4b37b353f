#include "web/jazyk.h"

#include "base/retazce.h"
#include "core/log.h"
#include "web/hranice_nastaveni.h"

namespace brevlin {

namespace {

void PrepniJazyk(const KontextWebu& k, const Poziadavka& r, Odpoved& w) {
  auto q = r.Parametre();
  auto l = q.find("l");
  std::string kod;
  if (r.Metoda == "POST") {
    // The language is shared by every user: another site must not switch
    // it through a browser that is signed in here.
    if (CudziPovod(r)) {
      ChybaText(w, 403, k.jazyk().T("chyba.cudzi_povod"));
      return;
    }
    kod = PlatnyJazyk(l == q.end() ? std::string() : l->second);
    Hotovo z = ZmenConfig(k.objekty.cfgPath, [&](Config& c) -> Hotovo {
      c.Language = kod;
      return {};
    });
    if (!z) {
      ChybaText(w, StatusZmenyNastaveni(z.error()), z.error().text());
      return;
    }
    k.jazykWebu.Nastav(kod);
    Loguj("Jazyk rozhrania prepnuty na {}", Citat(kod));
  } else if (l != q.end() && !l->second.empty()) {
    kod = PlatnyJazyk(l->second);
  } else {
    kod = k.jazykWebu.Kod();
  }
  writeJSON(w, JazykovyBalik(kod, k.cfg.Currency));
}

}  // namespace

void RegistrujJazyk(Smerovac& m, const KontextWebu& k) {
  Handler h = k.obal([&k](const Poziadavka& r, Odpoved& w) { PrepniJazyk(k, r, w); });
  m.Registruj("/api/lang", h);
  m.Registruj("/api/jazyk", h);
}

}  // namespace brevlin
