#include "core/import.h"

#include "base/retazce.h"
#include "core/log.h"

namespace brevlin {

namespace {

constexpr std::int64_t kPrekryvSekund = 300;
// Asterisk writes a record when the call ends, stamped with the call's
// start, so a long call reaches the table after shorter ones that started
// later; and when the clocks go back in autumn, the repeated hour's records
// carry local times that were already read. A pull source is therefore
// always read this far back from now: every record written within these
// hours after its start is found, and known calls cost only a lookup.
constexpr std::int64_t kSpatneOknoSekund = 6 * 3600;
// A PBX clock far ahead must not push the next fetch past calls still to come.
constexpr std::int64_t kNajviacDopreduSekund = 86400;
// Where the next fetch goes on after one that stopped at the source's row
// limit; empty once a fetch delivered everything.
constexpr const char* kPokracovanie = "import_pokracovanie";

Cas ZaciatokImportu(Store& store, const Config& cfg, const Cas& teraz) {
  // After a capped fetch the rest follows first, wherever it lies: going
  // back to the window would fetch the same capped rows again for ever.
  if (auto p = ParsujRFC3339(store.GetState(kPokracovanie).value_or(""))) return *p;
  // A mark that cannot be read fetches the whole window again; duplicates cost only a lookup.
  if (auto posledny = ParsujRFC3339(store.GetState("last_import").value_or(""))) {
    Cas od = posledny->PridajSekundy(-kPrekryvSekund);
    Cas okno = teraz.Lokalne().PridajSekundy(-kSpatneOknoSekund);
    return okno < od ? okno : od;
  }
  int mesiace = cfg.ImportMonths > 0 ? cfg.ImportMonths : 3;
  return teraz.Lokalne().PridajMesiace(-mesiace);
}

// The start of the fetch after a capped one: just before its newest call,
// so that records of the same second beyond the cap come too; the newest
// call itself when that would not move on (a whole fetch of one second).
Cas Pokracovanie(const Cas& since, const std::vector<Call>& hovory) {
  Cas najnovsi = since;
  for (const Call& c : hovory) {
    if (c.Start > najnovsi) najnovsi = c.Start;
  }
  Cas tesnePred = najnovsi.PridajSekundy(-1);
  return tesnePred > since ? tesnePred : najnovsi;
}

}  // namespace

void oznacSukromnyPodlaPredvolby(Call& c, std::string_view predvolba) {
  if (predvolba.empty() || c.Direction != kOdchadzajuci || !ZacinaNa(c.Dst, predvolba)) return;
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
  if (rating != nullptr && c.Direction == kOdchadzajuci && c.Status == kPrijaty) {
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
  v.orezany = col.PoslednyOrezany();
  const std::optional<Cas> pokracovanie =
      v.orezany ? std::optional<Cas>(Pokracovanie(since, *hovory)) : std::nullopt;
  v.pokracujeHned = pokracovanie && *pokracovanie > since;

  // Prepared in place, the dropped calls closed up: a first import's fetch
  // is the largest allocation of the program and is not made twice.
  std::vector<Call>& pripravene = *hovory;
  std::size_t ponechanych = 0;
  int zahodenych = 0;
  for (Call& c : pripravene) {
    zapocitaj(c);
    if (!PripravHovor(c, rating, cfg, sukromie)) {
      ++zahodenych;
      continue;
    }
    if (&c != &pripravene[ponechanych]) pripravene[ponechanych] = std::move(c);
    ++ponechanych;
  }
  pripravene.erase(pripravene.begin() + static_cast<std::ptrdiff_t>(ponechanych), pripravene.end());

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
  // "last_import" is the newest start seen and never moves back: the fetch
  // may reach hours behind it, and calls found there are no reason to read
  // further back next time.
  auto stary = ParsujRFC3339(store.GetState("last_import").value_or(""));
  if (stary ? najnovsi > *stary : (v.vlozenych > 0 || zahodenych > 0 || posunuty)) {
    (void)store.SetState("last_import", FormatujRFC3339(posunuty ? najnovsi : najnovsi.Lokalne()));
  }
  if (pokracovanie) {
    (void)store.SetState(kPokracovanie, FormatujRFC3339(*pokracovanie));
  } else if (!store.GetState(kPokracovanie).value_or("").empty()) {
    (void)store.SetState(kPokracovanie, "");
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
