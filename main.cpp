// The brevlin executable: wires the subsystems together and hands over to start-up.
#include <string>
#include <vector>

#include "billing/rating.h"
#include "core/log.h"
#include "core/start.h"
#include "pbx/collector.h"
#include "security/sukromie.h"

namespace {

// The default price list is read once at start; a reload builds the
// per-trunk rating over that same list.
brevlin::TvorbaTarifikacie PredvolenyCennik(const brevlin::Config& cfg) {
  using namespace brevlin;
  auto def = std::make_shared<const Rater>();
  if (auto r = LoadPricelist(cfg.Pricelist); !r) {
    Loguj("UPOZORNENIE: cennik sa nepodarilo nacitat ({}) - hovory budu bez ceny", r.error());
  } else {
    def = std::make_shared<const Rater>(std::move(*r));
    Loguj("Cennik nacitany: {} ({} poloziek)", def->Name(), def->Rules().size());
  }
  return [def](const Config& c) -> Vysledok<std::shared_ptr<const Tarifikacia>> {
    auto t = NewTrunkRating(c, def);
    if (!t) return Zlyhanie(t.error());
    return std::make_shared<const TrunkRating>(std::move(*t));
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumenty(argv + 1, argv + argc);
  brevlin::Zapojenie z;
  z.NewCollector = brevlin::NewCollector;
  z.PredvolenyCennik = PredvolenyCennik;
  z.NoveSukromie = [](const brevlin::Config& cfg, std::shared_ptr<const brevlin::ExtNameStore> adresar) {
    return std::shared_ptr<const brevlin::TestLinkyPomoci>(brevlin::NoveSukromie(cfg.Sukromie, std::move(adresar)));
  };
  return brevlin::Spusti(argc > 0 ? argv[0] : "brevlin", argumenty, z);
}
