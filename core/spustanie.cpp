#include "core/spustanie.h"

#include "base/cesty.h"
#include "base/retazce.h"
#include "core/cesty.h"
#include "core/log.h"
#include "windows/hlasky.h"
#include "windows/platforma.h"
#include "windows/procesy.h"

namespace brevlin {

namespace {

Hotovo BezKoncaRiadku(const std::string& cesta) {
  if (cesta.find_first_of("\r\n") != std::string::npos) {
    return Zlyhanie("cesta {} obsahuje koniec riadku - prikaz na spustenie sa z nej neda zostavit", Citat(cesta));
  }
  return {};
}

// Characters, not bytes, of a UTF-8 text.
std::size_t Znakov(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Paths and command lines compare as the system compares file names (the
// system's own folding; for another style its pure form).
bool Rovnake(std::string_view a, std::string_view b, const SluzbySpustania& s) {
  return s.styl == kStylSystemu ? platforma::RovnakeCesty(a, b) : RovnakoZapisane(a, b, s.styl);
}

}  // namespace

SluzbySpustania SystemoveSpustanie() {
  return {&platforma::ZaznamSpustaniaSystemu(), &platforma::PlanovacSystemu(), platforma::CestaProgramu, kStylSystemu};
}

Vysledok<SpustanieProgramu> spustanieProgramu(const std::string& cfgPath, const SluzbySpustania& s) {
  SpustanieProgramu sp;
  sp.program = s.cestaProgramu ? s.cestaProgramu() : std::string();
  if (sp.program.empty()) return Zlyhanie("cestu k programu sa nepodarilo zistit");
  if (auto r = BezKoncaRiadku(sp.program); !r) return Zlyhanie(r.error());
  std::string priecinok = PriecinokCesty(sp.program, s.styl);
  sp.pary.emplace_back("-workdir", priecinok);
  // The bare "config.json" is the program folder's own, as the started
  // program resolves it there too.
  if (!cfgPath.empty() && cfgPath != "config.json") {
    std::string abs = JeAbsolutna(cfgPath, s.styl) ? cfgPath : AbsolutnaCesta(cfgPath);
    if (JeAbsolutna(abs, s.styl)) {
      abs = CistaCesta(abs, s.styl);
      if (!Rovnake(abs, SpojCesty(priecinok, "config.json", s.styl), s)) {
        if (auto r = BezKoncaRiadku(abs); !r) return Zlyhanie(r.error());
        sp.pary.emplace_back("-config", abs);
      }
    }
  }
  return sp;
}

std::vector<std::string> ArgumentyPrikazu(const SpustanieProgramu& sp, const std::vector<std::string>& prepinace) {
  std::vector<std::string> v{sp.program};
  v.insert(v.end(), prepinace.begin(), prepinace.end());
  for (const auto& [flag, hodnota] : sp.pary) {
    v.push_back(flag);
    v.push_back(hodnota);
  }
  return v;
}

Vysledok<std::string> PrikazSpustania(const std::string& cfgPath, const SluzbySpustania& s) {
  auto sp = spustanieProgramu(cfgPath, s);
  if (!sp) return Zlyhanie(sp.error());
  return s.zaznam->Prikaz(ArgumentyPrikazu(*sp));
}

namespace {
// The task runs the watchdog; it goes to the program's folder by itself.
Vysledok<std::vector<std::string>> ArgumentyStraze(const std::string& cfgPath, const SluzbySpustania& s) {
  auto sp = spustanieProgramu(cfgPath, s);
  if (!sp) return Zlyhanie(sp.error());
  std::erase_if(sp->pary, [](const auto& p) { return p.first == "-workdir"; });
  return ArgumentyPrikazu(*sp, {"-straz"});
}
}  // namespace

Vysledok<std::string> PrikazUlohyStraze(const std::string& cfgPath, const SluzbySpustania& s) {
  auto argv = ArgumentyStraze(cfgPath, s);
  if (!argv) return Zlyhanie(argv.error());
  auto prikaz = s.planovac->Prikaz(*argv);
  if (!prikaz) return Zlyhanie(prikaz.error());
  if (std::size_t n = Znakov(*prikaz); n > maxDlzkaPrikazuUlohy) {
    return Zlyhanie(
        "príkaz pre naplánovanú úlohu má {} znakov, Plánovač úloh berie najviac {} - nainštalujte Brevlin do "
        "priečinka s kratšou cestou",
        n, maxDlzkaPrikazuUlohy);
  }
  return prikaz;
}

StavAutostartu StavSpustania(const std::string& cfgPath, const SluzbySpustania& s) {
  auto hodnota = s.zaznam->Citaj();
  if (!hodnota || hodnota->empty()) return {};
  auto prikaz = PrikazSpustania(cfgPath, s);
  if (!prikaz) return {true, false};
  return {true, !Rovnake(*hodnota, *prikaz, s)};
}

Hotovo NastavUlohuStraze(bool zapnut, const std::string& cfgPath, const SluzbySpustania& s) {
  if (zapnut) {
    if (auto prikaz = PrikazUlohyStraze(cfgPath, s); !prikaz) return Zlyhanie(prikaz.error());
    auto argv = ArgumentyStraze(cfgPath, s);
    if (!argv) return Zlyhanie(argv.error());
    return s.planovac->Vytvor(nazovUlohyStraze, *argv, minutStraze);
  }
  if (!s.planovac->Vypis(nazovUlohyStraze)) return {};
  return s.planovac->Zmaz(nazovUlohyStraze);
}

bool UlohaStrazeExistuje(const SluzbySpustania& s) { return s.planovac->Vypis(nazovUlohyStraze).has_value(); }

Vysledok<std::optional<Chyba>> NastavSpustanieAUlohu(bool zapnut, const std::string& cfgPath,
                                                     const SluzbySpustania& s) {
  if (zapnut) {
    auto sp = spustanieProgramu(cfgPath, s);
    if (!sp) return Zlyhanie(sp.error());
    if (auto r = s.zaznam->Zapis(ArgumentyPrikazu(*sp)); !r) return Zlyhanie(r.error());
    if (auto r = NastavUlohuStraze(true, cfgPath, s); !r) {
      Loguj("UPOZORNENIE: strazcu sa nepodarilo naplanovat ({}) - Brevlin sa po starte spusti, ale po pade uz nie.",
            r.error().text());
      return std::optional<Chyba>(r.error());
    }
    return std::optional<Chyba>();
  }
  auto uloha = NastavUlohuStraze(false, cfgPath, s);
  if (auto r = s.zaznam->Zmaz(); !r) return Zlyhanie(r.error());
  if (!uloha) {
    Loguj("UPOZORNENIE: naplanovanu ulohu strazcu sa nepodarilo zrusit: {}", uloha.error().text());
    return std::optional<Chyba>(uloha.error());
  }
  return std::optional<Chyba>();
}

Hotovo NastavSpustanie(bool zapnut, const std::string& cfgPath, const SluzbySpustania& s) {
  if (auto r = NastavSpustanieAUlohu(zapnut, cfgPath, s); !r) return Zlyhanie(r.error());
  return {};
}

bool ulohaJeCudziaStara(const std::string& vypis, const std::string& cestaProgramu) {
  std::string v = MaleAscii(vypis);
  if (v.find(MaleAscii(platforma::kSuborProgramu)) == std::string::npos) return false;
  return cestaProgramu.empty() || v.find(MaleAscii(cestaProgramu)) == std::string::npos;
}

Vysledok<bool> ZmazStaruUlohuSpustania(const SluzbySpustania& s) {
  auto vypis = s.planovac->Vypis(nazovStarejUlohy);
  if (!vypis) return false;
  if (!ulohaJeCudziaStara(*vypis, s.cestaProgramu ? s.cestaProgramu() : std::string())) return false;
  if (auto r = s.planovac->Zmaz(nazovStarejUlohy); !r) return Zlyhanie(r.error());
  return true;
}

void OpravSpustaniePriStarte(const std::string& cfgPath, const SluzbySpustania& s) {
  auto stav = StavSpustania(cfgPath, s);
  if (stav.zapnute && !stav.ine && !UlohaStrazeExistuje(s)) {
    if (auto r = NastavUlohuStraze(true, cfgPath, s); !r) {
      Loguj("UPOZORNENIE: strazcu sa nepodarilo naplanovat ({}) - Brevlin sa po starte spusti, ale po pade uz nie.",
            r.error().text());
    } else {
      Loguj("Doplnena naplanovana uloha strazcu - kazdych {} minut overi, ci Brevlin bezi.", minutStraze);
    }
  }
  auto stara = ZmazStaruUlohuSpustania(s);
  if (!stara) {
    Loguj(platforma::kStaraUlohaNezmazana, Citat(nazovStarejUlohy), stara.error().text(), nazovStarejUlohy);
  } else if (*stara) {
    Loguj(platforma::kStaraUlohaZmazana, Citat(nazovStarejUlohy));
  }
}

}  // namespace brevlin
