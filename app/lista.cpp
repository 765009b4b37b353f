#include "app/lista.h"

#include "base/cesty.h"
#include "core/cesty.h"
#include "core/log.h"
#include "ikona_listy.h"
#include "windows/hlasky.h"

namespace brevlin {

namespace {

std::uint32_t Cislo(std::string_view s, std::size_t i, int bajtov) {
  std::uint32_t v = 0;
  for (int k = bajtov - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
  return v;
}

// UTF-8 to UTF-16; none for a text that is not valid UTF-8.
std::optional<std::u16string> Utf16(std::string_view s) {
  std::u16string o;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0;
    int n = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, n = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, n = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, n = 3;
    } else {
      return std::nullopt;
    }
    if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) return std::nullopt;
    for (int k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kNajmensie[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kNajmensie[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      o.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      o.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      o.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(n) + 1;
  }
  return o;
}

}  // namespace

std::string_view ikonaICO() {
  auto s = ikona_listy::Najdi("brevlin.ico");
  return s ? *s : std::string_view();
}

int velkostMalejIkony(int metrika) { return (metrika < 8 || metrika > 256) ? 16 : metrika; }

std::optional<std::string_view> obrazokICO(std::string_view ico, int sirka) {
  if (ico.size() <= 5) return std::nullopt;
  std::uint32_t pocet = Cislo(ico, 4, 2);
  if (pocet == 0 || 6 + 16 * static_cast<std::size_t>(pocet) > ico.size()) return std::nullopt;
  auto sirkaObrazka = [&](std::uint32_t i) {
    int w = static_cast<unsigned char>(ico[6 + 16 * i]);
    return w == 0 ? 256 : w;
  };
  std::uint32_t vybrany = 0;
  for (std::uint32_t i = 1; i < pocet; ++i) {
    int kept = sirkaObrazka(vybrany), w = sirkaObrazka(i);
    if ((kept < sirka && w > kept) || (kept >= sirka && w < kept && w >= sirka)) vybrany = i;
  }
  std::size_t e = 6 + 16 * static_cast<std::size_t>(vybrany);
  std::uint64_t velkost = Cislo(ico, e + 8, 4), posun = Cislo(ico, e + 12, 4);
  if (velkost == 0 || posun + velkost > ico.size()) return std::nullopt;
  return ico.substr(posun, velkost);
}

std::u16string kopirujText(std::string_view text, std::size_t miesto) {
  std::u16string u = Utf16(text).value_or(std::u16string());
  if (miesto == 0) return {};
  if (u.size() > miesto - 1) {
    std::size_t n = miesto - 1;
    // A high surrogate without its low half would be no character at all.
    if (n > 0 && u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;
    u.resize(n);
  }
  return u;
}

std::u16string TipListy(std::string_view adresa) { return kopirujText("Brevlin - " + std::string(adresa), dlzkaTipu); }

IkonaVListe::IkonaVListe(std::string url, std::string logy, std::string cfg, Prekladac p, KoniecListy skoncit,
                         SluzbySpustania spustanie)
    : url_(std::move(url)),
      logy_(std::move(logy)),
      cfg_(std::move(cfg)),
      p_(std::move(p)),
      skoncit_(std::move(skoncit)),
      spustanie_(std::move(spustanie)) {}

std::vector<platforma::PolozkaPonuky> IkonaVListe::Ponuka() const {
  std::vector<platforma::PolozkaPonuky> v;
  auto pridaj = [&](int id, std::string_view kluc, bool zaskrtnuta = false) {
    std::string text = p_.T(kluc);
    // An item whose text the menu cannot take is left out.
    if (!Utf16(text)) return;
    v.push_back({id, std::move(text), zaskrtnuta, false});
  };
  auto oddelovac = [&] { v.push_back({0, {}, false, true}); };
  if (lenSprievodca_) {
    pridaj(idNastavit, "lista.nastavenie");
  } else {
    pridaj(idOtvorit, "lista.otvorit");
    pridaj(idNastavit, "lista.nastavenie");
  }
  if (!logy_.empty()) pridaj(idLogy, "lista.logy");
  oddelovac();
  if (!lenSprievodca_) {
    pridaj(idAutostart, "lista.autostart", StavSpustania(cfg_, spustanie_).zapnute);
    oddelovac();
  }
  pridaj(idUkoncit, "lista.ukoncit");
  return v;
}

void IkonaVListe::Otvor(platforma::SystemListy& system, const std::string& adresa) {
  if (auto r = system.OtvorAdresu(adresa); !r) Loguj("Prehliadac sa nepodarilo otvorit: {}", r.error().text());
}

std::intptr_t IkonaVListe::Sprava(platforma::SystemListy& system, unsigned sprava, std::uintptr_t w, std::intptr_t l) {
  switch (sprava) {
    case wmDestroy:
    case wmClose:
      system.ZmazIkonu();
      if (skoncit_) skoncit_(DovodKonca::Ukoncenie);
      system.UkonciSlucku();
      return 0;
    case wmQueryEndSession: return 1;  // the session may end; the program ends with it
    case wmEndSession:
      // Told that the session does end (w not 0): the run ends here and now,
      // for the process may be ended as soon as this returns.
      if (w == 0) return 0;
      system.ZmazIkonu();
      if (skoncit_) skoncit_(DovodKonca::KoniecRelacie);
      system.UkonciSlucku();
      return 0;
    case wmCommand:
      switch (static_cast<int>(w & 0xFFFF)) {
        case idOtvorit: Otvor(system, lenSprievodca_ ? url_ + "/setup" : url_); break;
        case idNastavit: Otvor(system, url_ + "/setup"); break;
        case idLogy: (void)system.OtvorPriecinok(CistaCesta(logy_)); break;
        case idAutostart: {
          if (lenSprievodca_) break;
          bool novy = !StavSpustania(cfg_, spustanie_).zapnute;
          if (auto r = NastavSpustanie(novy, cfg_, spustanie_); !r) {
            Loguj("{} sa nepodarilo zmenit: {}", platforma::kAutomatickeSpustanie, r.error().text());
          } else {
            Loguj("{}: {}", platforma::kAutomatickeSpustanie, novy);
          }
          break;
        }
        case idUkoncit: system.PosliZatvorenie(); break;
        default: break;
      }
      return 0;
    case wmTray:
      switch (static_cast<unsigned>(l)) {
        case wmLBtnUp:
        case wmLBtnDbl: Otvor(system, lenSprievodca_ ? url_ + "/setup" : url_); break;
        case wmRBtnUp: system.ZobrazPonuku(Ponuka()); break;
        default: break;
      }
      return 0;
    default: return system.Predvolena(sprava, w, l);
  }
}

Hotovo SpustiIkonuVListe(const std::string& url, const std::string& logy, const std::string& cfg, const Prekladac& p,
                         KoniecListy skoncit, bool lenSprievodca) {
  IkonaVListe ikona(url, logy, cfg, p, std::move(skoncit), SystemoveSpustanie());
  if (lenSprievodca) ikona.LenSprievodca();
  return platforma::SpustiListu(ikona, TipListy(url), [](int sirka) {
    return obrazokICO(ikonaICO(), velkostMalejIkony(sirka)).value_or(std::string_view());
  });
}

}  // namespace brevlin
