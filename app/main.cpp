// The brevlin executable: wires the subsystems together and hands over to start-up.
#include <mutex>
#include <string>
#include <vector>

#include "app/start.h"
#include "billing/predaj.h"
#include "billing/rating.h"
#include "billing/stav_posty.h"
#include "billing/zostavy.h"
#include "core/log.h"
#include "pbx/collector.h"
#include "security/fraud.h"
#include "security/sukromie.h"
#include "web/heslo.h"
#include "web/setup.h"
#include "web/web.h"
#include "windows/platforma.h"

namespace {

// The default price list is read once at start; a reload builds the
// per-trunk rating over that same list.
// Its name goes to `meno` for the web.
brevlin::TvorbaTarifikacie PredvolenyCennik(const brevlin::Config& cfg, std::string& meno) {
  using namespace brevlin;
  auto def = std::make_shared<const Rater>();
  if (auto r = LoadPricelist(cfg.Pricelist); !r) {
    Loguj("UPOZORNENIE: cennik sa nepodarilo nacitat ({}) - hovory budu bez ceny", r.error());
  } else {
    def = std::make_shared<const Rater>(std::move(*r));
    Loguj("Cennik nacitany: {} ({} poloziek)", def->Name(), def->Rules().size());
  }
  meno = def->Name();
  return [def](const Config& c) -> Vysledok<std::shared_ptr<const Tarifikacia>> {
    auto t = NewTrunkRating(c, def);
    if (!t) return Zlyhanie(t.error());
    return std::make_shared<const TrunkRating>(std::move(*t));
  };
}

// The report scheduler with its own masking of the call list, built from
// the privacy settings read at start, and the resale settings it reads live.
// The live resale settings are one object, made once from the start-up
// configuration: the web's changes reach the report mails too.
class SpolocnyPredaj {
public:
  std::shared_ptr<brevlin::PredajNastavenie> Pre(const brevlin::Config& cfg) {
    std::call_once(raz_, [&] { predaj_ = brevlin::NovePredajNastavenie(cfg.Predaj); });
    return predaj_;
  }

private:
  std::once_flag raz_;
  std::shared_ptr<brevlin::PredajNastavenie> predaj_;
};

std::function<std::jthread(const brevlin::ObjektyZostav&)> PlanovacZostav(std::shared_ptr<brevlin::StavPosty> stav,
                                                                          std::shared_ptr<SpolocnyPredaj> predaj) {
  using namespace brevlin;
  return [stav, predaj](const ObjektyZostav& o) {
    ZdrojeZostav z;
    z.cfg = o.cfg;
    z.store = o.store;
    z.names = o.klapky;
    z.stav = stav;
    z.predaj = predaj->Pre(o.cfg);
    std::shared_ptr<const Sukromie> sukromie = NoveSukromie(o.cfg.Sukromie, o.klapky);
    z.sukromie = [sukromie](const std::vector<Call>& h) { return sukromie->ZobrazHovory(h); };
    z.prvyCyklus = o.prvyCyklus;
    return SpustiPlanovacZostav(std::move(z));
  };
}

}  // namespace

int main(int argc, char** argv) {
  brevlin::platforma::UstalCasovePasmo();
  std::vector<std::string> argumenty(argv + 1, argv + argc);
  brevlin::Zapojenie z;
  z.NewCollector = brevlin::NewCollector;
  // Start-up loads the default price list before the web server starts, so
  // the web reads its name only after it was written.
  auto cennik = std::make_shared<std::string>();
  z.PredvolenyCennik = [cennik](const brevlin::Config& cfg) { return PredvolenyCennik(cfg, *cennik); };
  z.PripravaFraudSchemy = brevlin::pripravFraudSchemu;
  z.NovyStrazcaPodvodov = [](brevlin::Store& store, const brevlin::Config& cfg,
                             std::shared_ptr<brevlin::ExtNameStore> adresar,
                             std::shared_ptr<const brevlin::Tarifikacia> rating) -> std::shared_ptr<brevlin::Strazca> {
    return brevlin::NovyStrazcaPodvodov(store, cfg, std::move(adresar), std::move(rating));
  };
  // The privacy settings made at start serve the import's help-line test
  // and the web's call lists alike.
  auto sukromie = std::make_shared<std::shared_ptr<brevlin::Sukromie>>();
  z.NoveSukromie = [sukromie](const brevlin::Config& cfg, std::shared_ptr<const brevlin::ExtNameStore> adresar) {
    *sukromie = brevlin::NoveSukromie(cfg.Sukromie, std::move(adresar));
    return std::shared_ptr<const brevlin::TestLinkyPomoci>(*sukromie);
  };
  auto predaj = std::make_shared<SpolocnyPredaj>();
  // One mail status: the scheduler writes it, the web shows it.
  auto posta = std::make_shared<brevlin::StavPosty>();
  z.PlanovacZostav = PlanovacZostav(posta, predaj);
  z.web = [sukromie, predaj, posta, cennik](const brevlin::ObjektyWebu& o) {
    brevlin::WebObjekty w;
    w.cfgPath = o.cfgPath;
    w.cfg = o.cfg;
    w.store = o.store;
    w.klapky = o.klapky;
    w.sukromie = *sukromie;
    w.predaj = predaj->Pre(o.cfg);
    w.drzitel = o.drzitel;
    w.stav = o.stav;
    w.posta = posta;
    w.prenastavenie = o.prenastavenie;
    w.cennik = *cennik;
    return brevlin::RunWeb(w);
  };
  z.SetupPotrebny = brevlin::SetupPotrebny;
  z.RunSetupWeb = [](const std::string& cfgPath, const brevlin::Config& cfg) {
    return brevlin::RunSetupWeb(cfgPath, cfg);
  };
  z.jeHashHesla = [](std::string_view v) { return brevlin::JeHash(v); };
  z.zahashujHeslo = [](std::string_view heslo) { return brevlin::ZahashujHeslo(heslo); };
  return brevlin::Spusti(argc > 0 ? argv[0] : "brevlin", argumenty, z);
}
