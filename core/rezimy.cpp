#include "core/rezimy.h"

#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/cesty.h"
#include "core/collector.h"
#include "core/config.h"
#include "core/import.h"
#include "core/log.h"
#include "core/retazce.h"
#include "core/secret.h"
#include "core/store.h"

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
  cfg = std::move(n.cfg);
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
Vysledok<std::shared_ptr<Collector>> Kolektor(const Config& cfg, const Zapojenie& z) {
  if (!z.NewCollector) return Zlyhanie("zber hovorov nema ziadnu ustrednu");
  auto k = z.NewCollector(cfg);
  if (k && !*k) return Zlyhanie("zber hovorov nema ziadnu ustrednu");
  return k;
}

}  // namespace

int encryptPasswordMode(const std::string& cfgPath, std::string_view co, std::istream& vstup) {
  auto n = loadConfig(cfgPath);
  if (n.chyba) {
    Loguj("Chyba konfiguracie: {}", *n.chyba);
    return 1;
  }
  Config cfg = std::move(n.cfg);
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
  if (auto r = zapisConfigSubor(cfgPath, KodujConfig(cfg)); !r) {
    Loguj("Chyba zapisu konfiguracie: {}", r.error());
    return 1;
  }
  Loguj("Heslo k {} zasifrovane a ulozene do {}", meno, cfgPath);
  return 0;
}

int listTrunksMode(const std::string& cfgPath, int months, const Zapojenie& z, std::ostream& vystup,
                   const Cas& teraz) {
  Config cfg;
  if (!NacitajKonfiguraciu(cfgPath, cfg)) return 1;

  std::shared_ptr<Collector> kolektor;
  if (!JePushUstredna(cfg.PBXType)) {
    auto k = Kolektor(cfg, z);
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
    (void)VytvorPriecinky(cfg.DataDir);  // a fresh installation has no data folder yet
    auto store = OpenStore(SpojCesty(cfg.DataDir, "brevlin.db"));
    if (!store) {
      Loguj("Chyba databazy: {}", store.error());
      return 1;
    }
    ZoznamTrunkov t = (*store)->ListTrunks(since);
    (void)(*store)->Close();
    if (t.chyba) {
      Loguj("Chyba pri citani liniek: {}", *t.chyba);
      return 1;
    }
    trunky = std::move(t.trunky);
  }

  if (trunky.empty()) {
    vystup << fmt::format("Za poslednych {} mesiacov nebola {} pouzita ziadna linka.\n", months, zdroj);
    return 0;
  }
  std::string o = fmt::format("Linky pouzite za poslednych {} mesiacov ({}):\n\n", months, zdroj);
  o += fmt::format("  {:<20} {:>10} {:>10}   {}\n", "LINKA", "ODCHODZIE", "PRICHODZIE", "NAPOSLEDY");
  for (const TrunkStat& t : trunky) {
    o += fmt::format("  {:<20} {:>10} {:>10}   {}{}\n", t.Name, t.Out, t.In, FormatujDatumSK(t.LastSeen.Lokalne()),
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

int doplnZoskupenieMode(const std::string& cfgPath, int mesiace, const Zapojenie& z, std::ostream& vystup,
                        const Cas& teraz) {
  Config cfg;
  if (!NacitajKonfiguraciu(cfgPath, cfg)) return 1;
  (void)VytvorPriecinky(cfg.DataDir);  // a fresh installation has no data folder yet
  auto store = OpenStore(SpojCesty(cfg.DataDir, "brevlin.db"));
  if (!store) {
    Loguj("Chyba databazy: {}", store.error());
    return 1;
  }
  std::shared_ptr<const Tarifikacia> rating;
  if (z.PredvolenyCennik) {
    TvorbaTarifikacie novy = z.PredvolenyCennik(cfg);
    if (novy) {
      auto r = novy(cfg);
      if (!r) {
        Loguj("Chyba cennikov: {}", r.error());
        return 1;
      }
      rating = std::move(*r);
    }
  }
  if (JePushUstredna(cfg.PBXType)) {
    Loguj("Chyba kolektora: ustredna typu {} posiela hovory len priebezne, starsie hovory sa z nej znova nacitat "
          "nedaju",
          Citat(cfg.PBXType));
    return 1;
  }
  auto k = Kolektor(cfg, z);
  if (!k) {
    Loguj("Chyba kolektora: {}", k.error());
    return 1;
  }
  std::shared_ptr<Collector> kolektor = std::move(*k);
  // Calls that the import keeps out or marks private are treated the same
  // way here.
  std::shared_ptr<const TestLinkyPomoci> sukromie = z.NoveSukromie ? z.NoveSukromie(cfg, nullptr) : nullptr;

  const Cas since = teraz.Lokalne().PridajMesiace(-mesiace);
  vystup << fmt::format("Nacitavam CDR od {}...\n", FormatujDatumSK(since)) << std::flush;

  // A source may cap one reply (FreePBX gives at most 50000 records, oldest
  // first): it is asked again from its newest call until a reply brings
  // nothing new. The calls that could come again are remembered.
  std::unordered_map<std::string, Cas> videne;
  std::int64_t spracovanych = 0, novych = 0, zahodenych = 0;
  Cas od = since;
  Cas posledny = since;  // the newest start so far: every further ask must get past it
  for (;;) {
    auto hovory = kolektor->Fetch(od);
    if (!hovory) {
      Loguj("Chyba pri citani CDR: {}", hovory.error());
      ZatvorKolektor(kolektor.get());
      return 1;
    }
    std::vector<Call> pripravene;
    Cas najnovsi = od;
    for (Call& c : *hovory) {
      if (!videne.emplace(c.UniqueID, c.Start).second) continue;
      ++spracovanych;
      if (c.Start > najnovsi) najnovsi = c.Start;
      if (!PripravHovor(c, rating.get(), cfg, sukromie.get())) {
        ++zahodenych;
        continue;
      }
      pripravene.push_back(std::move(c));
    }
    if (!pripravene.empty()) {
      VysledokVkladania v = (*store)->InsertCalls(pripravene);
      novych += v.vlozenych;
      if (v.chyba) {
        Loguj("Chyba zapisu: {}", *v.chyba);
        ZatvorKolektor(kolektor.get());
        return 1;
      }
    }
    if (!(najnovsi > posledny)) break;
    posledny = najnovsi;
    // Records of the newest second may have been cut off: ask from just before it.
    od = najnovsi.PridajSekundy(-1);
    std::erase_if(videne, [&](const auto& p) { return p.second <= od; });
  }
  if (zahodenych > 0) Loguj("Linky pomoci: {} hovorov sa nezapisalo (nastavenie sukromie.linky_pomoci)", zahodenych);

  DorovnajCisla(**store, rating.get(), teraz);
  vystup << fmt::format("Spracovanych {} zaznamov z ustredne, z toho novych {}.\n", spracovanych, novych)
         << "Zoskupenie prichadzajucich hovorov je doplnene k vsetkym zaznamom, ktore ustredna este ma.\n"
         << std::flush;
  ZatvorKolektor(kolektor.get());
  (void)(*store)->Close();
  return 0;
}

}  // namespace brevlin
