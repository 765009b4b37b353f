#include "core/import.h"

#include "core/log.h"
#include "core/retazce.h"

namespace brevlin {

namespace {

constexpr std::int64_t kPrekryvSekund = 300;
// A PBX clock far ahead must not push the next fetch past calls still to come.
constexpr std::int64_t kNajviacDopreduSekund = 86400;

Cas ZaciatokImportu(Store& store, const Config& cfg, const Cas& teraz) {
  // A mark that cannot be read fetches the whole window again; duplicates cost only a lookup.
  if (auto posledny = ParsujRFC3339(store.GetState("last_import").value_or(""))) {
    return posledny->PridajSekundy(-kPrekryvSekund);
  }
  int mesiace = cfg.ImportMonths > 0 ? cfg.ImportMonths : 3;
  return teraz.Lokalne().PridajMesiace(-mesiace);
}

}  // namespace

void oznacSukromnyPodlaPredvolby(Call& c, std::string_view predvolba) {
  if (predvolba.empty() || c.Direction != "out" || !ZacinaNa(c.Dst, predvolba)) return;
  std::string_view zvysok = std::string_view(c.Dst).substr(predvolba.size());
  if (zvysok.size() < 6 || !SamCislice(zvysok)) return;
  c.Dst = std::string(zvysok);
  c.Sukromny = true;
}

bool PripravHovor(Call& c, const Tarifikacia* rating, const Config& cfg, const TestLinkyPomoci* sukromie) {
  // A PBX that writes a negative time (a clock step during the call, a
  // broken record) must not give the call a negative price or lower a sum.
  if (c.Duration < 0) c.Duration = 0;
  if (c.BillSec < 0) c.BillSec = 0;
  oznacSukromnyPodlaPredvolby(c, cfg.PrivatePrefix);
  if (rating != nullptr) rating->Normalizuj(c.Direction, c.Trunk, c.Src, c.Dst);
  if (sukromie != nullptr && sukromie->LinkaPomoci(c, rating)) return false;
  if (rating != nullptr && c.Direction == "out" && c.Status == "ANSWERED") {
    Ocenenie o = rating->Rate(c.Trunk, c.Dst, c.BillSec);
    c.DstName = std::move(o.Name);
    c.Operator = std::move(o.Operator);
    c.Cost = o.Cost;
  }
  return true;
}

VysledokImportu ImportCalls(Store& store, Collector& col, const Tarifikacia* rating, const Config& cfg,
                            const TestLinkyPomoci* sukromie, std::vector<Call>* nevlozene, const Cas& teraz) {
  VysledokImportu v;
  const Cas since = ZaciatokImportu(store, cfg, teraz);
  const Cas horna = teraz.PridajSekundy(kNajviacDopreduSekund);
  Cas najnovsi = since;
  bool posunuty = false;
  auto zapocitaj = [&](const Call& c) {
    if (c.Start > najnovsi && c.Start <= horna) {
      najnovsi = c.Start;
      posunuty = true;
    }
  };

  // Calls kept back by an earlier insert error go first.
  if (nevlozene != nullptr && !nevlozene->empty()) {
    VysledokVkladania r = store.InsertCalls(*nevlozene);
    v.vlozenych += static_cast<int>(r.vlozenych);
    if (r.chyba) {
      nevlozene->erase(nevlozene->begin(), nevlozene->begin() + static_cast<std::ptrdiff_t>(r.spracovanych));
      v.chyba = r.chyba;
      return v;
    }
    for (const Call& c : *nevlozene) zapocitaj(c);
    nevlozene->clear();
  }

  auto hovory = col.Fetch(since);
  if (!hovory) {
    v.chyba = hovory.error();
    return v;
  }

  std::vector<Call> pripravene;
  pripravene.reserve(hovory->size());
  int zahodenych = 0;
  for (Call& c : *hovory) {
    zapocitaj(c);
    if (!PripravHovor(c, rating, cfg, sukromie)) {
      ++zahodenych;
      continue;
    }
    pripravene.push_back(std::move(c));
  }

  VysledokVkladania r;
  if (!pripravene.empty()) r = store.InsertCalls(pripravene);
  v.vlozenych += static_cast<int>(r.vlozenych);
  if (r.chyba) {
    if (nevlozene != nullptr) {
      nevlozene->assign(std::make_move_iterator(pripravene.begin() + static_cast<std::ptrdiff_t>(r.spracovanych)),
                        std::make_move_iterator(pripravene.end()));
    }
    v.chyba = r.chyba;
    return v;
  }

  if (zahodenych > 0) Loguj("Linky pomoci: {} hovorov sa nezapisalo (nastavenie sukromie.linky_pomoci)", zahodenych);
  if (v.vlozenych > 0 || zahodenych > 0) {
    (void)store.SetState("last_import", FormatujRFC3339(posunuty ? najnovsi : najnovsi.Lokalne()));
  } else if (posunuty) {
    // Every fetched call is stored already. A source that caps its answer
    // (the FreePBX query gives the oldest 50,000) would hand over the same
    // stored calls forever and never reach newer ones, so the mark moves on
    // to the newest of them; it never moves back.
    auto stary = ParsujRFC3339(store.GetState("last_import").value_or(""));
    if (!stary || najnovsi > *stary) (void)store.SetState("last_import", FormatujRFC3339(najnovsi));
  }
  return v;
}

void DorovnajCisla(Store& store, const Tarifikacia* rating, const Cas& teraz) {
  // Without a rating there is no plan to normalise to; the next start tries.
  if (rating == nullptr || !store.GetState("normalizacia_cisel").value_or("").empty()) return;
  auto zmenenych = store.PrepisCisla([&](const std::string& smer, const std::string& trunk, const std::string& src,
                                         const std::string& dst) -> std::pair<std::string, std::string> {
    std::pair<std::string, std::string> cisla{src, dst};
    rating->Normalizuj(smer, trunk, cisla.first, cisla.second);
    return cisla;
  });
  if (!zmenenych) {
    Loguj("Zjednotenie tvaru cisel zlyhalo: {}", zmenenych.error());
    return;
  }
  (void)store.SetState("normalizacia_cisel", FormatujRFC3339(teraz.Lokalne()));
  if (*zmenenych > 0) Loguj("Zjednoteny tvar cisla u {} starsich hovorov (napr. +421903... -> 0903...)", *zmenenych);
}

}  // namespace brevlin
