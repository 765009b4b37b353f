#include "core/cesty.h"

#include <cerrno>
#include <random>
#include <utility>
#include <vector>

#include "base/cesty.h"
#include "base/retazce.h"
#include "base/subory.h"
#include "windows/platforma.h"

namespace brevlin {

std::string PriecinokProgramu() {
  std::string p = platforma::CestaProgramu();
  if (p.empty()) return ".";
  return PriecinokCesty(AbsolutnaCesta(p));
}

std::string PriecinokDat() {
  std::string spol = platforma::SpolocnyPriecinokDat();
  if (!spol.empty()) return SpojCesty(spol, "Brevlin");
  std::string konf = platforma::PouzivatelskyKonfiguracnyPriecinok();
  if (!konf.empty()) return SpojCesty(konf, "Brevlin");
  return SpojCesty(PriecinokProgramu(), "data");
}

Chyba ChybaZapisu(std::string_view ucel, std::string_view cesta, const Chyba& err) {
  std::string c = cesta.empty() ? std::string() : AbsolutnaCesta(cesta);
  if (err.Je(EACCES) || err.Je(EPERM)) {
    return Chyba(
        fmt::format("do {} sa neda zapisat ({}): Windows tam zapis nepovolil.\n"
                    "Ak je Brevlin nainstalovany v Program Files, data tam nepatria - patria do {}.\n"
                    "Skontrolujte, ci ten priecinok existuje a ci mate na neho pravo zapisu.\n"
                    "Povodna chyba: {}",
                    ucel, c, PriecinokDat(), err.text()));
  }
  return Chyba(fmt::format("do {} sa neda zapisat ({}): {}", ucel, c, err.text()));
}

bool jeTenIsty(std::string_view a, std::string_view b) {
  auto norm = [](std::string_view p) {
    std::string abs = AbsolutnaCesta(p);
    if (auto skutocna = SkutocnaCesta(abs)) abs = *skutocna;
    return MaleAscii(CistaCesta(abs));
  };
  return norm(a) == norm(b);
}

[[nodiscard]] Hotovo skopirujSubor(const std::string& zdroj, const std::string& ciel) {
  auto in = OtvorenySubor::Otvor(zdroj, OtvorenySubor::Rezim::Citanie);
  if (!in) return Zlyhanie(in.error());
  auto out = OtvorenySubor::Otvor(ciel, OtvorenySubor::Rezim::NovyVylucne, 0644);
  if (!out) return Zlyhanie(out.error());
  // A copy that broke off leaves no half file behind.
  auto zlyhanie = [&](Chyba e) {
    (void)out->Zatvor();
    (void)ZmazSubor(ciel);
    return Zlyhanie(std::move(e));
  };
  char buf[65536];
  for (;;) {
    auto n = in->Citaj(buf, sizeof buf);
    if (!n) return zlyhanie(n.error());
    if (*n == 0) break;
    if (auto w = out->ZapisVsetko(std::string_view(buf, *n)); !w) return zlyhanie(w.error());
  }
  return out->Zatvor();
}

namespace {

std::string NahodnaCast() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return fmt::format("{:016x}", gen());
}

}  // namespace

[[nodiscard]] Hotovo VytvorPriecinky(const std::string& cesta) {
  std::string c = CistaCesta(cesta);
  // The parents first: "C:\", a UNC share and "/" are there already.
  std::vector<std::string> chybajuce;
  for (std::string p = c; !Existuje(p);) {
    chybajuce.push_back(p);
    std::string rodic = PriecinokCesty(p);
    if (rodic == p || rodic == ".") break;
    p = rodic;
  }
  for (auto it = chybajuce.rbegin(); it != chybajuce.rend(); ++it) {
    if (auto r = VytvorJedenPriecinok(*it, 0755); !r) {
      auto st = StavCesty(*it);
      if (!r.error().Je(EEXIST) || !st || st->druh != DruhPolozky::Priecinok) {
        if (r.error().Je(EEXIST)) return Zlyhanie(ChybaSystemu(ENOTDIR, "mkdir", *it));
        return r;
      }
    }
  }
  if (auto st = StavCesty(c); st && st->druh != DruhPolozky::Priecinok) {
    return Zlyhanie(ChybaSystemu(ENOTDIR, "mkdir", c));
  }
  return {};
}

[[nodiscard]] Vysledok<std::string> CitajSubor(const std::string& cesta) { return CitajCelySubor(cesta); }

[[nodiscard]] Hotovo zapisAtomicky(const std::string& cesta, std::string_view vzor, std::string_view obsah,
                                   unsigned mod, std::string_view ucel) {
  std::string meno = ucel.empty() ? MenoSuboru(cesta) : std::string(ucel);
  std::string priecinok = PriecinokCesty(cesta);
  if (auto r = VytvorPriecinky(priecinok); !r) {
    return Zlyhanie(ChybaZapisu("priecinok pre " + MenoSuboru(cesta), priecinok, r.error()));
  }
  std::string v(vzor);
  auto hviezda = v.find('*');
  std::string docasny;
  Vysledok<OtvorenySubor> fd = Zlyhanie("");
  for (int pokus = 0; pokus < 100; ++pokus) {
    std::string m =
        hviezda == std::string::npos ? v + NahodnaCast() : v.substr(0, hviezda) + NahodnaCast() + v.substr(hviezda + 1);
    docasny = SpojCesty(priecinok, m);
    fd = OtvorenySubor::Otvor(docasny, OtvorenySubor::Rezim::NovyVylucne, mod);
    if (fd || !fd.error().Je(EEXIST)) break;
  }
  if (!fd) return Zlyhanie(ChybaZapisu(meno, cesta, fd.error()));
  (void)fd->NastavMod(mod);
  // A write that fails leaves the target as it was and no temporary file.
  auto zlyhanie = [&](Chyba e) {
    (void)fd->Zatvor();
    (void)ZmazSubor(docasny);
    return Zlyhanie(std::move(e));
  };
  if (auto r = fd->ZapisVsetko(obsah); !r) return zlyhanie(ChybaZapisu(meno, cesta, r.error()));
  if (auto r = fd->Synchronizuj(); !r) return zlyhanie(r.error());
  if (auto r = fd->Zatvor(); !r) return zlyhanie(r.error());
  SynchronizujPriecinok(priecinok);
  if (auto r = NahradSubor(docasny, cesta); !r) return zlyhanie(ChybaZapisu(meno, cesta, r.error()));
  SynchronizujPriecinok(priecinok);
  return {};
}

}  // namespace brevlin
