#include "app/rezimy.h"

#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/cesty.h"
#include "base/pri_konci.h"
#include "base/retazce.h"
#include "core/cesty.h"
#include "core/collector.h"
#include "core/config.h"
#include "core/import.h"
#include "core/log.h"
#include "core/priecinky.h"
#include "core/secret.h"
#include "security/sukromie.h"
#include "store/store.h"

namespace brevlin {

namespace {

// The configuration with the FreePBX password readable; false after the
// failure's log line.
bool NacitajKonfiguraciu(const std::string& cfgPath, Config& cfg) {
  auto n = loadConfig(cfgPath);
  if (n.chyba) {
    Loguj("Chyba konfiguracie: {}", *n.chyba);
    return false;
  }
  cfg = std::move(n.hodnota);
  if (IsEncrypted(cfg.FreePBX.Password)) {
    auto p = DecryptSecret(cfg.FreePBX.Password);
    if (!p) {
      Loguj("Chyba hesla k ustredni: {}", p.error());
      return false;
    }
    cfg.FreePBX.Password = std::move(*p);
  }
  return true;
}

// The collector for the mode. A source that the PBX pushes to is never
// built: it would open a listener or a connection and queue calls that
// nothing stores.
[[nodiscard]] Vysledok<std::shared_ptr<Collector>> Kolektor(const Config& cfg, const ZamenitelneKroky& k) {
  auto c = k.kolektor(cfg, {});
  if (c && !*c) return Zlyhanie("zber hovorov nema ziadnu ustrednu");
  return c;
}

}  // namespace

int encryptPasswordMode(const std::string& cfgPath, std::string_view co, std::istream& vstup) {
  auto n = loadConfig(cfgPath);
  if (n.chyba) {
    Loguj("Chyba konfiguracie: {}", *n.chyba);
    return 1;
  }
  Config cfg = std::move(n.hodnota);
  const bool smtp = co == "smtp";
  std::string& ulozene = smtp ? cfg.SMTP.Password : cfg.FreePBX.Password;
  const char* meno = smtp ? "postovemu serveru (SMTP)" : "databaze ustredne";

  std::string zadane((std::istreambuf_iterator<char>(vstup)), std::istreambuf_iterator<char>());
  while (!zadane.empty() && (zadane.back() == '\n' || zadane.back() == '\r')) zadane.pop_back();

  std::string heslo;
  if (!zadane.empty()) {
    heslo = std::move(zadane);
  } else if (IsEncrypted(ulozene)) {
    Loguj("Heslo v {} uz je zasifrovane, nemenim ho.", cfgPath);
    return 0;
  } else {
    heslo = ulozene;
  }
  if (heslo.empty()) {
    Loguj("Ziadne heslo na zasifrovanie (podajte ho na standardny vstup).");
    return 1;
  }
  auto chranene = EncryptSecret(heslo);
  if (!chranene) {
    Loguj("Sifrovanie zlyhalo: {}", chranene.error());
    return 1;
  }
  ulozene = std::move(*chranene);
  // The paths stay absolute, as loading made them, so they keep pointing
  // where they did.
  if (auto r = ZapisConfigSubor(cfgPath, KodujConfig(cfg)); !r) {
    Loguj("Chyba zapisu konfiguracie: {}", r.error());
    return 1;
  }
  Loguj("Heslo k {} zasifrovane a ulozene do {}", meno, cfgPath);
  return 0;
}

int listTrunksMode(const std::string& cfgPath, int months, const ZamenitelneKroky& kroky, std::ostream& vystup,
                   const Cas& teraz) {
  Config cfg;
  if (!NacitajKonfiguraciu(cfgPath, cfg)) return 1;

  std::shared_ptr<Collector> kolektor;
  if (!JePushUstredna(cfg.PBXType)) {
    auto k = Kolektor(cfg, kroky);
    if (!k) {
      Loguj("Chyba kolektora: {}", k.error());
      return 1;
    }
    kolektor = std::move(*k);
  }
  const Cas since = teraz.Lokalne().PridajMesiace(-months);

  std::vector<TrunkStat> trunky;
  std::string zdroj;
  if (auto* lister = dynamic_cast<TrunkLister*>(kolektor.get())) {
    zdroj = "v ustredni";
    auto t = lister->ListTrunks(since);
    ZatvorKolektor(kolektor.get());
    if (!t) {
      Loguj("Chyba pri citani liniek: {}", t.error());
      return 1;
    }
    trunky = std::move(*t);
  } else {
    ZatvorKolektor(kolektor.get());
    zdroj = "v ulozenych hovoroch";
    (void)ChranDatovyPriecinok(cfg);  // a fresh installation has no data folder yet
    auto store = OpenStore(CestaDatabazy(cfg));
    if (!store) {
      Loguj("Chyba databazy: {}", store.error());
      return 1;
    }
    auto t = (*store)->ListTrunks(since);
    (void)(*store)->Close();
    if (!t) {
      Loguj("Chyba pri citani liniek: {}", t.error());
      return 1;
    }
    trunky = std::move(*t);
  }

  if (trunky.empty()) {
    vystup << fmt::format("Za poslednych {} mesiacov nebola {} pouzita ziadna linka.\n", months, zdroj);
    return 0;
  }
  std::string o = fmt::format("Linky pouzite za poslednych {} mesiacov ({}):\n\n", months, zdroj);
  o += fmt::format("  {:<20} {:>10} {:>10}   {}\n", "LINKA", "ODCHODZIE", "PRICHODZIE", "NAPOSLEDY");
  for (const TrunkStat& t : trunky) {
    // A trunk the PBX lists but no call used has no last use to show.
    std::string naposledy = t.LastSeen.JeNula() ? "-" : FormatujDatumSK(t.LastSeen.Lokalne());
    o += fmt::format("  {:<20} {:>10} {:>10}   {}{}\n", t.Name, t.Out, t.In, naposledy,
                     cfg.Trunks.count(t.Name) > 0 ? "  (nastavena)" : "");
  }
  o += "\nDo config.json doplnte oddiel \"trunks\", napr.:\n\n  \"trunks\": {\n";
  for (std::size_t i = 0; i < trunky.size(); ++i) {
    o += fmt::format("    {}: {{ \"operator\": \"\", \"pricelist\": \"\" }}{}\n", Citat(trunky[i].Name),
                     i + 1 < trunky.size() ? "," : "");
  }
  o += fmt::format("  }}\n\nPrazdny \"pricelist\" znamena predvoleny cennik ({}).\n", cfg.Pricelist);
  vystup << o << std::flush;
  return 0;
}

namespace {

// What the refill works with: the store, the import's rating and privacy
// rules, and the PBX's collector.
struct Doplnanie {
  Config cfg;
  std::unique_ptr<Store> store;
  std::shared_ptr<const Tarifikacia> rating;
  std::shared_ptr<const TestLinkyPomoci> sukromie;
  std::shared_ptr<Collector> kolektor;
};

// Opens what the refill needs; false, with the reason logged, when any of it
// fails. A source that only pushes records has no history to read again.
bool PripravDoplnanie(const std::string& cfgPath, const ZamenitelneKroky& kroky, Doplnanie& d) {
  if (!NacitajKonfiguraciu(cfgPath, d.cfg)) return false;
  const Config& cfg = d.cfg;
  (void)ChranDatovyPriecinok(cfg);  // a fresh installation has no data folder yet
  auto store = OpenStore(CestaDatabazy(cfg));
  if (!store) {
    Loguj("Chyba databazy: {}", store.error());
    return false;
  }
  d.store = std::move(*store);
  auto rating = NacitajPredvolenyCennik(cfg).novyRating(cfg);
  if (!rating) {
    Loguj("Chyba cennikov: {}", rating.error());
    return false;
  }
  d.rating = std::move(*rating);
  if (JePushUstredna(cfg.PBXType)) {
    Loguj(
        "Chyba kolektora: ustredna typu {} posiela hovory len priebezne, starsie hovory sa z nej znova nacitat "
        "nedaju",
        Citat(cfg.PBXType));
    return false;
  }
  auto k = Kolektor(cfg, kroky);
  if (!k) {
    Loguj("Chyba kolektora: {}", k.error());
    return false;
  }
  d.kolektor = std::move(*k);
  // Calls that the import keeps out or marks private are treated the same
  // way here.
  d.sukromie = NoveSukromie(cfg.Sukromie, nullptr);
  return true;
}

struct PoctyDoplnenia {
  std::int64_t spracovanych = 0, novych = 0, zahodenych = 0;
};

// Reads the PBX's records from `since` and stores the calls that are
// missing; false, with the reason logged, after a failed read or write.
// A source may cap one reply (FreePBX gives at most 50000 records, oldest
// first): it is asked again from its newest call until a reply brings
// nothing new. The calls that could come again are remembered.
bool NacitajAUloz(Doplnanie& d, const Cas& since, PoctyDoplnenia& p) {
  std::unordered_map<std::string, Cas> videne;
  Cas od = since;
  Cas posledny = since;  // the newest start so far: every further ask must get past it
  for (;;) {
    auto hovory = d.kolektor->Fetch(od);
    if (!hovory) {
      Loguj("Chyba pri citani CDR: {}", hovory.error());
      return false;
    }
    std::vector<Call> pripravene;
    Cas najnovsi = od;
    for (Call& c : *hovory) {
      if (!videne.emplace(c.UniqueID, c.Start).second) continue;
      ++p.spracovanych;
      if (c.Start > najnovsi) najnovsi = c.Start;
      if (!PripravHovor(c, d.rating.get(), d.cfg, d.sukromie.get())) {
        ++p.zahodenych;
        continue;
      }
      pripravene.push_back(std::move(c));
    }
    if (!pripravene.empty()) {
      VysledokVkladania v = d.store->InsertCalls(pripravene);
      p.novych += v.hodnota.vlozenych;
      if (v.chyba) {
        Loguj("Chyba zapisu: {}", *v.chyba);
        return false;
      }
    }
    if (!(najnovsi > posledny)) return true;
    posledny = najnovsi;
    // Records of the newest second may have been cut off: ask from just before it.
    od = najnovsi.PridajSekundy(-1);
    std::erase_if(videne, [&](const auto& v) { return v.second <= od; });
  }
}

}  // namespace

int doplnZoskupenieMode(const std::string& cfgPath, int mesiace, const ZamenitelneKroky& k, std::ostream& vystup,
                        const Cas& teraz) {
  Doplnanie d;
  if (!PripravDoplnanie(cfgPath, k, d)) return 1;
  PriKonci zatvor([&d] { ZatvorKolektor(d.kolektor.get()); });

  const Cas since = teraz.Lokalne().PridajMesiace(-mesiace);
  vystup << fmt::format("Nacitavam CDR od {}...\n", FormatujDatumSK(since)) << std::flush;
  PoctyDoplnenia p;
  if (!NacitajAUloz(d, since, p)) return 1;
  if (p.zahodenych > 0) {
    Loguj("Linky pomoci: {} hovorov sa nezapisalo (nastavenie sukromie.linky_pomoci)", p.zahodenych);
  }

  DorovnajCisla(*d.store, d.rating.get(), teraz);
  vystup << fmt::format("Spracovanych {} zaznamov z ustredne, z toho novych {}.\n", p.spracovanych, p.novych)
         << "Zoskupenie prichadzajucich hovorov je doplnene k vsetkym zaznamom, ktore ustredna este ma.\n"
         << std::flush;
  (void)d.store->Close();
  return 0;
}

}  // namespace brevlin
